// MU_XLATE on real files: a data file of every data type written out as its
// PORT text and read back, with and without its stored structure, in each
// import mode; the cutting of long texts; a missing or foreign PORT file;
// and statement records through their operand maps.
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/statement_verbs.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/port/data_file_map.h"
#include "dictionary/port/fixed_maps.h"
#include "dictionary/port/field_conversion.h"
#include "dictionary/port/port_file.h"
#include "dictionary/port/portable_translation.h"
#include "dictionary/port/record_text.h"
#include "dictionary_fixture.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "runtime/port/port_calls.h"

namespace vorn::test {
namespace {

using Id = std::array<uint8_t, kFdbIdentitySize>;

constexpr const char* kRecordLengthText = "ERROR - The record length differs from the file's.";

// Lays the identity out byte by byte: 4 zero bytes, application at 4, version at 7, name at 9, DM1
// at 17, 00 at 23 and the directory kind at 25. A name is cut at 8 characters and a shorter one
// keeps the blanks set first; the bytes at 20 to 22 stay blank.
Id identity(const std::string& name) {
  Id id;
  std::memset(id.data(), ' ', id.size());
  std::memset(id.data(), 0, 4);
  std::memcpy(id.data() + 4, "TST", 3);
  std::memcpy(id.data() + 7, kVer, 2);
  std::memcpy(id.data() + 9, name.data(), std::min<size_t>(name.size(), 8));
  std::memcpy(id.data() + 17, "DM1", 3);
  std::memcpy(id.data() + 23, "00", 2);
  id[25] = kDirData;
  return id;
}

Rec number(const std::string& name, const std::string& mask, uint8_t storage) { return domain_rec(name, 1, storage, mask); }
Rec date(const std::string& name, const std::string& mask, uint8_t storage) { return domain_rec(name, 2, storage, mask); }
// The mask is empty for characters, so the length has to be set here and cannot be read off a
// mask.
Rec alpha(const std::string& name, uint16_t length) {
  return domain_rec(name, 4, 1, "").num("alpha_subkind", 0).num("length", length).text("pad_char", " ");
}

// A value for a column of each kind, different per record.
std::string column_value(const tme& e, int record) {
  // 100, 107, 114 and so on, so that neighbouring records differ in their last digits.
  const std::string digits = std::to_string(100 + record * 7);
  // Right-justifies the digits in a column of text_len - 1 and adds the sign: for record 1 and a
  // column of 6 this is "00107" and the sign.
  auto numeric = [&](char sign) {
    std::string s(e.text_len - 1u, '0');
    // The min keeps both offsets from going below zero in a column narrower than the number; such
    // a column gets the low digits, 07 of 107 in two places.
    s.replace(s.size() - std::min(s.size(), digits.size()), std::min(s.size(), digits.size()),
              digits.substr(digits.size() - std::min(s.size(), digits.size())));
    return s + sign;
  };
  switch (e.kind) {
    // The record number comes first so that it survives the cut to a short column. The 4-character
    // key becomes "0 te", "1 te" and so on, unique and ascending, which is why rows filled in this
    // order compare equal to a read in key order.
    case tme_kind::chars: {
      std::string s = std::to_string(record) + " text of record " + std::to_string(record);
      s.resize(e.text_len, ' ');
      return s;
    }
    case tme_kind::signed_bin: return numeric(record % 2 ? '-' : '+');
    case tme_kind::unsigned_bin: return numeric('+');
    case tme_kind::packed: return numeric(record % 2 ? '-' : '+');
    case tme_kind::packed_scale: {
      std::string s = numeric('+');
      s[s.size() - 4] = '.', s[s.size() - 3] = '0', s[s.size() - 2] = '2';
      return s;
    }
    // Goes through yes, no and blank in turn, so three records are enough to cover all the states
    // of a logic field.
    case tme_kind::logic: return record % 3 == 0 ? "Y" : record % 3 == 1 ? "N" : " ";
    default: {
      // Century 20, year 06, month 12, day 1 + record, 23:59:58.97.
      char full[17];
      std::snprintf(full, sizeof full, "200612%02d23595897", 1 + record % 28);
      // With at least three records, each date column also carries one null date.
      if (record == 2) return std::string(e.text_len, ' ');  // the null date
      // For dates, digits is the highest element, and 8 is the century at the front of full. A
      // year-to-day column has 7, so it skips (8 - 7) * 2 = 2 characters and takes 6: "061201" for
      // record 0.
      return std::string(full + (8 - e.digits) * 2, e.text_len);
    }
  }
}

// The tests share one cycle: fill() writes known records, xlate() exports them to the PORT file,
// the data file is emptied, overwritten or scratched, and xlate() imports them again. records()
// and struct_records() then read the result back independently of the translation.
class PortTranslationTest : public DictionaryTest {
 protected:
  // The design files of "0AD" describe TST's design files, whose stored
  // structure the file manager checks when it makes a data file.
  bool with_system_dictionaries() const override { return true; }

