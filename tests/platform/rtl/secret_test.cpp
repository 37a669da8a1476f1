// The secret text: whatever it lets go of (a buffer it frees, the text it was moved out
// of or given by move, its own storage once destroyed) holds none of the secret's bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/rtl/Secret.h"

namespace {

// Every block a string frees, as it was when it was freed.
std::vector<std::string>& Freed() {
  static std::vector<std::string> freed;
  return freed;
}

template <class T>
struct Recording {
  using value_type = T;
  Recording() = default;
  template <class U>
  Recording(const Recording<U>&) {}
  T* allocate(size_t n) { return static_cast<T*>(::operator new(n * sizeof(T))); }
  void deallocate(T* p, size_t n) {
    Freed().emplace_back(reinterpret_cast<const char*>(p), n * sizeof(T));
    ::operator delete(p);
  }
  template <class U>
  bool operator==(const Recording<U>&) const { return true; }
};

using Text = std::basic_string<char, std::char_traits<char>, Recording<char>>;
using Secret = qm::rtl::BasicSecret<Text>;

// Longer than a string holds in itself, and short enough to be held in place.
const char kLong[] = "the long password that lives on the heap";
const char kShort[] = "pw-7";

bool Holds(const std::string& bytes, const char* secret) { return bytes.find(secret) != std::string::npos; }

size_t FreedHolding(const char* secret) {
  return static_cast<size_t>(std::count_if(Freed().begin(), Freed().end(), [&](const std::string& b) { return Holds(b, secret); }));
}

// The storage of an object, read once its life has ended (the storage is the test's).
template <class T>
struct Storage {
  alignas(T) unsigned char bytes[sizeof(T)];
  T* Make() { return new (bytes) T(); }
  std::string Bytes() const { return std::string(reinterpret_cast<const char*>(bytes), sizeof(T)); }
};

TEST(Secret, NothingItLetsGoOfHoldsTheSecret) {
  struct Case {
    const char* name;
    std::function<void(Secret& s, const char* secret)> op;
  };
  const Case cases[] = {
      {"destroyed", [](Secret& s, const char* p) { s = p; }},
      {"assigned a shorter text", [](Secret& s, const char* p) { s = p; s = "x"; }},
      {"assigned a longer text", [](Secret& s, const char* p) { s = p; s = std::string(100, 'y').c_str(); }},
      {"assigned a part of itself", [](Secret& s, const char* p) { s = p; s = std::string_view(s.str()).substr(1, 2); }},
      {"cleared", [](Secret& s, const char* p) { s = p; s.clear(); EXPECT_TRUE(s.empty()); }},
      {"copied, the copy destroyed", [](Secret& s, const char* p) { s = p; Secret c = s.Copy(); EXPECT_EQ(c, p); }},
      {"copied into another secret", [](Secret& s, const char* p) { s = p; Secret c("other"); c = s.Copy(); }},
      {"moved into another secret", [](Secret& s, const char* p) { s = p; Secret c(std::move(s)); EXPECT_EQ(c, p); }},
      {"moved over another secret", [](Secret& s, const char* p) { Secret c(p); s = std::move(c); }},
      {"given a text by move", [](Secret& s, const char* p) { Text t(p); s = std::move(t); EXPECT_EQ(t.size(), 0u); }},
      {"made from a text by move", [](Secret& s, const char* p) { Text t(p); Secret c(std::move(t)); s = c.Copy(); }},
  };
  for (const Case& c : cases) {
    for (const char* secret : {kLong, kShort}) {
      SCOPED_TRACE(std::string(c.name) + " / " + secret);
      Freed().clear();
      Storage<Secret> at;
      Secret* s = at.Make();
      c.op(*s, secret);
      s->~Secret();
      EXPECT_EQ(FreedHolding(secret), 0u);
      EXPECT_FALSE(Holds(at.Bytes(), secret));
    }
  }
  // The observer sees a plain text's leftovers: a string that is only destroyed keeps them.
  Freed().clear();
  { Text plain(kLong); }
  EXPECT_EQ(FreedHolding(kLong), 1u);
}

// A secret moved from holds no byte of the password at once, not only once destroyed:
// none in the bytes its string owns (a short password sits in the object itself).
TEST(Secret, AMovedFromSecretHoldsNoByteOfThePassword) {
  struct Case {
    const char* name;
    std::function<void(Secret& from, const char* secret)> move;
  };
  const Case cases[] = {
      {"moved into a new secret", [](Secret& from, const char* p) { Secret to(std::move(from)); EXPECT_EQ(to, p); }},
      {"moved over a secret",
       [](Secret& from, const char* p) {
         Secret to("other");
         to = std::move(from);
         EXPECT_EQ(to, p);
       }},
  };
  for (const Case& c : cases) {
    for (const char* secret : {kLong, kShort}) {
      SCOPED_TRACE(std::string(c.name) + " / " + secret);
      Secret from(secret);
      c.move(from, secret);
      EXPECT_TRUE(from.empty());
      const Text& left = from.str();
      const std::string owned(left.data(), left.capacity() + 1);  // with the terminator's place
      EXPECT_EQ(owned.find_first_of(secret), std::string::npos) << "its buffer still holds bytes of the password";
    }
  }
}

// Copies are made only by the named call: no implicit copy and no conversion to a plain
// text, which would leave an unwiped copy behind.
TEST(Secret, CopiesOnlyWhenAskedTo) {
  using qm::rtl::Secret;
  using qm::rtl::Secret16;
  static_assert(!std::is_copy_constructible_v<Secret> && !std::is_copy_assignable_v<Secret>);
  static_assert(!std::is_convertible_v<const Secret&, std::string>);
  static_assert(!std::is_convertible_v<const Secret&, const std::string&>);
  static_assert(!std::is_copy_constructible_v<Secret16> && !std::is_convertible_v<const Secret16&, std::u16string>);
  static_assert(std::is_nothrow_move_constructible_v<Secret> && std::is_nothrow_move_assignable_v<Secret>);
  const Secret s("abc");
  Secret c = s.Copy();
  EXPECT_EQ(c, "abc");
  EXPECT_NE(c.data(), s.data());
  c = "x";
  EXPECT_EQ(s, "abc");
}

TEST(Secret, ReadsAsTheTextItHolds) {
  qm::rtl::Secret s("abc");
  const std::string& text = s.str();
  EXPECT_EQ(text, "abc");
  EXPECT_TRUE(s == "abc");
  EXPECT_TRUE(s != std::string("abd"));
  EXPECT_TRUE(std::string("abc") == s);
  EXPECT_EQ(s.size(), 3u);
  qm::rtl::Secret16 w(u"\u5bc6\u7801");
  EXPECT_EQ(w.str(), u"\u5bc6\u7801");
}

TEST(WipeSecret, OverwritesTheWholeBuffer) {
  std::string s(40, 'x');
  s.resize(10);
  const char* p = s.data();
  const size_t capacity = s.capacity();
  qm::rtl::WipeSecret(s);
  EXPECT_TRUE(s.empty());
  ASSERT_EQ(s.data(), p);
  for (size_t i = 0; i < capacity; ++i) ASSERT_EQ(p[i], 0) << i;
  std::u16string w(30, u'y');
  qm::rtl::WipeSecret(w);
  for (size_t i = 0; i < w.capacity(); ++i) ASSERT_EQ(w.data()[i], 0) << i;
}

}  // namespace
