// The file compile with groups, keys, substrings and synonyms, and the
// record images: edge cases as tables, and golden images and key arrays of
// a file with a field of every data type.
#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dictionary/summary_file.h"
#include "dictionary_fixture.h"
#include "summary_print.h"

namespace vorn::test {
namespace {

// E and R look a field's layout up by name, so every check below reads a record through the
// dictionary's own layouts and holds no byte offset of its own.
const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t at(const std::vector<uint8_t>& rec, const FieldLayout& f) { return get_uint(rec.data(), f); }

// Writes each byte high digit first and the bytes in stored order, so a little-endian binary
// number appears reversed in the goldens: -5 in two bytes is 0xFFFB and prints as "FBFF".
std::string hex(const uint8_t* bytes, size_t n) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    out += digits[bytes[i] >> 4];
    out += digits[bytes[i] & 15];
  }
  return out;
}

// A group is a field record of element class 2 without a domain. Its ref_name holds the last
// member, and the members are the fields numbered from the one after the group up to that name.
Rec group(const std::string& name, const std::string& thru, const std::string& file, uint32_t n) {
  return field_rec(name, "", file, n).num("elem_class", 2).text("ref_name", thru);
}
// Element class 4 makes a substring and 5 a synonym. Both name the field they lie over in
// ref_name, where a field of class 1 names its domain. A substring's place is added by the caller
// through "offset" and "length".
Rec redefinition(uint8_t element_class, const std::string& name, const std::string& of, const std::string& file,
                 uint32_t n) {
  return field_rec(name, "", file, n).num("elem_class", element_class).text("ref_name", of);
}

class FileCompileTest : public DictionaryTest {
 protected:
  // The base fixture must be set up first, since put() stores into its dictionary. Derived
  // fixtures call this one in turn and may use CODE and C1 without defining them.
  void SetUp() override {
    DictionaryTest::SetUp();
    // The lengths are picked for the limit on a key: 255 bytes compile and 256 do not. C255
    // reaches the limit alone, C128 twice gives 256, and C128 with 127 occurrences of C1 gives 128
    // + 127 = 255.
    put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX"), domain_rec("C255", 4, 1, "").num("length", 255),
                    domain_rec("C128", 4, 1, "").num("length", 128), domain_rec("C1", 4, 1, "X")});
  }
  // The record image of a compiled file (kind 1 initial, 2 null).
  std::string image(const std::string& file, uint8_t kind) {
    // An image may be spread over several records, so the parts are joined in the order all()
    // returns them. Byte 8 tells the kind, and the image bytes start at 13, which each record must
    // reach. If nothing matches, the result is an empty string and a comparison with a golden
    // fails.
    std::string out;
    for (const auto& p : all(fd_initial))
      if (trim(text_at(p, kInitial.field("file_name"))) == file && p[8] == kind) out += hex(p.data() + 13, p.size() - 13);
    return out;
  }
};

// ---- groups, keys and redefinitions: what each design gives ----

