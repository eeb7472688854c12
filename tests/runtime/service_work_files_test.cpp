// The work files of the service processes and the records the frame
// processor leaves in them: the descriptions, ENTRY's one blank record
// after fp_init, HELPOPT in key order, and the HELP record of an item
// byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/record_layout.h"
#include "runtime/service_fixture.h"
#include "runtime/frames/service_processes.h"
#include "runtime/frames/service_records.h"
#include "runtime/frames/service_work_files.h"

namespace vorn::test {
namespace {

using ServiceWorkFiles = ServiceTest;

TEST_F(ServiceWorkFiles, TheFilesAreMemoryFilesOf0LaAsTheSystemProcessesReadThem) {
  struct Case {
    void (*describe)(fdb&);
    const char* name;
    uint16_t length;
    uint8_t keys;
  };
  for (const Case& c : {Case{fd_entry, "ENTRY   ", 940, 0}, Case{fd_help, "HELP    ", 1424, 0},
                        Case{fd_helpopt, "HELPOPT ", 35, 1}}) {
    SCOPED_TRACE(c.name);
    fdb fd;
    c.describe(fd);
    EXPECT_EQ(std::string(fd.appl, 3) + std::string(fd.ver, 2) + std::string(fd.name, 8),
              std::string("0LA00") + c.name);
    EXPECT_EQ(fd.kind, kMemoryFile);
    EXPECT_EQ(fd.rec_len, c.length);
    EXPECT_EQ(fd.key_count, c.keys);
    if (c.keys) {
      const key_seg& seg = fd.keys[0].segs[0];
      EXPECT_EQ(fd.keys[0].seg_count, 1);
      EXPECT_EQ(seg.offset, 0);
      EXPECT_EQ(seg.length, 1);
      EXPECT_EQ(seg.type, kSegBinary);
      EXPECT_EQ(seg.order, '+');
    }
  }
  EXPECT_EQ(entry_record(), std::vector<uint8_t>(940, ' ')) << "fp_init writes one blank ENTRY record";
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// HELPOPT is read in hot-key order whatever order it was written in, and
// emptied before each use.
TEST_F(ServiceWorkFiles, HelpoptIsKeptInHotKeyOrderAndEmptied) {
  for (char key : {'L', 'A', 'O'}) {
    std::vector<uint8_t> r(kHelpOptRecord.size, ' ');
    r[0] = static_cast<uint8_t>(key);
    ASSERT_TRUE(write_helpopt(r.data()));
  }
  std::string keys;
  for (const auto& r : helpopt_records()) keys += static_cast<char>(r[0]);
  EXPECT_EQ(keys, "ALO");
  ASSERT_TRUE(empty_helpopt());
  EXPECT_TRUE(helpopt_records().empty());
}

// The expected HELP record: blanks, then the fields named.
struct HelpField {
  const char* field;
  std::vector<uint8_t> bytes;
};
std::vector<uint8_t> text(std::string s, size_t width) {
  s.resize(width, ' ');
  return {s.begin(), s.end()};
}
std::vector<uint8_t> word(uint32_t v, size_t width) {
  std::vector<uint8_t> out(width);
  for (size_t i = 0; i < width; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
  return out;
}
std::vector<uint8_t> expected_help(const std::vector<HelpField>& fields) {
  std::vector<uint8_t> r(kHelpRecord.size, ' ');
  for (const HelpField& f : fields) {
    const FieldLayout& l = kHelpRecord.field(f.field);
    EXPECT_EQ(f.bytes.size(), l.length) << f.field;
    std::memcpy(r.data() + l.offset, f.bytes.data(), std::min<size_t>(f.bytes.size(), l.length));
  }
  return r;
}
// The fields every item of these processes has alike.
std::vector<HelpField> common(const std::string& element, uint8_t group) {
  return {{"marker", {4}},           {"appl", text("RTA", 3)},   {"marker_ff", {0xFF}},
          {"element", text(element, 30)}, {"entry_group", {group}}, {"may_keep", {'0'}},
          {"duplicate", {'0'}},      {"item_kind", {1}},         {"redisplay", {'0'}},
          {"char_4", {'1'}},         {"count", word(1, 2)},      {"flag", {'1'}},
          {"count_is_one", {'1'}},   {"version", text("01", 2)}, {"lookup", {0}},
          {"not_found", {0}}};
}
std::vector<HelpField> with(std::vector<HelpField> fields, const std::vector<HelpField>& more) {
  for (const HelpField& m : more) {
    bool replaced = false;
    for (HelpField& f : fields)
      if (std::string(f.field) == m.field) f = m, replaced = true;
    if (!replaced) fields.push_back(m);
  }
  return fields;
}

// Names the first field whose bytes differ, for a readable failure.
std::string first_difference(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
  for (const FieldLayout& f : kHelpRecord.fields)
    for (size_t i = 0; i < f.span(); ++i)
      if (got[f.offset + i] != want[f.offset + i])
        return std::string(f.name) + " byte " + std::to_string(i) + ": " + std::to_string(got[f.offset + i]) +
               " for " + std::to_string(want[f.offset + i]);
  return "";
}

TEST_F(ServiceWorkFiles, TheHelpRecordDescribesTheItemByteForByte) {
  struct Case {
    const char* host;
    const char* field;
    std::vector<HelpField> fields;
  };
  const std::vector<Case> cases = {
      // an alpha item that is the key of a lookup of SVREGION (exact key,
      // not-found action 1)
      {"SV PATHS", "SV REGION",
       with(common("SV REGION", 2), {{"lookup", {1}},
                                      {"lookup_appl", text("RTA", 3)},
                                      {"lookup_file", text("SVREGION", 8)},
                                      {"lookup_exact", {'1'}},
                                      {"not_found", {1}},
                                      {"extent_1", word(1, 4)},
                                      {"extent_2", word(2, 4)}})},
      // an alpha item with an edit mask
      {"SV PATHS", "SV CODE",
       with(common("SV CODE", 1), {{"mask", text("@@####", 60)}, {"extent_1", word(1, 4)}, {"extent_2", word(6, 4)}})},
      // a numeric item: may stay unchanged (its null text is blank), its
      // mask, the process's numeric help value (none given: 0) and the
      // null-check flag
      {"SV PATHS", "SV COUNT",
       with(common("SV COUNT", 2), {{"may_keep", {'1'}},
                                     {"mask", text("9999", 60)},
                                     {"numeric_help", word(0, 4)},
                                     {"numeric_flag", {'0'}},
                                     {"extent_1", word(1, 4)},
                                     {"extent_2", word(4, 4)}})},
      // a date item: its display mask as compiled ("05/06/8877": day,
      // month and year elements between literal slashes) and the date
      // byte
      {"SV PATHS", "SV SINCE",
       with(common("SV SINCE", 2), {{"mask", text("~5Z/~6Z/~8B~7B", 60)},
                                     {"date_byte", {1}},
                                     {"extent_1", word(1, 4)},
                                     {"extent_2", word(10, 4)}})},
      // an item of a scrolled region
      {"SV LIST", "SV NAME",
       with(common("SV NAME", 1), {{"extent_1", word(1, 4)}, {"extent_2", word(10, 4)}})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    std::vector<uint8_t> got(kHelpRecord.size);
    run_host(c.host, [&](ProcessControl& p) {
      const uint32_t item = item_of(p, c.field);
      ASSERT_NE(item, 0u);
      fp_bld_help(p, got.data(), item);
    });
    const std::vector<uint8_t> want = expected_help(c.fields);
    EXPECT_EQ(got, want) << first_difference(got, want);
  }
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

}  // namespace
}  // namespace vorn::test
