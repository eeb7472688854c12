// Area classes, BITMAP numbering, and area codes given out, kept and given
// back.
#include <cstring>

#include "dictionary/area_codes.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

// The non-zero classes expected here follow (row - 1) * 4 + column + 1 for columns 0 to 3: row 2,
// column 1 gives 6. Column 4 gives 0, as does whatever lies outside the table.
TEST(AreaClass, TheTableAndRowsOrColumnsOutsideIt) {
  const struct {
    int row, column;
    uint32_t want;
  } cases[] = {
      {0, 0, 0}, {1, 0, 1}, {1, 3, 4}, {2, 1, 6}, {3, 3, 12}, {3, 4, 0}, {2, 4, 0},
      // A damaged design record: nothing outside the table is read.
      {4, 0, 0}, {-1, 2, 0}, {1, -1, 0}, {1, 5, 0}, {255, 255, 0}, {15, 16, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(area_class(c.row, c.column), c.want) << c.row << "," << c.column;
}

// Numbers and pages count from 1, bytes and bits from 0. A page holds 50 bytes of 8 bits, so 400
// numbers: 401 is 400 counted from zero, hence page 2, byte 0, bit 0. The way back through
// bitmap_number must give the same number.
TEST(BitmapNumbering, PagesBytesAndBits) {
  const struct {
    uint32_t number, page, byte;
    uint8_t bit;
  } cases[] = {{1, 1, 0, 0}, {8, 1, 0, 7}, {9, 1, 1, 0}, {400, 1, 49, 7}, {401, 2, 0, 0}, {800, 2, 49, 7},
               {801, 3, 0, 0}};
  for (const auto& c : cases) {
    const BitmapSlot s = bitmap_slot(c.number);
    EXPECT_EQ(s.page, c.page) << c.number;
    EXPECT_EQ(s.byte, c.byte) << c.number;
    EXPECT_EQ(s.bit, c.bit) << c.number;
    EXPECT_EQ(bitmap_number(s.page, s.byte, s.bit), c.number);
  }
}

class AreaCodeTest : public DictionaryTest {
 protected:
  // The BITMAP page of a class, or none.
  std::optional<std::vector<uint8_t>> page(uint32_t area_class, uint32_t page_no) {
    // A page is identified by the class in its first four bytes and the page number in the next
    // four. The caller gets a copy, so it must fetch the page again to see later changes.
    for (auto& p : all(fd_bitmap))
      if (get_u32(p.data(), 0) == area_class && get_u32(p.data(), 4) == page_no) return p;
    return std::nullopt;
  }
  // A number whose page does not exist counts as not taken.
  bool taken(uint32_t area_class, uint32_t number) {
    const BitmapSlot s = bitmap_slot(number);
    auto p = page(area_class, s.page);
    return p && ((*p)[kBitmap.field("bits").offset + s.byte] >> s.bit) & 1;
  }
  // Passing 0 asks for a fresh number, as no number is held yet.
  uint32_t next(uint32_t area_class) {
    uint32_t number = 0;
    EXPECT_TRUE(dd_bitmap(context(), &number, area_class));
    return number;
  }
};

TEST_F(AreaCodeTest, NumbersAreHandedOutFromPageOneOnAndGivenBack) {
  // 401 numbers are one more than a page holds, which forces a second page.
  for (uint32_t want = 1; want <= 401; ++want) ASSERT_EQ(next(7), want);
  auto first = page(7, 1);
  ASSERT_TRUE(first);
  // The highest number is kept on page 1 for the whole class, so it reads 401 although that bit is
  // on page 2.
  EXPECT_EQ(get_uint(first->data(), kBitmap.field("highest")), 401u);
  EXPECT_EQ((*first)[kBitmap.field("bits").offset + 49], 0xFF) << "the 400th is the last bit of byte 49";
  ASSERT_TRUE(page(7, 2));
  EXPECT_TRUE(taken(7, 401));
  EXPECT_FALSE(page(6, 1)) << "another class is untouched";

  // A code is the class times kAreaClassFactor plus the number, and giving it back must clear just
  // that one bit: 399 stays taken.
  EXPECT_TRUE(give_back_area(context(), 7 * kAreaClassFactor + 400));
  EXPECT_TRUE(give_back_area(context(), 7 * kAreaClassFactor + 401));
  EXPECT_FALSE(taken(7, 400));
  EXPECT_FALSE(taken(7, 401));
  EXPECT_TRUE(taken(7, 399));
  EXPECT_EQ(next(7), 400u) << "the lowest free number comes first";
  EXPECT_EQ(next(7), 401u);
  EXPECT_EQ(next(7), 402u);
}

TEST_F(AreaCodeTest, ANumberWithinTheHighestIsKept) {
  // Three numbers handed out make 3 the highest, so 2 below is kept, while 9 is beyond it and is
  // replaced by 4.
  next(3), next(3), next(3);
  uint32_t number = 2;
  ASSERT_TRUE(dd_bitmap(context(), &number, 3));
  EXPECT_EQ(number, 2u);
  number = 9;  // never handed out: a fresh one
  ASSERT_TRUE(dd_bitmap(context(), &number, 3));
  EXPECT_EQ(number, 4u);
}

TEST_F(AreaCodeTest, AChangedClassGivesTheOldNumberBack) {
  dd_ctx& ctx = context();
  uint32_t code = 0;
  // Row 1, column 2 is class 3, and a code of 0 has nothing to keep, so the first number of that
  // class is given.
  ASSERT_TRUE(proc_ano(ctx, &code, 1, 2, kAreaRecord, nullptr));
  EXPECT_EQ(code, 3 * kAreaClassFactor + 1);
  uint32_t kept = code;
  ASSERT_TRUE(proc_ano(ctx, &kept, 1, 2, kAreaRecord, nullptr));
  EXPECT_EQ(kept, code) << "a valid code stays";
  // Row 2, column 0 is class 5, which the held code does not match: number 1 of class 5 replaces
  // it and number 1 of class 3 is freed.
  ASSERT_TRUE(proc_ano(ctx, &code, 2, 0, kAreaRecord, nullptr));
  EXPECT_EQ(code, 5 * kAreaClassFactor + 1);
  EXPECT_FALSE(taken(3, 1));
  // Control areas never leave classes 0 to 2.
  uint32_t control = 0;
  // The table would give class 12 for row 3, column 3; as a control area it ends in class 2. The
  // division drops the number and leaves the class.
  ASSERT_TRUE(proc_ano(ctx, &control, 3, 3, kAreaControl, nullptr));
  EXPECT_EQ(control / kAreaClassFactor, 2u);
}

TEST_F(AreaCodeTest, ACodeAnotherObjectHoldsIsNotGivenTwice) {
  // A file compiled before holds code 3000001 as its record area, though
  // its number is not marked in the bitmap (a bitmap rebuilt or damaged).
  Rec other(kFile);
  other.text("name", "OTHER").num("record_area", 3 * kAreaClassFactor + 1).num("control_area", 1);
  put(fd_file, {other});
  // A work field that holds 3000002.
  std::vector<uint8_t> element(kElement.size, ' ');
  put_u32(element.data(), 0, 3 * kAreaClassFactor + 2);
  std::memcpy(element.data() + 5, "W                     ", 22);
  std::memcpy(element.data() + 56, "        ", 8);
  std::memset(element.data() + 64, 0, 16);
  {
    Rec e(kElement);
    e.bytes() = element;
    put(fd_element, {e});
  }
  uint32_t code = 0;
  ASSERT_TRUE(proc_ano(context(), &code, 1, 2, kAreaRecord, nullptr));
  // The bitmap alone would offer number 1. The file holds 1 and the work field holds 2, so both
  // are passed over and 3 is the first that no object uses.
  EXPECT_EQ(code, 3 * kAreaClassFactor + 3);
}

}  // namespace
}  // namespace vorn::test
