#pragma once
// The program's main block: a single running copy, the hand-off of a path to it, or
// the creation of every window and data module and the message loop.
#include <vector>

#include "platform/rtl/AnsiString.h"

int ProgramStartup(int argc, char** argv);

// Creates every window and data module once, in the start-up order.
void CreateAllForms();

// The editor panes' internal failures are shown in a plain message box.
void InstallEditorErrorBox();

// The command-line arguments after the program name, as CP932.
const std::vector<AnsiString>& ParamStrs();