  // Enters TST's FILE, ELEMENT and INITIAL in the system directory with their structure stamps.
  // Each stamp is written in two parts, 0 first and then the number from the table. It has to run
  // before SetUp creates a data file, since the file manager checks those stamps then.
  void add_design_directory() {
    SysFileDesc sysdir;
    ASSERT_TRUE(fd_sysdir(sysdir.fd, KeyArray(sysdir.keys), SegArray(sysdir.segs)));
    // Both conditions are needed: the writes and the close below go through arb.
    ASSERT_TRUE(fm_open(sysdir.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15) && sysdir.fd.arb);
    const struct {
      const char* name;
      uint32_t stamp;
    } files[] = {{"FILE", 2}, {"ELEMENT", 2}, {"INITIAL", 1}};
    for (const auto& f : files) {
      Rec entry(kSysdir);
      entry.text("appl", "TST").text("ver", kVer).text("name", f.name).num("fms_code", 1);
      put_uint(entry.bytes().data(), kSysdir.field("struct_stamp").at(0), 0);
      put_uint(entry.bytes().data(), kSysdir.field("struct_stamp").at(1), f.stamp);
      EXPECT_TRUE(write_bytes(sysdir.fd.arb, entry.bytes())) << sysdir.fd.arb->status;
    }
    EXPECT_TRUE(fm_close(sysdir.fd.arb, 0));
  }

  void SetUp() override {
    DictionaryTest::SetUp();
    add_design_directory();
    // The operand map source outlives a single test, so the earlier one is kept here, before the
    // statement maps are installed, and TearDown puts it back.
    previous_source_ = set_operand_map_source(nullptr);
    install_port_statement_maps();
    // The domains cover characters, numbers, a logic field and dates in their different stored
    // forms. WIDE has 1995 characters so that its record text is a round 2000: the 4-character
    // key, one blank and 1995.
    put(fd_domain, {alpha("CODE", 4), alpha("NAME", 20), number("U5", "99,999", 1), number("S3", "ZZ9.99-", 1),
                    number("PK", "999999999999.999", 2), number("SC", "", 3), domain_rec("LG", 3, 0),
                    date("D4", "66/55/77", 3), date("D3", "77005", 3), date("D9", "77005", 2),
                    date("D10", "88776655", 2), date("D7", "66/55/77 44:33", 1), date("D6", "77005", 1),
                    alpha("WIDE", 1995)});
    put(fd_record, {record_rec("ALLTYPES"), record_rec("WIDE")});
    uint32_t n = 1;
    // The key allows no duplicates, which is what makes the import modes differ over a filled
    // file: mode 0 cannot add a key that is there, mode 1 replaces its record.
    std::vector<Rec> fields = {field_rec("CODE", "CODE", "ALLTYPES", n++).num("key_kind", 0).text("dups", "0")};
    for (const char* d : {"NAME", "U5", "S3", "PK", "SC", "LG", "D4", "D3", "D9", "D10", "D7", "D6"})
      fields.push_back(field_rec(std::string("F ") + d, d, "ALLTYPES", n++));
    // Three occurrences of one element: 14 fields in all, but 13 + 3 = 16 entries in the
    // translation map.
    fields.push_back(field_rec("QTY", "U5", "ALLTYPES", n++).num("occurs", 3));
    fields.push_back(field_rec("WIDE KEY", "CODE", "WIDE", 1).num("key_kind", 0).text("dups", "0"));
    fields.push_back(field_rec("WIDE TEXT", "WIDE", "WIDE", 2));
    put(fd_field, fields);
    compile("ALLTYPES");
    compile("WIDE");
    // Only ALLTYPES gets a data file here; WIDE has just its compiled definition until its own
    // test creates the file.
    ASSERT_TRUE(create_data_file("ALLTYPES"));
  }
  void TearDown() override {
    set_operand_map_source(previous_source_);
    DictionaryTest::TearDown();
  }

