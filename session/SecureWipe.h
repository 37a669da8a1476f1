#pragma once
// Overwrites texts that held a plain password before they are dropped.
#include <string>

namespace qm::session {

// Zeroes every byte the string owns (its spare capacity too) and empties it.
inline void SecureWipe(std::string& s) {
  s.resize(s.capacity());
  volatile char* p = s.data();
  for (size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// Wipes the string it guards when the scope ends, however it ends.
class WipeOnExit {
 public:
  explicit WipeOnExit(std::string& s) : s_(s) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { SecureWipe(s_); }

 private:
  std::string& s_;
};

}  // namespace qm::session