TEST_F(FileCompileTest, GroupKeyAndRedefinitionFaultsAsATable) {
  const auto code = [](const std::string& name, const std::string& file, uint32_t n) {
    return field_rec(name, "CODE", file, n);
  };
  // Key kind 0 is the primary key and 1 an alternate one. The number matters for alternates: in
  // CLAIM3 both K1 and K2 claim 3, which gives 100240.
  const auto key = [&](const std::string& name, const std::string& file, uint32_t n, uint8_t kind, uint8_t number) {
    return code(name, file, n).num("key_kind", kind).num("key_no", number);
  };
  // The messages are compared as a whole list, so their order and count matter as well as their
  // numbers. A message does not by itself mean that the compile fails, hence the separate flag:
  // SUBLONG takes 3 bytes from place 3 of a 4-byte field, gets 100580 and still compiles.
  const struct {
    const char* file;
    std::vector<Rec> fields;
    std::vector<uint32_t> messages;
    bool compiles;
  } cases[] = {
      {"THRUOTH", {group("G", "ELSEWHERE", "THRUOTH", 1), code("A", "THRUOTH", 2), code("ELSEWHERE", "OTHER", 1)},
       {100290, 100630}, false},
      {"THRUNONE", {group("G", "NOWHERE", "THRUNONE", 1), code("A", "THRUNONE", 2)}, {100290, 100630}, false},
      {"OPEN", {group("G", "B", "OPEN", 1), code("A", "OPEN", 2), code("B", "OTHER2", 1)}, {100290, 100630}, false},
      {"CROSS", {group("G1", "A", "CROSS", 1), group("G2", "B", "CROSS", 2), code("A", "CROSS", 3), code("B", "CROSS", 4)},
       {100280, 100630}, false},
      {"ENDSAT", {group("G1", "G2", "ENDSAT", 1), group("G2", "A", "ENDSAT", 2), code("A", "ENDSAT", 3)},
       {100370, 100630}, false},
      {"CLAIM3", {key("P", "CLAIM3", 1, 0, 0), key("K1", "CLAIM3", 2, 1, 3), key("K2", "CLAIM3", 3, 1, 3)}, {100240}, false},
      {"KEY255", {field_rec("P", "C255", "KEY255", 1).num("key_kind", 0)}, {}, true},
      {"KEY256", {field_rec("P", "C128", "KEY256", 1).num("key_kind", 0).num("occurs", 2)}, {100660, 100670}, false},
      {"GKEY256", {group("G", "B", "GKEY256", 1).num("key_kind", 0), field_rec("A", "C128", "GKEY256", 2),
                   field_rec("B", "C128", "GKEY256", 3)},
       {100270, 100630}, false},  // the group stays open
      {"GKEY255", {group("G", "B", "GKEY255", 1).num("key_kind", 0), field_rec("A", "C128", "GKEY255", 2),
                   field_rec("B", "C1", "GKEY255", 3).num("occurs", 127)},
       {}, true},
      {"SYNGRP", {group("G", "A", "SYNGRP", 1), code("A", "SYNGRP", 2), redefinition(5, "S", "G", "SYNGRP", 3)},
       {100600}, false},
      {"SUBOCC", {code("A", "SUBOCC", 1).num("occurs", 3), redefinition(4, "S", "A", "SUBOCC", 2).num("offset", 1).num("length", 2)},
       {100590}, false},
      {"SUBGRP", {code("A", "SUBGRP", 1), group("G", "B", "SUBGRP", 2),
                  redefinition(4, "S", "A", "SUBGRP", 3).num("offset", 1).num("length", 2), code("B", "SUBGRP", 4)},
       {100570}, false},
      {"SUBLONG", {code("A", "SUBLONG", 1), redefinition(4, "S", "A", "SUBLONG", 2).num("offset", 3).num("length", 3)},
       {100580}, true},
      {"SYNFWD", {redefinition(5, "S", "A", "SYNFWD", 1), code("A", "SYNFWD", 2)}, {100180}, false},
      {"SYNNONE", {redefinition(5, "S", "NONE", "SYNNONE", 1)}, {100710, 100700}, false},
      {"SYNFAIL", {code("A", "SYNFAIL", 1).num("elem_class", 9), redefinition(5, "S", "A", "SYNFAIL", 2)},
       {102660, 100170, 100700}, false},
      {"SYNOCC", {code("A", "SYNOCC", 1), redefinition(5, "S", "A", "SYNOCC", 2).num("occurs", 2)}, {100610}, false},
      {"SYNIN", {group("G", "S", "SYNIN", 1), code("A", "SYNIN", 2), redefinition(5, "S", "A", "SYNIN", 3)},
       {100210, 100630}, false},
  };
  // Field names are unique in an application: each case's own get its
  // file's name in front, and so do the fields its groups and
  // redefinitions name.
  const auto prefixed = [](const std::string& file, Rec f) {
    // The prefix is the file of the case, not the file the field belongs to. In THRUOTH the field
    // ELSEWHERE lies in OTHER but becomes "THRUOTH:ELSEWHERE", the same name its group now refers
    // to, so the reference still leads to a field of another file.
    const auto name = [&](const char* n) { return file + ":" + trim(text_at(f.bytes(), kField.field(n))); };
    const uint64_t element_class = at(f.bytes(), kField.field("elem_class"));
    // Only groups, substrings and synonyms name another field here. For the rest ref_name is a
    // domain such as CODE, which the cases share and which must keep its name to be found. The
    // reference to NOWHERE is prefixed too and still matches no field.
    if (element_class == 2 || element_class == 4 || element_class == 5) f.text("ref_name", name("ref_name"));
    f.text("name", name("name"));
    return f;
  };
  // Records and fields of all the cases are collected first and stored together, so each file is
  // compiled in a dictionary that also holds the faulty designs of the others.
  std::vector<Rec> records, fields;
  for (const auto& c : cases) {
    // The organization follows from the file's name: one with "KEY" in it, or CLAIM3, is keyed and
    // the others are plain. A new case that declares keys needs such a name or an addition here.
    const bool keyed = std::string(c.file).find("KEY") != std::string::npos || std::string(c.file) == "CLAIM3";
    records.push_back(record_rec(c.file, keyed ? kOrgKeyed : kOrgPlain));
    for (const auto& f : c.fields) fields.push_back(prefixed(c.file, f));
  }
  // These two own the fields that THRUOTH and OPEN place outside their file. They have records but
  // are not compiled themselves.
  records.push_back(record_rec("OTHER"));
  records.push_back(record_rec("OTHER2"));
  put(fd_record, records);
  put(fd_field, fields);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    compile(c.file);
    // Messages are asked for by file, so those of earlier cases do not mix in.
    EXPECT_EQ(message_numbers(c.file), c.messages);
    EXPECT_EQ(file_record(c.file).has_value(), c.compiles);
  }
  // Design faults are expected as messages only; the reports must stay empty over all the cases.
  // Calling front() is fine although the list is normally empty, because gtest evaluates the
  // streamed text only when the check fails.
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
}

