#pragma once
#include <string_view>

#include "platform/rtl/AnsiString.h"

// A file's bytes read into one buffer of its size (and what it grew by meanwhile), not a
// stream grown by doubling and a copy of it. Raises EInOutError when it cannot be read.
AnsiString ReadFileBytes(std::string_view cp932Path);