  // Creates the file from the dictionary's description, without a directory entry, and closes it
  // again because the helpers and MU_XLATE open it themselves. A description that cannot be built
  // returns false without a failure of its own, so callers have to assert the result.
  bool create_data_file(const std::string& name) {
    NativeDescription d;
    if (!bld_native_fdb(&d, identity(name), kFromDictionary, msg1, msg2)) return false;
    fdb fd = d.fd;
    if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kNoDirectory, 15, 15) || !fd.arb) {
      ADD_FAILURE() << "create " << name << ": " << fd.status;
      return false;
    }
    return fm_close(fd.arb, 0);
  }
  // The data file's records (in key order).
  std::vector<std::vector<uint8_t>> records(const std::string& name) {
    // Uses the structure the file was created with, not the dictionary. An empty result also
    // stands for a file that could not be described or opened.
    NativeDescription d;
    if (!bld_native_fdb(&d, identity(name), kFromStructFile, msg1, msg2)) return {};
    fdb fd = d.fd;
    if (!fm_open(fd, ctl.sys_level, fm_option::kNoDirectory, 15, 15) || !fd.arb) return {};
    auto all = read_all(fd.arb, 32767);
    EXPECT_TRUE(fm_close(fd.arb, 0));
    return all;
  }
  bool write_records(const std::string& name, const std::vector<std::vector<uint8_t>>& rows) {
    NativeDescription d;
    if (!bld_native_fdb(&d, identity(name), kFromStructFile, msg1, msg2)) {
      ADD_FAILURE() << "description " << d.fd.status;
      return false;
    }
    fdb fd = d.fd;
    if (!fm_open(fd, ctl.sys_level, fm_option::kNoDirectory, 15, 15) || !fd.arb) {
      ADD_FAILURE() << "open " << fd.status;
      return false;
    }
    bool ok = true;
    for (const auto& r : rows) {
      // After the first failed write the && skips the remaining rows, though each of them still
      // adds a failure.
      ok = ok && write_bytes(fd.arb, r);
      if (!ok) ADD_FAILURE() << "write " << fd.arb->status << " length " << r.size();
    }
    // The close stands first in the expression so that the file is closed even when a write
    // failed.
    return fm_close(fd.arb, 0) && ok;
  }
  // Records of the file made from texts with a value in every column.
  std::vector<std::vector<uint8_t>> fill(const std::string& name, int count) {
    const auto map = fill_tme_fi(identity(name), msg1, msg2);
    EXPECT_TRUE(map);
    std::vector<std::vector<uint8_t>> rows;
    for (int r = 0; map && r < count; ++r) {
      // Starts from blanks because the columns are separated by one blank that no entry covers.
      std::string text(map->text_len, ' ');
      for (const tme& e : map->entries) text.replace(e.text_pos, e.text_len, column_value(e, r));
      // The record length is read at offset 98 of the compiled FILE record. Without such a record
      // the buffer is empty and the conversion check below fails.
      std::vector<uint8_t> record(file_record(name) ? get_u16(file_record(name)->data(), 98) : 0, 0);
      EXPECT_FALSE(text_to_record(*map, text, record).any()) << text;
      rows.push_back(record);
    }
    EXPECT_TRUE(write_records(name, rows));
    return rows;
  }
  // Builds the request as MU_XLATE reads it: 26 bytes of identity, then one character each for
  // direction, mode and structure. Direction 0 exports and 1 imports. Mode 0 adds, 1 replaces
  // records that are there, 2 creates the file anew. Structure 1 makes an export carry the stored
  // structure.
  uint32_t xlate(const std::string& name, char direction, char mode, char structure) {
    std::array<uint8_t, kPortRequestSize> request{};
    const Id id = identity(name);
    std::memcpy(request.data(), id.data(), 26);
    request[kRequestDirection] = static_cast<uint8_t>(direction);
    request[kRequestMode] = static_cast<uint8_t>(mode);
    request[kRequestStructure] = static_cast<uint8_t>(structure);
    last_structure = static_cast<char>(request[kRequestStructure]);
    const uint32_t result = MU_XLATE(nullptr, request, msg1, msg2);
    // MU_XLATE writes into the request: on an import it sets this character from the PORT header,
    // whatever the caller passed.
    last_structure = static_cast<char>(request[kRequestStructure]);
    return result;
  }
  std::vector<std::string> port_records(const std::string& name) {
    uint32_t status = 0;
    // A PORT file that cannot be opened gives a null arb and so an empty list, which the test of a
    // missing data file relies on.
    arb* port = mu_open_port(identity(name), &status);
    if (!port) return {};
    std::vector<std::string> out;
    for (auto& r : read_all(port, 1000)) out.emplace_back(r.begin(), r.end());
    EXPECT_TRUE(fm_close(port, 0));
    return out;
  }
  // Removes the records only. The file and its STRUCT file stay, so an import in mode 0 or 1 still
  // finds a file to write into.
  void empty_file(const std::string& name) {
    NativeDescription d;
    ASSERT_TRUE(bld_native_fdb(&d, identity(name), kFromStructFile, msg1, msg2));
    fdb fd = d.fd;
    ASSERT_TRUE(fm_open(fd, ctl.sys_level, fm_option::kNoDirectory, 15, 15) && fd.arb);
    ASSERT_TRUE(fm_del_all(fd.arb));
    ASSERT_TRUE(fm_close(fd.arb, 0));
  }
  // Reads the STRUCT file raw, as a plain file of 1016-byte records without keys. The structure
  // checks are turned off because this file is itself the stored structure.
  std::vector<std::vector<uint8_t>> struct_records(const std::string& name) {
    fdb st = fdb_template();
    name_data_file(st, identity(name), kDirStruct);
    st.keys = nullptr;
    st.key_count = 0;
    st.org = kOrgPlain;
    st.rec_len = 1016;
    if (!fm_open(st, ctl.sys_level, fm_option::kNoStructChecks | fm_option::kNoDirectory, 15, 15) || !st.arb) return {};
    auto all = read_all(st.arb, 1016);
    EXPECT_TRUE(fm_close(st.arb, 0));
    return all;
  }

