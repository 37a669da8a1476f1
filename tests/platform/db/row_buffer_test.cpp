/*
 * Fills row buffers value by value and reads them back by row and column. Values go in left to
 * right with AddText or AddNull, and EndRow completes the row while DiscardRow drops it. The tests
 * cover nulls beside empty text, storage that spans many chunks, a value bigger than a chunk, and
 * reuse after Reset.
 */
#include "platform/db/RowBuffer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using qm::db::RowBuffer;

TEST(RowBuffer, KeepsValuesNullsAndEmptyTextApart) {
  RowBuffer b(3);
  b.AddText("abc");
  b.AddNull();
  b.AddText("");
  b.EndRow();
  b.AddNull();
  b.AddText("\x93\xfa\x96\x7b");  // 日本 in CP932
  b.EndRow();
  ASSERT_EQ(b.RowCount(), 2);
  EXPECT_EQ(b.Value(0, 0), "abc");
  EXPECT_TRUE(b.IsNull(0, 1));
  EXPECT_FALSE(b.IsNull(0, 2));
  EXPECT_EQ(b.Value(0, 2), "");
  EXPECT_TRUE(b.IsNull(1, 0));
  EXPECT_EQ(b.Value(1, 1), "\x93\xfa\x96\x7b");
  EXPECT_TRUE(b.IsNull(1, 2));  // a row written short is padded with NULLs
}

TEST(RowBuffer, ManyRowsAcrossChunksStayIntactAndCompact) {
  RowBuffer b(2);
  size_t raw = 0;
  const int rows = 200000;
  // Each value carries its row number, so a value read from the wrong row or cut at a chunk's end
  // shows up.
  for (int i = 0; i < rows; ++i) {
    const std::string a = std::to_string(i) + "-name-of-row";
    const std::string c = "value " + std::to_string(i * 7);
    raw += a.size() + c.size();
    b.AddText(a);
    b.AddText(c);
    b.EndRow();
  }
  ASSERT_EQ(b.RowCount(), rows);
  for (int i : {0, 1, 12345, 99999, rows - 1}) {
    SCOPED_TRACE(i);
    EXPECT_EQ(b.Value(i, 0), std::to_string(i) + "-name-of-row");
    EXPECT_EQ(b.Value(i, 1), "value " + std::to_string(i * 7));
  }
  // Everything the buffer keeps besides the text must take less room than the text itself.
  EXPECT_LT(b.BytesUsed(), raw * 2);
  // Reset while the next chunk may still be readied elsewhere: a fresh, small buffer.
  b.Reset(1);
  // The buffer now has one column instead of two, so a single value fills the row.
  b.AddText("again");
  b.EndRow();
  EXPECT_EQ(b.RowCount(), 1);
  EXPECT_EQ(b.Value(0, 0), "again");
  // Under 1 MiB is possible only if the chunks of the 200000 rows were let go.
  EXPECT_LT(b.BytesUsed(), size_t{1} << 20);
}

TEST(RowBuffer, RowLargerThanAChunkGetsItsOwn) {
  RowBuffer b(1);
  const std::string big(3 << 20, 'x');
  b.AddText("small");
  b.EndRow();
  b.AddText(big);
  b.EndRow();
  b.AddText("after");
  b.EndRow();
  EXPECT_EQ(b.Value(0, 0), "small");
  EXPECT_EQ(b.Value(1, 0).size(), big.size());
  EXPECT_EQ(b.Value(2, 0), "after");
}

TEST(RowBuffer, DroppedRowLeavesNoTraceAndRowsMayCrossChunks) {
  RowBuffer b(2);
  b.AddText("kept");
  b.AddText("row");
  b.EndRow();
  b.AddText("dropped");
  b.DiscardRow();
  // Rows of uneven sizes, so values run past the end of a chunk while a row is written.
  std::vector<std::string> values;
  // Lengths run from 0 to 996 and start over, so rows 0, 997, 1994 and 2991 hold empty text, which
  // must not turn into null.
  for (int i = 0; i < 3000; ++i) values.push_back(std::string(static_cast<size_t>(i % 997), static_cast<char>('a' + i % 26)));
  for (const auto& v : values) {
    b.AddText(v);
    b.AddNull();
    b.EndRow();
  }
  // One kept row and 3000 uneven ones; the dropped row is not counted, so values[i] sits in row i
  // + 1.
  ASSERT_EQ(b.RowCount(), 3001);
  EXPECT_EQ(b.Value(0, 0), "kept");
  EXPECT_EQ(b.Value(0, 1), "row");
  for (size_t i = 0; i < values.size(); ++i) {
    ASSERT_EQ(b.Value(static_cast<int>(i + 1), 0), values[i]) << i;
    ASSERT_TRUE(b.IsNull(static_cast<int>(i + 1), 1)) << i;
  }
}
