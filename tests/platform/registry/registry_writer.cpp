// Writes <count> values named <prefix><i> into HKCU\SOFTWARE\Quarrymind\Race.
#include <cstdlib>
#include <string>

#include "platform/registry/Registry.h"

// Returns 2 when arguments are missing and 1 when the key cannot be opened.
int main(int argc, char** argv) {
  if (argc < 3) return 2;
  std::string prefix = argv[1];
  int count = std::atoi(argv[2]);
  for (int i = 0; i < count; ++i) {
    // A new object per value makes each write a separate open and store.
    TRegistry reg;
    if (!reg.OpenKey("SOFTWARE\\Quarrymind\\Race", true)) return 1;
    reg.WriteInteger(prefix + std::to_string(i), i);
  }
  return 0;
}
