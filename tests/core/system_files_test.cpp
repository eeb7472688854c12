/*
 * Checks the builders that describe the engine's files against a table of expected identities,
 * sizes and keys. A row of the table names a file, a builder brought to one common signature, and
 * the keys in a short notation, which is parsed and compared segment by segment with what the
 * builder wrote. The builders fill arrays owned by the caller, and the description points into
 * them, so those arrays have to outlive it. The later tests cover what the table can't show: what
 * tells two query files apart, key groups filled without a description, and arrays too short for
 * the keys.
 */
#include "core/system_files.h"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_env.h"

namespace vorn {
namespace {

// Keys written the way the file layouts are documented:
//   "0: 1:4/3a 2:7/2a | 1 dup: 3:0/2a"
// key number, "dup" when duplicates are allowed, then segments as
// field:offset/length and a for characters or b for unsigned binary.
struct ExpectedSeg {
  // The type is the numeric code found in key_seg, not the letter of the notation: 1 for a, 8 for
  // b.
  int fld, off, len, type;
};
// Keys keep the order of the notation, since the comparison goes by position as well as by key
// number.
struct ExpectedKey {
  int key_no;
  bool dup;
  std::vector<ExpectedSeg> segs;
};

// Splits at the bars first, then at blanks. "0: 1:4/3a | 1 dup: 3:0/2a" gives key 0 with one
// segment (field 1, offset 4, length 3, type 1) and key 1 with dup set and one segment (field 3,
// offset 0, length 2). An empty notation gives no keys. A malformed one fails an expectation but
// parsing goes on, so the message names the text at fault.
std::vector<ExpectedKey> parse_keys(const std::string& notation) {
  std::vector<ExpectedKey> keys;
  std::stringstream parts(notation);
  std::string part;
  while (std::getline(parts, part, '|')) {
    std::stringstream words(part);
    std::string word;
    ExpectedKey key{};
    words >> word;
    if (word.empty()) continue;
    // stoi stops at the first character that is no digit, so "0:" and a bare "1" both give their
    // number.
    key.key_no = std::stoi(word);
    // A key number without its colon has to be followed by "dup:", which then carries the colon.
    if (word.back() != ':') {
      words >> word;
      EXPECT_EQ(word, "dup:") << notation;
      key.dup = true;
    }
    while (words >> word) {
      ExpectedSeg s{};
      char colon = 0, slash = 0, type = 0;
      std::stringstream seg(word);
      // The separators are read into characters of their own so that the check below can tell a
      // slip in the table from a wrong builder: "2:7/2a" gives 2, ':', 7, '/', 2, 'a'.
      seg >> s.fld >> colon >> s.off >> slash >> s.len >> type;
      EXPECT_TRUE(colon == ':' && slash == '/' && (type == 'a' || type == 'b')) << word;
      s.type = type == 'a' ? 1 : 8;
      key.segs.push_back(s);
    }
    keys.push_back(key);
  }
  return keys;
}

using Build = std::function<bool(fdb&, KeyArray, SegArray)>;

// One row of the table. The strings carry their padding because they are compared over the full
// width of the fields in the description: 3 characters for an application or database, 2 for a
// version, 8 for a name.
struct FileCase {
  const char* file;
  Build build;
  // Identity: owner application, version, name, database, target
  // application and version, first word.
  const char* appl;
  const char* ver;
  const char* name;
  const char* db;
  // Application and version joined, five characters: "TST01" for the design files, three blanks
  // and "00" for the others.
  const char* targ;
  // Zero except for the query files, where it has to be the number that the query adapter passes
  // in.
  uint32_t first_word;
  int kind;  // 1 disk, 2 memory
  int rec_len;
  int var_len;
  int org;
  uint32_t options;
  const char* keys;
};

// Design files are described for application "TST" version "01".
Build design(bool (*f)(fdb&, KeyArray, SegArray, std::string_view, std::string_view)) {
  return [f](fdb& fd, KeyArray kd, SegArray sd) { return f(fd, kd, sd, "TST", "01"); };
}
// The query builders take a number in place of an application and version. The rows expect this
// same 0x1234 back as first_word, which shows that the builder passes it on.
Build query(bool (*f)(fdb&, KeyArray, SegArray, uint32_t)) {
  return [f](fdb& fd, KeyArray kd, SegArray sd) { return f(fd, kd, sd, 0x1234); };
}
// These builders take no arrays, so the two that are handed in stay unused and the row's key
// notation is empty.
Build keyless(bool (*f)(fdb&)) {
  return [f](fdb& fd, KeyArray, SegArray) { return f(fd); };
}

// Built on the first call and kept, so the reference stays valid for the rest of the run. A new
// file needs one row here, with its builder wrapped if its signature isn't the common one.
const std::vector<FileCase>& cases() {
  static const std::vector<FileCase> all = {
      // System files.
      {"APPL", fd_appl, "0SA", "00", "APPL    ", "   ", "   00", 0, 1, 324, 0, 3, 0,
       "0: 1:4/3a 2:7/2a | 1 dup: 3:0/2a 4:2/2a 1:4/3a | 2: 2:7/2a 1:4/3a"},
      {"DATABASE", fd_database, "0SA", "00", "DATABASE", "   ", "   00", 0, 1, 424, 0, 3, 0, "0: 1:0/3a"},
      {"DBXAP", fd_dbxap, "0SA", "00", "DBXAP   ", "   ", "   00", 0, 1, 176, 0, 3, 0, "0: 1:0/3a 2:3/3a"},
      {"DFLTMAP", fd_dfltmap, "0SA", "00", "DFLTMAP ", "   ", "   00", 0, 1, 548, 0, 3, 0,
       "0: 1:0/10a 2:10/3a 3:13/10a 4:23/1a 5:24/2b"},
      {"FORM", fd_form, "0SA", "00", "FORM    ", "   ", "   00", 0, 1, 252, 0, 3, 0, "0: 1:0/10a | 1 dup: 2:10/80a"},
      {"KEYMAP", fd_keymap, "0SA", "00", "KEYMAP  ", "   ", "   00", 0, 1, 548, 0, 3, 0,
       "0: 1:0/10a 2:10/3a 3:13/10a 4:23/1a 5:24/2b"},
      {"PRINTER", fd_printer, "0SA", "00", "PRINTER ", "   ", "   00", 0, 1, 328, 0, 3, 0, "0: 1:0/10a | 1: 2:10/80a"},
      {"PROFILE", fd_profile, "0SA", "00", "PROFILE ", "   ", "   00", 0, 1, 1340, 0, 3, 0, "0: 1:0/30a 2:30/3a"},
      {"SYSDFLT", fd_sysdflt, "0SA", "00", "SYSDFLT ", "   ", "   00", 0, 1, 572, 0, 3, 0, "0: 1:0/30a 2:30/2b"},
      {"SYSDIR", fd_sysdir, "0SA", "00", "SYSDIR  ", "   ", "   00", 0, 1, 576, 0, 3, 0,
       "0: 1:0/3a 2:3/3a 3:6/2a 4:8/8a"},
      {"SYSPARM", keyless(fd_sysparm), "0SA", "00", "SYSPARM ", "   ", "   00", 0, 1, 508, 0, 1, 0, ""},
      {"USER", fd_user, "0SA", "00", "USER    ", "   ", "   00", 0, 1, 436, 0, 3, 0, "0: 1:0/3a | 1: 2:3/80a"},
      {"PROTO", fd_proto, "0SA", "00", "PROTO   ", "   ", "   00", 0, 2, 18, 0, 3, 0,
       "0: 1:0/3a 2:3/2a 3:5/8a 4:13/1a"},
      // Design files.
      {"BITMAP", design(fd_bitmap), "0AD", "00", "BITMAP  ", "   ", "TST01", 0, 1, 212, 0, 3, 0, "0: 1:0/4b 2:4/4b"},
      {"CHILD", design(fd_child), "0AD", "00", "CHILD   ", "   ", "TST01", 0, 1, 188, 0, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b 5:36/1b 6:37/1b 7:38/2a 8:40/4b"},
      {"CHR", design(fd_chr), "0AD", "00", "CHR     ", "   ", "TST01", 0, 1, 64, 0, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b 5:36/1b 6:37/3a 7:40/4b 8:44/4b"},
      {"DOMAIN", design(fd_domain), "0AD", "00", "DOMAIN  ", "   ", "TST01", 0, 1, 584, 0, 3, 0,
       "0: 1:0/1a 2:1/22a | 1 dup: 2:1/22a"},
      {"ELEMENT", design(fd_element), "0AD", "00", "ELEMENT ", "   ", "TST01", 0, 1, 592, 0, 3, 0,
       "0: 3:5/22a | 1: 2:4/1a 3:5/22a | 2 dup: 9:56/8a 10:64/4b | 3 dup: 1:0/4b | 4: 11:68/4b 12:72/4b"},
      {"FIELD", design(fd_field), "0AD", "00", "FIELD   ", "   ", "TST01", 0, 1, 604, 0, 3, 0,
       "0: 3:5/22a | 1: 2:4/1a 3:5/22a | 2 dup: 1:0/4b | 3 dup: 9:56/8a 10:64/4b | 4 dup: 4:27/1b 5:28/22a"},
      {"FILE", design(fd_file), "0AD", "00", "FILE    ", "   ", "TST01", 0, 1, 304, 0, 3, 0,
       "0: 1:0/8a | 1: 3:100/4b | 2: 5:104/4b"},
      {"FRAME", design(fd_frame), "0AD", "00", "FRAME   ", "   ", "TST01", 0, 1, 976, 0, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b | 1 dup: 1:0/1b 2:1/30a 5:975/1b 4:32/4b"},
      {"INITIAL", design(fd_initial), "0AD", "00", "INITIAL ", "   ", "TST01", 0, 1, 1013, 1, 3, 0,
       "0: 1:0/8a 2:8/1b 3:9/4b"},
      {"ITEM", design(fd_item), "0AD", "00", "ITEM    ", "   ", "TST01", 0, 1, 204, 0, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b 5:36/1b 6:37/3a 7:40/4b 8:44/4b"},
      {"PROCESS", design(fd_process), "0AD", "00", "PROCESS ", "   ", "TST01", 0, 1, 440, 0, 3, 0,
       "0: 1:0/1b 2:1/30a"},
      {"RECORD", design(fd_record), "0AD", "00", "RECORD  ", "   ", "TST01", 0, 1, 212, 0, 3, 0, "0: 1:0/8a"},
      {"ROW", design(fd_row), "0AD", "00", "ROW     ", "   ", "TST01", 0, 1, 296, 1, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b 5:36/1b 6:37/3a 7:40/4b"},
      {"SELECT", design(fd_select), "0AD", "00", "SELECT  ", "   ", "TST01", 0, 1, 144, 0, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b 5:36/1b 6:37/1b 7:38/2a 8:40/4b 9:44/4b"},
      {"STMT", design(fd_stmt), "0AD", "00", "STMT    ", "   ", "TST01", 0, 1, 152, 0, 3, 0,
       "0: 1:0/1b 2:1/30a 3:31/1b 4:32/4b 5:36/1b 6:37/1b 7:38/2a 8:40/4b 9:44/1b 10:45/3a 11:48/4b"},
      {"TOKEN", design(fd_token), "0AD", "00", "TOKEN   ", "   ", "TST01", 0, 1, 60, 0, 3, 0,
       "0: 1:0/1b 2:1/22a 3:23/1a 4:24/4b | 1: 1:0/1b 2:1/22a 5:28/30a"},
      // Log, query and work files.
      {"ERROR", keyless(fd_error), "0LA", "00", "ERROR   ", "   ", "   00", 0, 2, 1265, 0, 1, 0, ""},
      {"QPARM", query(fd_qparm), "0LA", "00", "QPARM   ", "   ", "   00", 0x1234, 2, 1644, 0, 3, 0,
       "0: 1:0/3a 2:3/30a"},
      {"QSLCT", query(fd_qslct), "0LA", "00", "QSLCT   ", "   ", "   00", 0x1234, 2, 112, 0, 3, 0x1,
       "0: 1:0/3a 2:3/30a 3:33/1b 4:34/2a 5:36/4b"},
      {"QSORT", query(fd_qsort), "0LA", "00", "QSORT   ", "   ", "   00", 0x1234, 2, 92, 0, 3, 0,
       "0: 1:0/3a 2:3/30a 3:33/3a 4:36/4b"},
      {"QTAG", query(fd_qtag), "0LA", "00", "QTAG    ", "   ", "   00", 0x1234, 2, 1064, 1, 3, 0,
       "0: 1:0/3a 2:3/30a 3:33/3a 4:36/4b"},
      {"IFNS", fd_ifns, " II", "00", "        ", "  I", "   00", 0, 2, 32, 0, 3, 0, "0: 1:0/22a"},
      {"work2024", keyless(fd_work2024), " IN", "00", "        ", " IN", "   00", 0, 2, 2024, 0, 2, 0, ""},
      {"work12", keyless(fd_work12), " DB", "00", "        ", " TC", "   00", 0, 2, 12, 0, 2, 0, ""},
      {"LFN", fm_def_lfn, " FM", "00", "        ", " LF", "   00", 0, 2, 40, 0, 3, 0,
       "0: 2:4/4b 3:8/3a 4:11/2a 5:13/8a 6:21/3a 7:24/3a 8:27/2a 9:29/1b | 1 dup: 1:0/4b"},
      {"PFB", fm_def_pfb, " FM", "00", "        ", " PF", "   00", 0, 2, 116, 0, 3, 0, "0: 1:0/2b 2:4/4b"},
      {"cache", fm_def_cache, " FM", "00", "        ", " ST", "   00", 0, 2, 24, 0, 3, 0,
       "0: 1:0/3a 2:3/2a 3:5/8a"},
  };
  return all;
}

TEST(SystemFiles, EveryBuilderMatchesItsTable) {
  for (const FileCase& c : cases()) {
    SCOPED_TRACE(c.file);
    // New zeroed arrays for each row, so that a segment left by the previous file can't pass for
    // one of this file.
    std::array<kdb, kMaxSysKeys> kd{};
    std::array<key_seg, kMaxSysSegs> sd{};
    fdb fd;
    fd.status = 99;  // leftovers of an earlier use must go
    // A refusal ends the whole test here, not just this row, as the checks below would read a
    // description that was never completed.
    ASSERT_TRUE(c.build(fd, kd, sd));

    EXPECT_EQ(std::string(fd.appl, 3), c.appl);
    EXPECT_EQ(std::string(fd.ver, 2), c.ver);
    EXPECT_EQ(std::string(fd.name, 8), c.name);
    EXPECT_EQ(std::string(fd.db, 3), c.db);
    EXPECT_EQ(std::string(fd.targ_appl, 3) + std::string(fd.targ_ver, 2), c.targ);
    EXPECT_EQ(fd.first_word, c.first_word);
    // The directory kind, access and share have no column in the table because they are the same
    // for each file in it.
    EXPECT_EQ(fd.dir_kind, kDirData);
    EXPECT_EQ(fd.kind, c.kind);
    EXPECT_EQ(fd.rec_len, c.rec_len);
    EXPECT_EQ(fd.var_len, c.var_len);
    EXPECT_EQ(fd.org, c.org);
    EXPECT_EQ(fd.options, c.options);
    EXPECT_EQ(fd.status, 0u);
    EXPECT_EQ(fd.access, 15);
    EXPECT_EQ(fd.share, 15);

    const std::vector<ExpectedKey> keys = parse_keys(c.keys);
    // This has to stop the test when it fails: the loop below uses one index for both lists and
    // would run past the shorter one.
    ASSERT_EQ(fd.key_count, keys.size());
    // Without keys the pointer has to be null, not the address of the unused array.
    if (keys.empty()) {
      EXPECT_EQ(fd.keys, nullptr);
      continue;
    }
    // The description borrows the caller's array and makes no copy of the keys.
    ASSERT_EQ(fd.keys, kd.data());
    // Where the next key's segments have to begin. For APPL, with 2, 3 and 2 segments, the keys
    // start at entries 0, 2 and 5 of the array.
    const key_seg* next = sd.data();
    for (size_t k = 0; k < keys.size(); ++k) {
      SCOPED_TRACE("key " + std::to_string(k));
      const kdb& key = fd.keys[k];
      EXPECT_EQ(key.key_no, keys[k].key_no);
      EXPECT_EQ(key.order, '+');
      // The builders leave the key length at zero, even where the segments would add up to one.
      EXPECT_EQ(key.key_len, 0);
      EXPECT_EQ(key.flags, keys[k].dup ? kKeyDup : 0);
      ASSERT_EQ(key.seg_count, keys[k].segs.size());
      // The segments of the keys follow each other in the segment array.
      EXPECT_EQ(key.segs, next);
      for (size_t s = 0; s < keys[k].segs.size(); ++s) {
        const key_seg& seg = key.segs[s];
        const ExpectedSeg& e = keys[k].segs[s];
        EXPECT_EQ(seg.fld_no, e.fld) << "segment " << s;
        EXPECT_EQ(seg.offset, e.off) << "segment " << s;
        EXPECT_EQ(seg.length, e.len) << "segment " << s;
        EXPECT_EQ(seg.type, e.type) << "segment " << s;
        EXPECT_EQ(seg.order, '+') << "segment " << s;
      }
      next += key.seg_count;
    }
  }
}

// Both descriptions come from the same builder and differ in the number passed in. Once that
// number is made equal the identities match, although the key arrays are still different ones, so
// neither the arrays nor their addresses are part of the identity.
TEST(SystemFiles, QueryFilesOfTwoOwnersAreTwoFiles) {
  // Exactly what QPARM needs: one key of two segments.
  std::array<kdb, 1> kd1{}, kd2{};
  std::array<key_seg, 2> sd1{}, sd2{};
  fdb a, b;
  ASSERT_TRUE(fd_qparm(a, kd1, sd1, 1));
  ASSERT_TRUE(fd_qparm(b, kd2, sd2, 2));
  std::array<uint8_t, kFdbIdentitySize> ia{}, ib{};
  fd_identity(a, ia);
  fd_identity(b, ib);
  EXPECT_NE(ia, ib);
  b.first_word = 1;
  // The identity is a copy of bytes, so it has to be taken again after the change to the
  // description.
  fd_identity(b, ib);
  EXPECT_EQ(ia, ib);
}

TEST(SystemFiles, KeyGroupsFillWithoutADescription) {
  // The statement key in two halves: the second half alone writes only the
  // last six segments it is given.
  std::array<key_seg, 6> tail{};
  // STMT has eleven segments in its one key. The six written here are fields 6 to 11, from offset
  // 37 up to the four bytes at 48, and they start at entry 0 of the array given, not at entry 5.
  ASSERT_TRUE(fd_stmt_keys2(tail));
  EXPECT_EQ(tail[0].offset, 37);
  EXPECT_EQ(tail[5].offset, 48);
  EXPECT_EQ(tail[5].length, 4);

  // Key 4 of ELEMENT alone, as a work file of elements uses it.
  std::array<kdb, 1> kd{};
  std::array<key_seg, 2> sd{};
  ASSERT_TRUE(fd_element_keys2(kd, sd));
  // The key keeps its number 4 although it stands first in the array, so number and position are
  // not the same thing here.
  EXPECT_EQ(kd[0].key_no, 4);
  EXPECT_EQ(kd[0].seg_count, 2);
  EXPECT_EQ(sd[1].offset, 72);
}

TEST(SystemFiles, ShortArraysAreRefusedWithoutWritingPastThem) {
  test::fresh_engine();
  test::CapturedReports reports;
  // One entry more than handed over, to see that nothing lands there.
  std::array<kdb, 3> kd{};
  std::array<key_seg, 7> sd{};
  kd[2].key_no = 42;
  sd[6].offset = 4242;
  fdb fd;
  // APPL needs three keys and gets room for two. Its seven segments would fit, so the key array
  // alone is the reason for the refusal.
  EXPECT_FALSE(fd_appl(fd, KeyArray(kd).first(2), SegArray(sd)));
  // The reverse case: one key fits, but six segments are too few for the eleven of STMT.
  EXPECT_FALSE(fd_stmt(fd, KeyArray(kd), SegArray(sd).first(6), "TST", "01"));
  // ELEMENT needs five keys and eight segments against the three and seven given. Both marked
  // entries lie inside the arrays this time, so the checks below also show that the refusal left
  // them as they were.
  EXPECT_FALSE(fd_element(fd, KeyArray(kd), SegArray(sd), "TST", "01"));
  EXPECT_EQ(kd[2].key_no, 42);
  EXPECT_EQ(sd[6].offset, 4242);
  // One report for each refusal, so a caller that ignores the result still leaves a trace.
  EXPECT_EQ(reports.count(), 3u);
  EXPECT_EQ(reports.all()[0].module, "FD");
}

}  // namespace
}  // namespace vorn