  // Every field converts through its own form, the packed day-of-year date
  // among them (its mask gives the length its element has): nothing is
  // reported.
  void expect_nothing_reported() {
    for (const auto& r : reports.texts()) ADD_FAILURE() << r;
  }

  // The text of the last message logged about a file.
  std::string last_logged(const std::string& name) {
    std::string text;
    // Goes through the whole log and keeps overwriting text, so the latest message wins; a file
    // with no message gives an empty string.
    for (const LogLine& l : log())
      if (l.request == name) text = trim(l.text);
    return text;
  }

  // The structure character as the last xlate() left it in the request.
  char last_structure = 0;

 private:
  OperandMapSource previous_source_ = nullptr;
};

TEST_F(PortTranslationTest, EveryDataTypeComesBackByteForByteInEachMode) {
  const auto original = fill("ALLTYPES", 5);
  ASSERT_EQ(records("ALLTYPES"), original);
  const auto map = fill_tme_fi(identity("ALLTYPES"), msg1, msg2);
  ASSERT_TRUE(map);
  EXPECT_EQ(map->entries.size(), 13u + 3u) << "an entry per occurrence";

  for (char structure : {'0', '1'}) {
    SCOPED_TRACE(std::string("structure travels: ") + structure);
    ASSERT_EQ(xlate("ALLTYPES", '0', '0', structure), 1u);
    const auto port = port_records("ALLTYPES");
    ASSERT_FALSE(port.empty());
    char header[32];
    // One structure digit, a blank, 8 characters of name, a blank, 6 digits and a sign: 18
    // characters.
    std::snprintf(header, sizeof header, "%c ALLTYPES %06u+", structure, map->text_len);
    EXPECT_EQ(port.front(), header);

    // Mode 0 into the emptied file.
    empty_file("ALLTYPES");
    // The import is asked with structure 0 in both rounds, so the check that follows can only
    // succeed for 1 if the value came from the header.
    EXPECT_EQ(xlate("ALLTYPES", '1', '0', '0'), 1u);
    EXPECT_EQ(last_structure, structure) << "set from the PORT header";
    EXPECT_EQ(records("ALLTYPES"), original);
    // Mode 1 over the records that are there: each is replaced.
    EXPECT_EQ(xlate("ALLTYPES", '1', '1', '0'), 1u);
    EXPECT_EQ(records("ALLTYPES"), original);
    // Mode 0 stops at the first record it cannot add.
    EXPECT_EQ(xlate("ALLTYPES", '1', '0', '0'), 0u);
    // Mode 2 scratches the file and creates it again.
    const auto before = struct_records("ALLTYPES");
    EXPECT_EQ(xlate("ALLTYPES", '1', '2', '0'), 1u);
    EXPECT_EQ(records("ALLTYPES"), original);
    EXPECT_EQ(struct_records("ALLTYPES"), before) << "the stored structure is the same";
  }
  expect_nothing_reported();
}