TEST_F(FileCompileTest, NestedGroupsTakeTheirMembersAndKeysTheirSegments) {
  // G1 spans A, G2 (B, C) and D; a synonym of X inside G3 breaks G3's run
  // of field numbers.
  put(fd_record, {record_rec("NEST")});
  // Bytes: A 0-3, B 4 and 5, C 6-9, D 10, X 11-14, W 15, Y 16. Field numbers count occurrences, so
  // B takes 2 and 3 and C gets 4. S shares the place and number 6 of X, which makes the numbers
  // inside G3 run 7, 6, 8.
  put(fd_field, {group("G1", "D", "NEST", 1).num("key_kind", 0), field_rec("A", "CODE", "NEST", 2),
                 group("G2", "C", "NEST", 3).num("key_kind", 1), field_rec("B", "C1", "NEST", 4).num("occurs", 2),
                 field_rec("C", "CODE", "NEST", 5), field_rec("D", "C1", "NEST", 6),
                 field_rec("X", "CODE", "NEST", 7), group("G3", "Y", "NEST", 8),
                 field_rec("W", "C1", "NEST", 9), redefinition(5, "S", "X", "NEST", 10),
                 field_rec("Y", "C1", "NEST", 11)});
  compile("NEST");
  EXPECT_TRUE(message_numbers().empty()) << message_numbers().front();
  ASSERT_TRUE(file_record("NEST"));
  // A group's length and slot count sum its members with their occurrences: G1 has 4 + 2 + 4 + 1 =
  // 11 bytes in 1 + 2 + 1 + 1 = 5 slots. G3 counts the synonym in as well, 1 + 4 + 1 = 6 bytes in
  // 3 slots, and is the one group here with data type 2.
  const struct {
    const char* name;
    uint16_t offset, length, fld_no;
    uint8_t type;
  } want[] = {{"G1", 0, 11, 5, 1}, {"G2", 4, 6, 3, 1}, {"A", 0, 4, 1, 1}, {"B", 4, 1, 2, 1}, {"C", 6, 4, 4, 1},
              {"D", 10, 1, 5, 1}, {"G3", 15, 6, 3, 2}, {"S", 11, 4, 6, 1}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.name);
    const auto e = element(w.name);
    ASSERT_TRUE(e);
    EXPECT_EQ(at(*e, E("offset")), w.offset);
    EXPECT_EQ(at(*e, E("length")), w.length);
    EXPECT_EQ(at(*e, E("fld_no")), w.fld_no) << "a group's field number is its slot count";
    EXPECT_EQ(at(*e, E("data_type")), w.type);
  }
  const auto file = *file_record("NEST");
  // Only real fields add to the record: 11 bytes under G1, 4 for X and 1 each for W and Y. The
  // synonym S adds none, nor do the groups.
  EXPECT_EQ(at(file, R("rec_len")), 17u);
  EXPECT_EQ(at(file, R("key_count")), 2u);
  // A key on a group has one segment for each slot of the group, 5 for G1 and 3 for G2, while the
  // key's element is the number of the group itself, 1 and 3, not that of its first member.
  EXPECT_EQ(at(file, R("key_segs").at(0)), 5u);
  EXPECT_EQ(at(file, R("key_lengths").at(0)), 11u);
  EXPECT_EQ(at(file, R("key_elements").at(0)), 1u);
  EXPECT_EQ(at(file, R("key_segs").at(1)), 3u);
  EXPECT_EQ(at(file, R("key_lengths").at(1)), 6u);
  EXPECT_EQ(at(file, R("key_elements").at(1)), 3u);
}

