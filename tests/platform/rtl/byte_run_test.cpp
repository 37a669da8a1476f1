// The eight-byte searches against a byte-by-byte reading of the same text.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "platform/rtl/ByteRun.h"

namespace {

size_t EitherByBytes(const std::string& s, size_t pos, char a, char b) {
  for (; pos < s.size(); ++pos)
    if (s[pos] == a || s[pos] == b) return pos;
  return s.size();
}

size_t AsciiRunByBytes(const std::string& s, size_t pos, char a, char b) {
  for (; pos < s.size(); ++pos)
    if (s[pos] == a || s[pos] == b || static_cast<unsigned char>(s[pos]) >= 0x80) return pos;
  return s.size();
}

}  // namespace

// Every start and every place of the one byte that stops the search, in texts up to three
// steps long; bytes next to the sought one (a - 1, a + 1) never stop it.
TEST(ByteRun, StopsAtTheFirstSoughtByteWhereverItStands) {
  const std::pair<char, char> pairs[] = {{'\'', '\\'}, {'*', '/'}, {'`', '`'}, {'$', '$'}, {'\x80', '\x80'}};
  for (const auto& [a, b] : pairs) {
    for (size_t n = 0; n <= 25; ++n) {
      for (size_t at = 0; at <= n; ++at) {
        for (const char stop : {a, b, '\x95', '\xff'}) {
          std::string s(n, static_cast<char>(a + 1));
          for (size_t i = 0; i < n; i += 3) s[i] = static_cast<char>(a - 1);
          if (at < n) s[at] = stop;
          for (size_t pos = 0; pos <= n; ++pos) {
            SCOPED_TRACE(testing::Message() << "a=" << int(a) << " n=" << n << " at=" << at << " stop=" << int(stop)
                                            << " pos=" << pos);
            ASSERT_EQ(qm::rtl::FindEither(s, pos, a, b), EitherByBytes(s, pos, a, b));
            ASSERT_EQ(qm::rtl::AsciiRunEnd(s, pos, a, b), AsciiRunByBytes(s, pos, a, b));
          }
        }
      }
    }
  }
}

// Random texts of few distinct bytes (fixed seed): runs of every length between hits.
TEST(ByteRun, AgreesWithAByteByByteReadingOnRandomTexts) {
  std::mt19937 rng(20261217);
  const char alphabet[] = {'x', 'x', 'x', 'x', 'x', 'x', '\'', '\\', '\x81', '\x5c', '\0', ' '};
  for (int round = 0; round < 2000; ++round) {
    std::string s(rng() % 64, 'x');
    const unsigned sparse = 1 + rng() % 16;
    for (char& c : s)
      if (rng() % sparse == 0) c = alphabet[rng() % sizeof alphabet];
    const size_t pos = s.empty() ? 0 : rng() % (s.size() + 1);
    SCOPED_TRACE(testing::Message() << "round " << round);
    ASSERT_EQ(qm::rtl::FindEither(s, pos, '\'', '\\'), EitherByBytes(s, pos, '\'', '\\'));
    ASSERT_EQ(qm::rtl::AsciiRunEnd(s, pos, '\'', '\\'), AsciiRunByBytes(s, pos, '\'', '\\'));
    ASSERT_EQ(qm::rtl::FindEither(s, pos, '\0', '\0'), EitherByBytes(s, pos, '\0', '\0'));
  }
}