TEST_F(PortTranslationTest, TheTravellingStructureRecreatesTheFileAsItWas) {
  const auto original = fill("ALLTYPES", 3);
  const auto structure = struct_records("ALLTYPES");
  ASSERT_GE(structure.size(), 4u);
  ASSERT_EQ(xlate("ALLTYPES", '0', '0', '1'), 1u);
  // The header, the STRUCT header, the FILE copy, the INITIAL copies, the
  // ELEMENT copies and the end record come before the data.
  const uint32_t initial = get_u32(structure[0].data(), 0), elements = get_u32(structure[0].data(), 4);
  const auto map = fill_tme_fi(identity("ALLTYPES"), msg1, msg2);
  const auto port = port_records("ALLTYPES");
  // The terms in order: the PORT header, the STRUCT header with the FILE copy, the INITIAL pieces,
  // one record per ELEMENT, the end record and the data. A data text is short enough to take one
  // record each.
  EXPECT_EQ(port.size(), 1 + 2 + initial_text_records(initial, map->text_len) + elements + 1 + original.size());
  EXPECT_EQ(port[1].size(), 23u);
  EXPECT_EQ(port[2].size(), 625u);
  EXPECT_EQ(port[3 + initial_text_records(initial, map->text_len)].size(), 724u);

  // The file and its structure go; the import makes both again.
  fdb gone = fdb_template();
  NativeDescription d;
  // The description has to be fetched before the scratch, while the STRUCT file it is built from
  // still exists.
  ASSERT_TRUE(bld_native_fdb(&d, identity("ALLTYPES"), kFromStructFile, msg1, msg2));
  gone = d.fd;
  ASSERT_TRUE(fm_scratch(gone, fm_option::kNoDirectory | fm_option::kScratchUnchecked)) << gone.status;
  EXPECT_EQ(xlate("ALLTYPES", '1', '2', '0'), 1u);
  EXPECT_EQ(records("ALLTYPES"), original);
  EXPECT_EQ(struct_records("ALLTYPES"), structure);
  expect_nothing_reported();
}

TEST_F(PortTranslationTest, ALongTextIsCutIntoPiecesOf900) {
  ASSERT_TRUE(create_data_file("WIDE"));
  const auto original = fill("WIDE", 2);
  const auto map = fill_tme_fi(identity("WIDE"), msg1, msg2);
  ASSERT_EQ(map->text_len, 2000u) << "key, blank, text";
  ASSERT_EQ(xlate("WIDE", '0', '0', '0'), 1u);
  std::vector<size_t> sizes;
  for (const auto& r : port_records("WIDE")) sizes.push_back(r.size());
  // The header of 18, then 900 + 900 + 200 = 2000 for each of the two records. Every record starts
  // a new piece; the short rest is not filled up from the next one.
  EXPECT_EQ(sizes, (std::vector<size_t>{18, 900, 900, 200, 900, 900, 200}));
  empty_file("WIDE");
  EXPECT_EQ(xlate("WIDE", '1', '0', '0'), 1u);
  EXPECT_EQ(records("WIDE"), original);
}