// ---- a file with a field of every data type ----

class EveryTypeTest : public FileCompileTest {
 protected:
  void SetUp() override {
    FileCompileTest::SetUp();
    // The second argument is the domain's class (1 number, 2 date, 3 logic, 4 text) and the third
    // its storage within that class. Where the mask is empty, the length is set explicitly.
    put(fd_domain, {domain_rec("BIN", 1, 1, "9999-"), domain_rec("PACKED", 1, 2, "99999.99-"),
                    domain_rec("SCALED", 1, 3), domain_rec("D TEXT", 2, 3, "77/66/55"),
                    domain_rec("D JTEXT", 2, 3, "77005"), domain_rec("D BIN", 2, 1, "8877/66/55 44:33"),
                    domain_rec("D JBIN", 2, 1, "77005"), domain_rec("D PACKED", 2, 2, "887766"),
                    domain_rec("D JPACKED", 2, 2, "77005"), domain_rec("FLAG", 3, 0),
                    domain_rec("COLOUR", 4, 2, "XXXXXX").num("alpha_subkind", 0),
                    domain_rec("RIGHT", 4, 1, "").num("length", 10).num("justification", 2).text("pad_char", "0"),
                    domain_rec("SQUEEZE", 4, 1, "").num("length", 12).text("blank_handling", "1")});
    // A token field stores the number and not the word: GREEN appears in the image as 02. BLUE is
    // left out on purpose, so that T NOCOLOUR has an initial value with no token.
    put(fd_token, {token_rec("COLOUR", 1, "RED"), token_rec("COLOUR", 2, "GREEN")});
    put(fd_record, {record_rec("TYPES")});
    // Dates are given as sixteen digits, year first and time last, whatever the mask shows:
    // 2024031513450000 is 15 March 2024, 13:45. Fields without an initial value show that the null
    // value takes its place in the initial image.
    put(fd_field, {field_rec("KEY", "CODE", "TYPES", 1).num("key_kind", 0).text("initial_value", "AB"),
                   field_rec("T BIN", "BIN", "TYPES", 2).text("initial_value", "-5").num("key_kind", 1),
                   field_rec("T PACKED", "PACKED", "TYPES", 3).text("initial_value", "12.5").num("occurs", 2),
                   field_rec("T SCALED", "SCALED", "TYPES", 4).text("initial_value", "-1.25"),
                   field_rec("T D TEXT", "D TEXT", "TYPES", 5).text("initial_value", "2024031500000000"),
                   field_rec("T D JTEXT", "D JTEXT", "TYPES", 6).text("initial_value", "2024031500000000"),
                   field_rec("T D BIN", "D BIN", "TYPES", 7).text("initial_value", "2024031513450000").num("key_kind", 1),
                   field_rec("T D JBIN", "D JBIN", "TYPES", 8),
                   field_rec("T D PACKED", "D PACKED", "TYPES", 9).text("initial_value", "2024031500000000"),
                   field_rec("T D JPACKED", "D JPACKED", "TYPES", 10),
                   field_rec("T FLAG", "FLAG", "TYPES", 11).text("initial_value", "Y"),
                   field_rec("T BADFLAG", "FLAG", "TYPES", 12).text("initial_value", "X"),
                   field_rec("T COLOUR", "COLOUR", "TYPES", 13).text("initial_value", "GREEN"),
                   field_rec("T NOCOLOUR", "COLOUR", "TYPES", 14).text("initial_value", "BLUE"),
                   field_rec("T RIGHT", "RIGHT", "TYPES", 15).text("initial_value", "12"),
                   field_rec("T LONG", "RIGHT", "TYPES", 16).text("initial_value", "ABCDEFGHIJKLMN"),
                   field_rec("T SQUEEZE", "SQUEEZE", "TYPES", 17).text("initial_value", "  ONE    TWO  ")});
  }
};

