// The hidden copy of the settings holds the workbook passwords of an output (a window's
// snapshot, a job's): it leaves none of them behind when it is destroyed, moved from or
// given other values.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "excel/LayoutSettings.h"

namespace {

using qm::excel::LayoutEdit;
using qm::excel::LayoutValues;

// Short enough to be held inside the text objects themselves.
const char* const kPasswords[] = {"pw-kw", "pw-qw", "pw-tw"};
const LayoutEdit kEdits[] = {LayoutEdit::ReadHinaPassWord, LayoutEdit::ReadPassWord, LayoutEdit::WritePassWord};

void SetPasswords(LayoutValues& v) {
  for (int i = 0; i < 3; ++i) v[kEdits[i]] = kPasswords[i];
}

// The object's own storage, read after its life ended or it was moved from.
struct Storage {
  alignas(LayoutValues) unsigned char bytes[sizeof(LayoutValues)];
  LayoutValues* Make() {
    LayoutValues* v = new (bytes) LayoutValues();
    SetPasswords(*v);
    return v;
  }
  int Holding() const {
    const std::string s(reinterpret_cast<const char*>(bytes), sizeof(bytes));
    int n = 0;
    for (const char* p : kPasswords) n += s.find(p) != std::string::npos;
    return n;
  }
};

TEST(LayoutValues, NoPasswordStaysInStorageItLetGoOf) {
  {
    Storage at;
    LayoutValues* v = at.Make();
    ASSERT_EQ(at.Holding(), 3);
    v->~LayoutValues();
    EXPECT_EQ(at.Holding(), 0) << "destroyed";
  }
  {
    Storage at;
    LayoutValues* v = at.Make();
    LayoutValues moved(std::move(*v));
    EXPECT_EQ(at.Holding(), 0) << "moved from";
    EXPECT_EQ(moved.Text(LayoutEdit::ReadPassWord), "pw-qw");
    v->~LayoutValues();
  }
  {
    Storage at;
    LayoutValues* v = at.Make();
    LayoutValues other;
    other = std::move(*v);
    EXPECT_EQ(at.Holding(), 0) << "moved over another";
    EXPECT_EQ(other.Text(LayoutEdit::WritePassWord), "pw-tw");
    v->~LayoutValues();
  }
  {
    Storage at;
    LayoutValues* v = at.Make();
    *v = LayoutValues();
    EXPECT_EQ(at.Holding(), 0) << "given the defaults";
    LayoutValues copy;
    SetPasswords(copy);
    *v = copy;  // a copy is a second holder, wiped on its own
    EXPECT_EQ(at.Holding(), 3);
    v->~LayoutValues();
    EXPECT_EQ(at.Holding(), 0);
  }
}

}  // namespace