TEST_F(PortTranslationTest, AMissingPortFileIsLoggedAndGivesOne) {
  // Nothing was exported, so there is no PORT file. The result is 1, the same as after a good
  // import, and only the log tells the two apart.
  EXPECT_EQ(xlate("ALLTYPES", '1', '0', '0'), 1u);
  EXPECT_EQ(last_logged("ALLTYPES"), "ERROR - The file does not exist.") << "status 200340";
  EXPECT_TRUE(records("ALLTYPES").empty()) << "nothing written";
}

TEST_F(PortTranslationTest, APortFileOfAnotherLayoutIsRefusedBeforeAnyRecord) {
  fill("ALLTYPES", 2);
  ASSERT_EQ(xlate("ALLTYPES", '0', '0', '0'), 1u);
  auto port = port_records("ALLTYPES");
  const auto map = fill_tme_fi(identity("ALLTYPES"), msg1, msg2);
  // The same records under a header that promises one character more.
  uint32_t status = 0;
  arb* out = mu_create_port(identity("ALLTYPES"), &status);
  ASSERT_TRUE(out) << status;
  // The records that follow keep their true length, so the header alone disagrees with the file's
  // map.
  port[0] = encode_port_header({false, "ALLTYPES", map->text_len + 1});
  for (const auto& r : port) ASSERT_TRUE(write_port_text(out, r));
  ASSERT_TRUE(fm_close(out, 0));
  // Emptied first, so that any record written before the refusal would be seen.
  empty_file("ALLTYPES");
  EXPECT_EQ(xlate("ALLTYPES", '1', '0', '0'), 0u);
  EXPECT_TRUE(records("ALLTYPES").empty());
  EXPECT_EQ(last_logged("ALLTYPES"), kRecordLengthText) << "status 200260";
}

// A PORT text damaged on its way: one column of one of its records made
// letters where the export wrote a number. Every import of it fails; what
// it changes depends on the mode.
class DamagedPortText : public PortTranslationTest {
 protected:
  // Keeps the records and the stored structure from before any import, as the state a refused
  // import must leave behind.
  void SetUp() override {
    PortTranslationTest::SetUp();
    original = fill("ALLTYPES", 3);
    structure = struct_records("ALLTYPES");
  }
  // Rewrites the PORT file with record `index` (0: the header) changed
  // at its first column of a number in map.
  void damage(size_t index, const TranslationMap& map) {
    auto port = port_records("ALLTYPES");
    ASSERT_LT(index, port.size());
    bool damaged = false;
    for (const tme& e : map.entries) {
      // Only these kinds must hold digits; letters in a character column would convert and damage
      // nothing.
      if (e.kind != tme_kind::signed_bin && e.kind != tme_kind::unsigned_bin && e.kind != tme_kind::packed) continue;
      ASSERT_LE(e.text_pos + e.text_len, port[index].size());
      // The sign and the width stay as they were, so the record still has the right length and the
      // fault appears only when the column is converted.
      port[index].replace(e.text_pos, e.text_len - 1u, std::string(e.text_len - 1u, 'X'));
      damaged = true;
      break;
    }
    ASSERT_TRUE(damaged) << "no number in the map";
    uint32_t status = 0;
    arb* out = mu_create_port(identity("ALLTYPES"), &status);
    ASSERT_TRUE(out) << status;
    for (const auto& r : port) ASSERT_TRUE(write_port_text(out, r));
    ASSERT_TRUE(fm_close(out, 0));
  }
  // The PORT record of the first ELEMENT copy.
  size_t first_element_copy() {
    const auto map = fill_tme_fi(identity("ALLTYPES"), msg1, msg2);
    // Skips the PORT header, the STRUCT header and the FILE copy, then the records the INITIAL
    // copies take. The first word of the STRUCT header is the number of those copies.
    return 3 + initial_text_records(get_u32(structure[0].data(), 0), map->text_len);
  }
  std::vector<std::vector<uint8_t>> original, structure;
};