TEST_F(EveryTypeTest, ImagesAndKeyArraysMatchTheirGoldens) {
  // With this variable set the compile also writes the SUMMARY read below. It is cleared directly
  // after the compile, before any ASSERT could leave the test early and pass the setting on to
  // later tests.
  setenv("DD_SUMMARY_FILE", "1", 1);
  compile("TYPES");
  unsetenv("DD_SUMMARY_FILE");
  // Only the logic value X is reported. The unknown token BLUE and the text too long for T LONG
  // are stored without a message.
  EXPECT_EQ(message_numbers(), (std::vector<uint32_t>{100380})) << "the flag X";
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
  const auto file = file_record("TYPES");
  ASSERT_TRUE(file);
  std::string keys;
  // Key 0 is the primary key and is included in key_count. Each key prints as
  // segments/length/element, so "2/8/7" is the date and time key: two 4-byte slots on element 7.
  for (uint32_t k = 0; k < at(*file, R("key_count")); ++k)
    keys += std::to_string(at(*file, R("key_segs").at(k))) + "/" + std::to_string(at(*file, R("key_lengths").at(k))) +
            "/" + std::to_string(at(*file, R("key_elements").at(k))) + " ";
  // Slot counts, lengths and element numbers: the primary key, the binary
  // key, the 8-byte date key of two slots.
  EXPECT_EQ(keys, "1/4/1 1/2/2 2/8/7 ");
  // Both images are 93 bytes long, the sum of the field lengths with T PACKED counted twice. The
  // time in T D BIN can be checked by hand: 13:45 is 49,500 seconds or 4,950,000 hundredths,
  // 0x004B87F0, stored low byte first as F0874B00.
  const std::string initial = image("TYPES", 1), null = image("TYPES", 2);
  // Field by field: the key "AB", binary -5, two packed 12.50, type 12
  // -1.25, "24/ 3/15", "24075", binary date and time, a binary day of the
  // year without an initial value (its null), packed 2024-03, a packed day
  // of the year (its null), logic "1", a logic left blank (X is no logic
  // value), the token number of GREEN, all ones for BLUE (no such token),
  // "12" right-justified on "0", a text longer than its element cut from
  // the left, blanks squeezed.
  EXPECT_EQ(initial,
            "41422020" "FBFF" "0001250C0001250C" "000000000000125D02" "32342F20332F3135" "3234303735"
            "8C460B00F0874B00" "FFFFFFFF" "0202403C" "000000001D" "31" "20" "02" "FF" "30303030303030303132"
            "45464748494A4B4C4D4E" "4F4E452054574F2020202020");
  // The null depends on the type: blanks for text, text dates and logic, zero for numbers, all
  // ones for tokens. Dates kept as numbers use -1, which is FFFFFFFF in binary and a final 1D in
  // packed form, because zero would not stand out as missing.
  EXPECT_EQ(null,
            "20202020" "0000" "0000000C0000000C" "000000000000000C00" "2020202020202020" "2020202020"
            "FFFFFFFFFFFFFFFF" "FFFFFFFF" "0000001D" "000000001D" "20" "20" "FF" "FF" "20202020202020202020"
            "20202020202020202020" "202020202020202020202020");
  // If the compile wrote no SUMMARY, the stream stays empty and the comparison below fails, so
  // opening it needs no check of its own. The images in it are cut into lines of 80 digits, 40
  // bytes each: 40 + 40 + 13 = 93.
  std::ifstream in(root.path() + "/" + kVer + "/TST/Data/SUMMARY");
  std::stringstream text;
  text << in.rdbuf();
  // The same images in the SUMMARY, binary values big-endian.
  EXPECT_EQ(text.str(),
            "1\n"
            "FILE:  TYPES    1 3 0 93 0 3 17\n"
            "KEY:  KEY                      0 21 1\n"
            "SEGMENT:  KEY                    + 1 0 4 1\n"
            "KEY:  T BIN                    1 17 1\n"
            "SEGMENT:  T BIN                  + 2 4 2 8\n"
            "KEY:  T D BIN                  2 17 2\n"
            "SEGMENT:  T D BIN                + 9 36 4 8\n"
            "SEGMENT:  T D BIN                  10 40 4 8\n"
            "KEY                    1 1 0 4\n"
            "T BIN                  1 5 4 2\n"
            "T PACKED               2 8 6 4\n"
            "T SCALED               1 12 14 9\n"
            "T D TEXT               1 4 23 8\n"
            "T D JTEXT              1 3 31 5\n"
            "T D BIN                1 7 36 8\n"
            "T D JBIN               1 6 44 4\n"
            "T D PACKED             1 10 48 4\n"
            "T D JPACKED            1 9 52 5\n"
            "T FLAG                 1 11 57 1\n"
            "T BADFLAG              1 11 58 1\n"
            "T COLOUR               1 5 59 1\n"
            "T NOCOLOUR             1 5 60 1\n"
            "T RIGHT                1 1 61 10\n"
            "T LONG                 1 1 71 10\n"
            "T SQUEEZE              1 1 81 12\n"
            "41422020FFFB0001250C0001250C000000000000125D0232342F20332F31353234303735000B468C\n"
            "004B87F0FFFFFFFF0202403C000000001D312002FF3030303030303030313245464748494A4B4C4D\n"
            "4E4F4E452054574F2020202020\n"
            "2020202000000000000C0000000C000000000000000C0020202020202020202020202020FFFFFFFF\n"
            "FFFFFFFFFFFFFFFF0000001D000000001D2020FFFF20202020202020202020202020202020202020\n"
            "20202020202020202020202020\n");
  // The golden must also be readable by the project's own parser. Only its acceptance is checked;
  // the blocks are not looked at.
  std::vector<SummaryBlock> blocks;
  SummaryError error;
  EXPECT_TRUE(parse_summary(text.str(), &blocks, &error)) << error.what;
}

