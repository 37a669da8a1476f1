/*
 * Checks MakeReservationHash against a known vector and against itself: a call without a salt
 * draws a fresh one, and passing that salt back in gives the same hash.
 */
#include <gtest/gtest.h>

#include "platform/spreadsheet/crypto/CryptoPrimitives.h"
#include "platform/spreadsheet/crypto/SheetCrypto.h"

using namespace qm::sheetcrypto;

// LibreOffice's test vector for the SHA-512 form of <fileSharing>.
TEST(ReservationHash, MatchesTheKnownVector) {
  std::string salt;
  ASSERT_TRUE(detail::Base64Decode("876MLoKTq42+/DLp415iZQ==", salt));
  const ReservationHash h = MakeReservationHash(u"pwd", salt, 100000);
  EXPECT_EQ(h.algorithmName, "SHA-512");
  EXPECT_EQ(h.saltValue, "876MLoKTq42+/DLp415iZQ==");
  EXPECT_EQ(h.spinCount, 100000u);
  EXPECT_EQ(h.hashValue.substr(0, 8), "5l3mgNHX") << h.hashValue;
  // Base64 turns 64 bytes into 22 groups of four characters.
  EXPECT_EQ(h.hashValue.size(), 88u);  // 64 bytes
}

TEST(ReservationHash, FreshSaltEachTimeAndReproducibleFromIt) {
  const ReservationHash a = MakeReservationHash(u"\u66f8\u8fbc");
  const ReservationHash b = MakeReservationHash(u"\u66f8\u8fbc");
  EXPECT_NE(a.saltValue, b.saltValue);
  EXPECT_EQ(a.spinCount, 100000u);
  std::string salt;
  ASSERT_TRUE(detail::Base64Decode(a.saltValue, salt));
  EXPECT_EQ(salt.size(), 16u);
  // The spin count is left at its default here, the 100000 seen above; one different character in
  // the password must change the hash.
  EXPECT_EQ(MakeReservationHash(u"\u66f8\u8fbc", salt).hashValue, a.hashValue);
  EXPECT_NE(MakeReservationHash(u"\u66f8\u8fbd", salt).hashValue, a.hashValue);
  EXPECT_THROW(MakeReservationHash(u""), std::invalid_argument);
}