// Created anew from a damaged text, the file would lose the old versions
// of the damaged records: the import is refused before the file or its
// stored structure is touched, whether the structure or a record is hit.
TEST_F(DamagedPortText, ACreateAnewIsRefusedWithNothingChanged) {
  ASSERT_EQ(xlate("ALLTYPES", '0', '0', '1'), 1u);
  const auto data_map = fill_tme_fi(identity("ALLTYPES"), msg1, msg2);
  ASSERT_TRUE(data_map);
  // Index of the last data record, since the data come at the end; last - 1 below is therefore the
  // second of the three.
  const size_t last = port_records("ALLTYPES").size() - 1;
  struct Case {
    const char* what;
    size_t record;
    TranslationMap map;
  };
  const Case cases[] = {
      {"a data record", last - 1, *data_map},
      {"an element of the travelling structure", first_element_copy(), fill_src_tme_tbl(fixed_map::element)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Exported again in each round, because damage() rewrites the PORT file and the second case
    // must not meet the first one's fault.
    ASSERT_EQ(xlate("ALLTYPES", '0', '0', '1'), 1u);
    damage(c.record, c.map);
    EXPECT_EQ(xlate("ALLTYPES", '1', '2', '0'), 0u);
    EXPECT_EQ(records("ALLTYPES"), original);
    EXPECT_EQ(struct_records("ALLTYPES"), structure);
  }
}

// Into the file as it is (mode 1), a damaged record costs only itself: the
// sound ones are written, the damaged one keeps the version the file has,
// and the import still reports that it failed.
TEST_F(DamagedPortText, ARecordThatDoesNotConvertCostsOnlyItself) {
  ASSERT_EQ(xlate("ALLTYPES", '0', '0', '0'), 1u);
  const auto map = fill_tme_fi(identity("ALLTYPES"), msg1, msg2);
  // No structure travels here, so the header is 0 and the data records are 1 to 3; index 2 is
  // original[1].
  damage(2, *map);  // the second record
  empty_file("ALLTYPES");
  // The file holds only the record whose text is damaged. Ending with all three proves that the
  // sound ones were added around it and that this one was neither lost nor overwritten.
  ASSERT_TRUE(write_records("ALLTYPES", {original[1]}));
  EXPECT_EQ(xlate("ALLTYPES", '1', '1', '0'), 0u);
  EXPECT_EQ(records("ALLTYPES"), original);
  EXPECT_EQ(last_logged("ALLTYPES"), "ERROR - The PORT text is damaged: what it holds does not convert.")
      << "status 200720";
}

TEST_F(PortTranslationTest, AMissingDataFileIsLoggedAndGivesOne) {
  // As with a missing PORT file the result is 1, so the logged message of kind 3 is what shows the
  // failure.
  EXPECT_EQ(xlate("NOSUCH", '0', '0', '0'), 1u);
  EXPECT_EQ(message_numbers("NOSUCH").size(), 1u);
  EXPECT_EQ(log().back().kind, 3);
  EXPECT_TRUE(port_records("NOSUCH").empty());
}

// ---- statements

std::vector<uint8_t> stmt(uint16_t verb) {
  // Zeros first, then blanks in the text fields, since the record must come back byte for byte.
  // The verb stands at 84 and the 64 bytes of operands start at 88.
  std::vector<uint8_t> r(kStmt.size, 0);
  r[0] = 6;
  std::memset(r.data() + 1, ' ', 30);
  std::memcpy(r.data() + 1, "MY PROCESS", 10);
  std::memcpy(r.data() + 38, "  ", 2);
  std::memset(r.data() + 72, ' ', 12);
  std::memset(r.data() + 88, ' ', 64);
  put_u32(r.data(), 32, 7);
  put_u32(r.data(), 48, 12);
  // The comma keeps both halves in the loop, so bytes 56 to 71 all become 0xFF.
  for (size_t stamp : {56u, 64u}) put_u32(r.data(), stamp, 0xFFFFFFFF), put_u32(r.data(), stamp + 4, 0xFFFFFFFF);
  put_u16(r.data(), 84, verb);
  r[86] = r[87] = 0;
  return r;
}

TEST_F(PortTranslationTest, StatementsTravelWithTheirKeywordsAndOperandMaps) {
  const TranslationMap common = fill_src_tme_tbl(fixed_map::stmt);
  auto set = stmt(kVerbSet);
  // SET <appearance 1> TST AMOUNT = <appearance 2> TST PRICE
  put_u16(set.data(), 88, 1), put_u16(set.data(), 90, 0);
  std::memcpy(set.data() + 92, "TSTAMOUNT", 9);
  put_u16(set.data(), 118, 2), put_u16(set.data(), 120, 0);
  std::memcpy(set.data() + 122, "TSTPRICE", 8);
  auto blank = stmt(0xFFFF);
  auto unknown = stmt(kVerbNone);
  for (const auto& record : {set, blank, unknown}) {
    std::string text;
    EXPECT_FALSE(stmt_to_text(common, record, text).any());
    std::vector<uint8_t> back(kStmt.size, 0);
    EXPECT_FALSE(text_to_stmt(common, text, back).any());
    EXPECT_EQ(back, record) << text;
  }
  for (const auto& r : reports.texts()) ADD_FAILURE() << r;
  std::string text;
  stmt_to_text(common, set, text);
  // The keyword is found by its place in the fixed statement map; an entry inserted before it
  // would move this index.
  const tme& keyword = common.entries[19];
  EXPECT_EQ(text.substr(keyword.text_pos, 8), "SET     ");
  stmt_to_text(common, blank, text);
  EXPECT_EQ(text.substr(keyword.text_pos, 8), "        ");
  std::vector<uint8_t> back(kStmt.size, 0);
  text_to_stmt(common, text, back);
  EXPECT_EQ(get_u16(back.data(), 84), 65535) << "a blank code reads back as no statement";
}

TEST_F(PortTranslationTest, TheOperandMapsFollowTheOperandLayouts) {
  // Writes a map as one letter and a native length per entry. The letter is looked up by the
  // number of the kind, so it depends on the order of tme_kind. P stands for the numbers 6, 8 and
  // 15 alike, and kinds outside the table show as D.
  auto letters = [](uint16_t verb) {
    std::string out;
    for (const tme& e : stmt_operand_map(verb).entries) {
      static const char kLetter[] = "?KTSULPRP";
      const int k = static_cast<int>(e.kind);
      out += k == 15 ? 'P' : k < 9 ? kLetter[k] : 'D';
      out += std::to_string(e.native_len) + " ";
    }
    return out;
  };
  // The lengths fill the operand area exactly: 4 + 3 + 23 + 4 + 3 + 23 + 4 = 64, the last 4 being
  // bytes that no operand uses.
  EXPECT_EQ(letters(kVerbSet), "R4 T3 T23 R4 T3 T23 P4 ");
  EXPECT_EQ(letters(kVerbBegLoop), "R4 R4 R4 R4 P48 ");
  EXPECT_EQ(letters(kVerbClose), "T3 T8 L1 P52 ");
  EXPECT_EQ(letters(kVerbGoto), "T30 P34 ");
  EXPECT_EQ(letters(kVerbComment), "T64 ");
  EXPECT_EQ(letters(kVerbNone), "P64 ");
  // Goes through every verb number up to and including kVerbCount. An area not covered in full
  // would leave operand bytes out of the PORT text, and the statement would not come back as it
  // was.
  for (uint16_t v = 0; v <= kVerbCount; ++v) {
    const auto& map = stmt_operand_map(v);
    uint32_t covered = 0;
    for (const tme& e : map.entries) covered += e.native_len;
    EXPECT_EQ(covered, 64u) << v;
    EXPECT_EQ(map.entries.front().native_offset, kStmtOperandOffset) << v;
  }
}

}  // namespace
}  // namespace vorn::test
