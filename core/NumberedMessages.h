#pragma once
// The fixed message boxes named by a group and a number.
#include "platform/rtl/AnsiString.h"

namespace qm::core {

// The text of (group, number); empty outside the table (the scheduler keeps it as a status).
AnsiString NumberedMessageText(int group, int number);

// Shows the box of (group, number) modally; a pair outside the table shows nothing.
// The result is the answer to group 2 number 7: 0 for Yes, 1 for any other close;
// 1 for every other box.
int ShowNumberedMessage(int group, int number);

}  // namespace qm::core
