/*
 * Checks record layouts twice over: static_assert proves at compile time which field tables are
 * accepted, and the test writes fields through a layout and inspects both the values read back and
 * the raw bytes.
 */
#include "core/record_layout.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace vorn {
namespace {

// The fields adjoin and end at byte 21; the record has 24, so unused bytes at the end are allowed.
inline constexpr FieldLayout kSampleFields[] = {
    {"id", 0, 3, FieldKind::text},
    {"count", 3, 2, FieldKind::uint_le},
    {"delta", 5, 4, FieldKind::int_le},
    {"wire", 9, 4, FieldKind::uint_be},
    {"amount", 13, 8, FieldKind::packed},
};
inline constexpr RecordLayout kSample{"SAMPLE", 24, kSampleFields};
static_assert(kSample.valid());
static_assert(kSample.field("wire").offset == 9);

// Field a takes bytes 0 to 3 and b starts at 3, so they share one byte.
inline constexpr FieldLayout kOverlapping[] = {{"a", 0, 4, FieldKind::text}, {"b", 3, 2, FieldKind::text}};
static_assert(!RecordLayout{"BAD", 8, kOverlapping}.valid());
inline constexpr FieldLayout kTooLong[] = {{"a", 0, 9, FieldKind::text}};
static_assert(!RecordLayout{"BAD", 8, kTooLong}.valid());
// The field fits the record; its integer width of 3 is what gets refused.
inline constexpr FieldLayout kOddWidth[] = {{"a", 0, 3, FieldKind::uint_le}};
static_assert(!RecordLayout{"BAD", 8, kOddWidth}.valid());

TEST(RecordLayout, FieldsReadAndWriteAtTheirOffsets) {
  uint8_t rec[24] = {};
  put_text(rec, kSample.field("id"), "ABCDEF");
  put_uint(rec, kSample.field("count"), 0x1234);
  // Stored as 0xFFFFFFFB; get_int has to bring the sign back.
  put_uint(rec, kSample.field("delta"), static_cast<uint32_t>(-5));
  put_uint(rec, kSample.field("wire"), 0x01020304);
  EXPECT_EQ(field_text(rec, kSample.field("id")), "ABC");
  EXPECT_EQ(rec[3], 0x34);
  EXPECT_EQ(rec[4], 0x12);
  EXPECT_EQ(get_int(rec, kSample.field("delta")), -5);
  EXPECT_EQ(rec[9], 0x01);
  EXPECT_EQ(rec[12], 0x04);
  EXPECT_EQ(get_uint(rec, kSample.field("wire")), 0x01020304u);
  // The shorter text must blank out the old "BC".
  put_text(rec, kSample.field("id"), "Z");
  EXPECT_EQ(field_text(rec, kSample.field("id")), "Z  ");
  EXPECT_EQ(kSample.find("nope"), nullptr);
}

}  // namespace
}  // namespace vorn
