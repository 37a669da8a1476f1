/*
 * Checks the conversion between cell address text and numbers in both directions. Rows and columns
 * count from 1, with 256 columns and 1048576 rows as the limits. Column conversions answer bad
 * input with an empty string or 0, while ParseArea returns false.
 */
#include <gtest/gtest.h>

#include "platform/spreadsheet/CellAddress.h"
#include "platform/spreadsheet/Spreadsheet.h"

using namespace qm::spreadsheet;

TEST(CellAddress, ColumnLettersAndNumbers) {
  struct Case {
    int col;
    const char* letters;
  } cases[] = {{1, "A"}, {26, "Z"}, {27, "AA"}, {42, "AP"}, {52, "AZ"}, {53, "BA"}, {252, "IR"}, {256, "IV"}, {0, ""}, {257, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.col);
    EXPECT_EQ(ColumnLetters(c.col), c.letters);
    // Columns 0 and 257 have no letters to convert back. Otherwise the round trip must hold: "AP"
    // is 1 * 26 + 16 = 42.
    if (*c.letters) {EXPECT_EQ(ColumnNumber(c.letters), c.col);}
  }
  EXPECT_EQ(ColumnNumber("ap"), 42);
  EXPECT_EQ(ColumnNumber("IW"), 0);  // beyond the 256 columns
  EXPECT_EQ(ColumnNumber(""), 0);
  EXPECT_EQ(ColumnNumber("A1"), 0);
}

TEST(CellAddress, ParsesCellsRangesColumnsAndRows) {
  struct Case {
    const char* text;
    bool ok;
    // Ordered as first row, first column, last row, last column, so "A307:ap459" is {307, 1, 459,
    // 42}. Whole columns run over all rows and whole rows over all 256 columns.
    Area area;
  } cases[] = {
      {"A1", true, {1, 1, 1, 1}},
      {"ap459", true, {459, 42, 459, 42}},
      {"$C$5", true, {5, 3, 5, 3}},
      {"A307:ap459", true, {307, 1, 459, 42}},
      {"C5:A1", true, {1, 1, 5, 3}},  // ends in any order
      {"C:C", true, {1, 3, 1048576, 3}},
      {"b:d", true, {1, 2, 1048576, 4}},
      {"3:5", true, {3, 1, 5, 256}},
      {" B5 ", true, {5, 2, 5, 2}},
      {"IV65536", true, {65536, 256, 65536, 256}},
      {"IW1", false, {}},       // column 257
      {"A1048576", true, {1048576, 1, 1048576, 1}},
      {"A1048577", false, {}},  // row 1048577
      {"A0", false, {}},
      {"C", false, {}},         // a column alone is no cell
      {"A1:C", false, {}},      // mixed kinds
      {"A1B", false, {}},
      {"", false, {}},
      {"Sheet1!A1", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Area a;
    EXPECT_EQ(ParseArea(c.text, a), c.ok);
    // The area is compared only after success; what a refused text leaves in it is not checked.
    if (c.ok) {EXPECT_EQ(a, c.area);}
  }
  EXPECT_EQ(AreaAddress(Area{1, 1, 153, 42}), "$A$1:$AP$153");
  // An area of one cell is written as a single address, without a colon.
  EXPECT_EQ(AreaAddress(Area{5, 3, 5, 3}), "$C$5");
}
