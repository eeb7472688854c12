#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "core/design_records.h"
#include "core/system_files.h"
#include "core/system_records.h"

namespace vorn {
namespace {

// True when every byte of [offset, offset + length) lies in some field.
bool covered(const RecordLayout& layout, uint32_t offset, uint32_t length) {
  for (uint32_t b = offset; b < offset + length; ++b) {
    bool in = false;
    for (const FieldLayout& f : layout.fields) in = in || (b >= f.offset && b < f.end());
    if (!in) return false;
  }
  return true;
}

// Each file's key segments must lie on fields of its record table, and the
// table must be as long as the file's records: the builders and the tables
// are written separately and must agree.
TEST(RecordTables, KeysOfEveryFileLieOnTheRecordsFields) {
  using Build = std::function<bool(fdb&, KeyArray, SegArray)>;
  auto d = [](bool (*f)(fdb&, KeyArray, SegArray, std::string_view, std::string_view)) -> Build {
    return [f](fdb& fd, KeyArray kd, SegArray sd) { return f(fd, kd, sd, "TST", "01"); };
  };
  struct Case {
    Build build;
    const RecordLayout& layout;
  };
  const Case cases[] = {
      {fd_user, kUser},          {fd_appl, kAppl},           {fd_sysdir, kSysdir},
      {fd_sysdflt, kSysdflt},    {fd_database, kDatabase},   {fd_dbxap, kDbxap},
      {fd_keymap, kKeymap},      {fd_dfltmap, kKeymap},      {d(fd_file), kFile},
      {d(fd_record), kRecord},   {d(fd_field), kField},      {d(fd_domain), kDomain},
      {d(fd_token), kToken},     {d(fd_element), kElement},  {d(fd_initial), kInitial},
      {d(fd_bitmap), kBitmap},   {d(fd_process), kProcess},  {d(fd_frame), kFrame},
      {d(fd_row), kRow},         {d(fd_item), kItem},        {d(fd_chr), kChr},
      {d(fd_child), kChild},     {d(fd_select), kSelect},    {d(fd_stmt), kStmt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.layout.name));
    std::array<kdb, kMaxSysKeys> kd{};
    std::array<key_seg, kMaxSysSegs> sd{};
    fdb fd;
    ASSERT_TRUE(c.build(fd, kd, sd));
    EXPECT_EQ(fd.rec_len, c.layout.size);
    for (int k = 0; k < fd.key_count; ++k)
      for (int s = 0; s < fd.keys[k].seg_count; ++s) {
        const key_seg& seg = fd.keys[k].segs[s];
        EXPECT_TRUE(covered(c.layout, seg.offset, seg.length)) << "key " << k << " segment at " << seg.offset;
      }
  }
  // The message file is described by the message layer; its key is the number.
  EXPECT_TRUE(covered(kMessage, 0, 4));
}

// Print defaults sit in four records at different places; the offsets here
// are those the print request of a design process is filled from.
TEST(RecordTables, PrintSettingsInEachRecord) {
  struct Case {
    const char* field;
    const char* block;
    uint32_t user, appl, sysparm;
  };
  const Case cases[] = {
      {"print_on_screen", "print_a", 268, 44, 104}, {"print_flag", "print_a", 269, 45, 105},
      {"banner", "print_a", 270, 46, 106},          {"notify", "print_a", 271, 47, 107},
      {"print_mode", "print_a", 272, 48, 108},      {"disposition", "print_a", 273, 49, 109},
      {"copies", "print_a", 274, 50, 110},          {"priority", "print_a", 276, 52, 112},
      {"printer_id", "print_a", 286, 62, 122},      {"form_id", "print_a", 296, 72, 132},
      {"form_format", "print_a", 306, 82, 142},     {"banner", "print_b", 318, 94, 154},
      {"notify", "print_b", 319, 95, 155},          {"print_mode", "print_b", 320, 96, 156},
      {"disposition", "print_b", 321, 97, 157},     {"copies", "print_b", 322, 98, 158},
      {"priority", "print_b", 324, 100, 160},       {"printer_id", "print_b", 334, 110, 170},
      {"form_id", "print_b", 344, 120, 180},        {"form_format", "print_b", 354, 130, 190},
  };
  for (const Case& c : cases) {
    const FieldLayout& inner = kPrintSettings.field(c.field);
    EXPECT_EQ(nested(kUser.field(c.block), inner).offset, c.user) << c.field << " " << c.block;
    EXPECT_EQ(nested(kAppl.field(c.block), inner).offset, c.appl) << c.field << " " << c.block;
    EXPECT_EQ(nested(kSysparm.field(c.block), inner).offset, c.sysparm) << c.field << " " << c.block;
  }
  EXPECT_EQ(nested(kDbxap.field("print_a"), kPrintSettings.field("copies")).offset, 14u);
  EXPECT_EQ(nested(kDatabase.field("print_b"), kPrintSettings.field("copies")).offset, 242u);
  // The date masks the conversions default to.
  EXPECT_EQ(nested(kAppl.field("locale"), kLocaleArea.field("date_mask")).offset, 188u);
  EXPECT_EQ(nested(kSysparm.field("locale"), kLocaleArea.field("date_mask")).offset, 248u);
  EXPECT_EQ(nested(kSysparm.field("locale"), kLocaleArea.field("separator")).offset, 313u);
}

TEST(RecordTables, ArrayFieldsReadTheirElements) {
  // A keymap record: option code of entry 3 and key code 2 of entry 1.
  std::vector<uint8_t> rec(kKeymap.size, 0);
  const FieldLayout& options = kKeymap.field("option_codes");
  const FieldLayout& keys = kKeymap.field("key_codes");
  put_uint(rec.data(), options.at(3), 0x0123);
  put_uint(rec.data(), keys.at(1 * kKeymapKeysPerEntry + 2), 0xFFFF);
  EXPECT_EQ(get_u16(rec.data(), 26 + 3 * 2), 0x0123);
  EXPECT_EQ(get_u16(rec.data(), 46 + (25 + 2) * 2), 0xFFFF);
  EXPECT_EQ(keys.end(), 546u);
  EXPECT_THROW(options.at(10), std::out_of_range);

  // Per-key tables of a FILE record.
  std::vector<uint8_t> file(kFile.size, 0);
  put_uint(file.data(), kFile.field("key_elements").at(16), 77);
  EXPECT_EQ(get_u32(file.data(), 232 + 4 * 16), 77u);
  put_uint(file.data(), kFile.field("key_lengths").at(2), 26);
  EXPECT_EQ(get_u16(file.data(), 198 + 2 * 2), 26);

  // A table whose array runs past its record is refused.
  constexpr FieldLayout kTooMany[] = {{"a", 4, 4, FieldKind::uint_le, 2}};
  static_assert(!RecordLayout{"BAD", 11, kTooMany}.valid());
  static_assert(RecordLayout{"OK", 12, kTooMany}.valid());
}

}  // namespace
}  // namespace vorn
