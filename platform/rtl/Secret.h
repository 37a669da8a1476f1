#pragma once
// Secrets (passwords) in memory: one wipe for a text's whole buffer, and a text type
// that wipes what it held whenever it lets it go.
#include <string.h>  // explicit_bzero

#include <string>
#include <string_view>
#include <utility>

#include "platform/rtl/AnsiString.h"

namespace qm::rtl {

// The wipe of the program (AnsiString.h declares it for the two text types): overwrites
// every byte the string owns (its spare capacity too), so that no copy stays in freed
// memory, and empties it.
template <class S>
void WipeSecret(S& s) {
  s.resize(s.capacity());
  explicit_bzero(s.data(), s.size() * sizeof(typename S::value_type));
  s.clear();
}

// Wipes the string it guards when the scope ends, however it ends.
template <class S>
class WipeOnExit {
 public:
  explicit WipeOnExit(S& s) : s_(s) {}
  WipeOnExit(const WipeOnExit&) = delete;
  WipeOnExit& operator=(const WipeOnExit&) = delete;
  ~WipeOnExit() { WipeSecret(s_); }

 private:
  S& s_;
};

// A text that holds a secret. Its buffer is wiped before it takes another value, when it
// is moved from and when it is destroyed; a text it is given by move is wiped too. Its
// text is read through str(); it is changed only by assigning it whole, so no growth
// leaves an unwiped old buffer behind. It neither copies nor turns into a plain text by
// itself: Copy() makes a second secret, wiped by itself, and str() a plain text's copy
// only where the caller writes one.
template <class S>
class BasicSecret {
 public:
  using value_type = typename S::value_type;
  using view_type = std::basic_string_view<value_type>;

  BasicSecret() = default;
  BasicSecret(view_type text) : s_(text) {}  // implicit, as the text fields it replaces
  BasicSecret(const value_type* text) : s_(text) {}
  BasicSecret(const S& text) : s_(text) {}
  BasicSecret(S&& text) : s_(std::move(text)) { WipeSecret(text); }
  BasicSecret(const BasicSecret&) = delete;
  BasicSecret(BasicSecret&& o) noexcept : s_(std::move(o.s_)) { WipeSecret(o.s_); }
  ~BasicSecret() { WipeSecret(s_); }

  BasicSecret& operator=(const BasicSecret&) = delete;
  BasicSecret& operator=(BasicSecret&& o) noexcept {
    if (this != &o) {
      WipeSecret(s_);
      s_ = std::move(o.s_);
      WipeSecret(o.s_);
    }
    return *this;
  }
  BasicSecret& operator=(view_type text) {
    Assign(text);
    return *this;
  }
  BasicSecret& operator=(const value_type* text) { return *this = view_type(text); }
  BasicSecret& operator=(const S& text) { return *this = view_type(text); }
  BasicSecret& operator=(S&& text) {
    WipeSecret(s_);
    s_ = std::move(text);
    WipeSecret(text);
    return *this;
  }

  // A second secret holding the same text.
  BasicSecret Copy() const { return BasicSecret(s_); }
  const S& str() const { return s_; }
  const value_type* c_str() const { return s_.c_str(); }
  const value_type* data() const { return s_.data(); }
  size_t size() const { return s_.size(); }
  bool empty() const { return s_.empty(); }
  void clear() { WipeSecret(s_); }

  friend bool operator==(const BasicSecret& a, const BasicSecret& b) { return a.s_ == b.s_; }
  friend bool operator==(const BasicSecret& a, view_type b) { return view_type(a.s_) == b; }
  friend bool operator==(const BasicSecret& a, const S& b) { return a.s_ == b; }
  friend bool operator==(const BasicSecret& a, const value_type* b) { return view_type(a.s_) == view_type(b); }

 private:
  // Built apart, then swapped in: assigning into the own buffer would leave the end of a
  // longer old value behind, and the text may be a part of the old value.
  void Assign(view_type text) {
    S fresh(text);
    WipeSecret(s_);
    s_.swap(fresh);
  }
  S s_;
};

using Secret = BasicSecret<std::string>;        // CP932 bytes
using Secret16 = BasicSecret<std::u16string>;  // UTF-16, as the spreadsheet takes passwords

// SecretCp932ToUtf16 into a secret.
Secret16 SecretCp932ToUtf16(std::string_view cp932);

}  // namespace qm::rtl
