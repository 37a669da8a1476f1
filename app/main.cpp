/*
 * Calls ForceUtf8Locale before ProgramStartup, whose return value becomes the exit status.
 */
#include "app/ProgramStartup.h"
#include "platform/rtl/SysUtils.h"

int main(int argc, char** argv) {
  ForceUtf8Locale();
  return ProgramStartup(argc, argv);
}