// A packed day-of-year date without a century ("77005" stored packed) has
// the five bytes the dictionary gives it; its initial value is laid out in
// them like any date's, not refused as a length its mask does not give.
TEST_F(EveryTypeTest, APackedDayOfYearDateTakesItsInitialValue) {
  // Replaces the seventeen fields of the fixture, so the image is just the 4-byte key and the
  // 5-byte date. The domains from SetUp stay in place.
  replace_all(fd_field, {field_rec("KEY", "CODE", "TYPES", 1).num("key_kind", 0).text("initial_value", "AB"),
                         field_rec("T D JPACKED", "D JPACKED", "TYPES", 2).text("initial_value", "2024031500000000")});
  compile("TYPES");
  EXPECT_EQ(reports.count(), 0u) << reports.texts().front();
  EXPECT_TRUE(message_numbers().empty());
  // 15 March 2024 is day 75: year 24, day 075, positive.
  EXPECT_EQ(image("TYPES", 1), "41422020" "000024075C");
  // The null does not follow the initial value: the key goes back to blanks and the date to packed
  // -1.
  EXPECT_EQ(image("TYPES", 2), "20202020" "000000001D");
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// ---- the structure stamp across compiles ----

class StructureStampTest : public FileCompileTest {
 protected:
  // The environment belongs to the whole process, and the first test below leaves the variable set
  // until its end. Clearing it here also covers a test that stops at a failed ASSERT.
  void TearDown() override {
    unsetenv("DD_SUMMARY_FILE");
    FileCompileTest::TearDown();
  }
  // The cases below pick fields by position: 1 is AMOUNT, 2 is NOTE and 4 is H1. Keep the order,
  // or adapt the indexes with it.
  std::vector<Rec> base() {
    return {field_rec("P", "CODE", "ORDERS", 1).num("key_kind", 0), field_rec("AMOUNT", "AMOUNT", "ORDERS", 2),
            field_rec("NOTE", "C1", "ORDERS", 3), group("G", "H2", "ORDERS", 4), field_rec("H1", "C1", "ORDERS", 5),
            field_rec("H2", "C1", "ORDERS", 6)};
  }
  // Compiles ORDERS with these fields after marking its stored structure
  // stamp (in its FILE and RECORD records, which carry it alike); true when
  // the compile renewed it.
  bool renews(const std::vector<Rec>& fields) {
    // The new fields go in before the compile, while the FILE and RECORD records remain those of
    // the last compile apart from the mark.
    replace_all(fd_field, fields);
    for (auto [build, layout] : {std::pair{&fd_file, &kFile}, std::pair{&fd_record, &kRecord}}) {
      Rec marked(*layout);
      // Starts from the stored record so that nothing but the stamp differs. at(0) relies on
      // ORDERS being the only file in this dictionary and on an earlier successful compile;
      // without a FILE record it throws.
      marked.bytes() = all(build).at(0);
      // One offset serves both records, so FILE and RECORD must keep the stamp at the same place.
      // The mark 5/5 is a recognisable value that is not "none".
      put_stamp(marked.bytes().data(), R("struct_stamp").offset, 5, 5);
      replace_all(build, {marked});
    }
    compile("ORDERS");
    const auto now = *file_record("ORDERS");
    // The stamp is a pair of 32-bit numbers, day and time. A change in either half counts as
    // renewed, so a compile that alters only the time is noticed.
    return get_u32(now.data(), R("struct_stamp").offset) != 5 || get_u32(now.data(), R("struct_stamp").offset + 4) != 5;
  }
};

TEST_F(StructureStampTest, AChangeOfStoredFormRenewsTheStampAndOtherChangesKeepIt) {
  put(fd_domain, {domain_rec("AMOUNT", 1, 1, "9999"), domain_rec("WIDE", 4, 1, "").num("length", 9),
                  domain_rec("PACKED", 1, 2, "9999")});
  put(fd_record, {record_rec("ORDERS")});
  put(fd_field, base());
  // This compile gives renews() the stored records it marks, and the form the first cases are held
  // against.
  compile("ORDERS");
  ASSERT_TRUE(file_record("ORDERS"));
  EXPECT_FALSE(stamp_is_none(file_record("ORDERS")->data(), R("struct_stamp").offset)) << "a first compile stamps";
  setenv("DD_SUMMARY_FILE", "1", 1);  // compile although unchanged

  // Builds a fresh base() each time and changes one field of it, so the edits of one case do not
  // carry over into the fields of the next.
  const auto with = [&](size_t i, const std::function<void(Rec&)>& change) {
    auto fields = base();
    change(fields[i]);
    return fields;
  };
  // The order of the cases matters. Nothing restores the base form between them, so each compile
  // starts from what the case before it left. The cases that keep the stamp come first, while the
  // compiled form is still that of base().
  const struct {
    const char* change;
    std::vector<Rec> fields;
    bool renewed;
  } cases[] = {
      {"nothing", base(), false},
      {"a label", with(1, [](Rec& f) { f.text("label", "HOW MUCH"); }), false},
      {"a heading", with(2, [](Rec& f) { f.text("heading_1", "N"); }), false},
      {"the domain, same form", with(2, [](Rec& f) { f.text("ref_name", "C1"); }), false},
      {"a length", with(2, [](Rec& f) { f.text("ref_name", "WIDE"); }), true},
      {"a data type", with(1, [](Rec& f) { f.text("ref_name", "PACKED"); }), true},
      {"an occurrence count", with(2, [](Rec& f) { f.num("occurs", 2); }), true},
      {"an alternate key", with(2, [](Rec& f) { f.num("key_kind", 1); }), true},
      {"a field added", [&] { auto f = base(); f.push_back(field_rec("MORE", "C1", "ORDERS", 7)); return f; }(), true},
      {"a group member moved", [&] {
         auto f = base();
         f[4].num("elem_no", 8);  // H1 after H2: the group ends before it
         return f;
       }(), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    EXPECT_EQ(renews(c.fields), c.renewed);
    // Without this, a compile refused for a design fault could pass for one that rightly kept the
    // stamp.
    EXPECT_TRUE(message_numbers().empty()) << message_numbers().front();
  }
}

// Here the stamp comes from the file's name and not from the moment of the compile, so the test
// can expect exact numbers, unlike the ORDERS test, which can only see whether the stamp changed.
TEST_F(StructureStampTest, DesignFilesOfTheDesignApplicationHaveFixedStamps) {
  add_appl("0AD");
  put(fd_domain, "0AD", {domain_rec("NAME", 4, 1, "XXXXXXXX")});
  // ELEMENT and TOKEN have fixed stamps. OTHER and MEMORY are the counterparts: both lack one, and
  // they differ in their storage kind.
  put(fd_record, "0AD", {record_rec("ELEMENT"), record_rec("TOKEN"), record_rec("OTHER"), record_rec("MEMORY").num("storage_kind", kMemoryFile)});
  put(fd_field, "0AD", {field_rec("E", "NAME", "ELEMENT", 1).num("key_kind", 0), field_rec("T", "NAME", "TOKEN", 1).num("key_kind", 0),
                        field_rec("O", "NAME", "OTHER", 1).num("key_kind", 0), field_rec("M", "NAME", "MEMORY", 1).num("key_kind", 0)});
  const struct {
    const char* file;
    uint32_t day, time;
  } want[] = {{"ELEMENT", 0, 2}, {"TOKEN", 0, 3}};
  for (const auto& w : want) {
    SCOPED_TRACE(w.file);
    compile(w.file, false, "0AD");
    const auto file = file_record(w.file, "0AD");
    ASSERT_TRUE(file);
    // The first 32 bits hold the day and the next 32 the time. A day of 0 with a time of 2 or 3
    // still differs from no stamp and tells the two files apart.
    EXPECT_EQ(get_u32(file->data(), R("struct_stamp").offset), w.day);
    EXPECT_EQ(get_u32(file->data(), R("struct_stamp").offset + 4), w.time);
  }
  // A file of no fixed stamp keeps the stamp its RECORD record gave it (none
  // here); a memory file is stamped as any other.
  compile("OTHER", false, "0AD");
  EXPECT_TRUE(stamp_is_none(file_record("OTHER", "0AD")->data(), R("struct_stamp").offset));
  compile("MEMORY", false, "0AD");
  EXPECT_FALSE(stamp_is_none(file_record("MEMORY", "0AD")->data(), R("struct_stamp").offset));
  EXPECT_TRUE(message_numbers().empty());
}

}  // namespace
}  // namespace vorn::test
