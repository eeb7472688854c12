// Runs of the real program as a user runs the file utilities: a flat file
// loaded and unloaded again, a keyed data file verified before and after its
// index was damaged, and a whole analyser session read from a script.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "core/bytes.h"
#include "files/btree/btree_format.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/record_file.h"
#include "support/program_run.h"
#include "support/test_env.h"

namespace vorn {
namespace {

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void spill(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

class UtilityRun : public ::testing::Test {
 protected:
  test::ProgramRun vorn(const std::string& args, const std::string& input = "") {
    return test::run_program_with_input(VORN_BINARY, args, input, root_.path());
  }
  // "stock": fixed records of 24 bytes, indexes on bytes 0-5 and 6-9,
  // items A00001 .. A00006 with the second deleted.
  void make_keyed_file() {
    test::fresh_engine();
    brf_init();
    const std::string path = root_.path() + "/stock";
    uint16_t st = 0;
    brf_file* f = brf_open(&st, path.c_str(), kBrfCreate, 24);
    ASSERT_NE(f, nullptr);
    brf_access* a = brfaccess(&st, f, 0);
    ASSERT_EQ(brf_convert(a), kBrfOk);
    for (auto [offset, length] : {std::pair<uint16_t, uint8_t>{0, 6}, {6, 4}}) {
      bt_keydef k;
      k.segments[k.segment_count++] = {1, length, offset};
      ASSERT_EQ(brf_add_key(a, &k, true, false, nullptr, 0), kBrfNewIndex);
    }
    const char* items[] = {"A00001G050Bolts and nuts", "A00002G020Washers       ", "A00003G010Screws        ",
                           "A00004G060Rivets       ", "A00005G030Nails        ", "A00006G040Pins         "};
    for (const char* item : items) ASSERT_EQ(brf_add(a, reinterpret_cast<const uint8_t*>(item), 24), kBrfOk);
    a->flags |= kBrfLockNext;
    brf_slct_key(a, -1);
    a->cur_recno = 1;
    uint8_t held[24];
    uint32_t length = 0;
    ASSERT_EQ(brf_read(a, held, sizeof held, &length), kBrfOk);
    ASSERT_EQ(brf_delete(a, held), kBrfOk);
    brf_free_access(a);
    EXPECT_TRUE(brf_close(f));
    fd_cache_shutdown();
  }
  test::TempDataRoot root_;
};

TEST_F(UtilityRun, AFlatFileLoadsAndUnloadsToTheSameLines) {
  const std::string lines = "first line\nsecond line\n" + std::string(200, 'x') + "\nlast\n";
  spill(root_.path() + "/notes", lines);
  test::ProgramRun r = vorn("-i=notes");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "notes - 4 records\n");
  std::remove((root_.path() + "/notes").c_str());
  r = vorn("-e=notes.dat");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "notes.dat - 4 records\n");
  EXPECT_EQ(slurp(root_.path() + "/notes"), lines);
  EXPECT_EQ(vorn("-v=notes").status, 0);
}

// A load that fails leaves nothing behind, so that it can be run again
// once its cause is mended ("notes" is a directory: it opens, but reading
// it fails).
TEST_F(UtilityRun, AFailedLoadRemovesTheDataFileItMade) {
  const std::string notes = root_.path() + "/notes";
  ASSERT_TRUE(std::filesystem::create_directory(notes));
  test::ProgramRun r = vorn("-i=notes");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_NE(r.err.find("notes"), std::string::npos) << r.err;
  EXPECT_FALSE(std::filesystem::exists(notes + ".dat"));

  std::filesystem::remove(notes);
  spill(notes, "one\ntwo\n");
  r = vorn("-i=notes");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "notes - 2 records\n");
}

// An unload names every record it does not take. The records of "notes"
// lie at seeks 512 (alpha), 533 (bravo), 554 (charlie) and 577 (delta),
// each a 12-byte header (flags, age, length, seek, number), its data and a
// 4-byte trailer. A record still marked as being added (flags 2: an add
// that never completed, or a damaged flags byte) is named and left out; a
// record that does not hold together is named with its seek, the bytes
// left out and what is wrong, and the unload goes on with the next sound
// record, ending with 1.
TEST_F(UtilityRun, AnUnloadNamesTheRecordsItLeavesOut) {
  struct Case {
    const char* what;
    size_t at;  // the damaged byte
    uint8_t value;
    int status;
    const char* flat;
    const char* message;  // null: none
  } cases[] = {
      {"a deleted record", 533, 1, 0, "alpha\ncharlie\ndelta\n", nullptr},
      {"a record marked as being added", 533, 2, 0, "alpha\ncharlie\ndelta\n",
       "\"notes\": record 1 at seek 533 is still marked as being added; it was left out\n"},
      {"the last record marked as being added", 577, 2, 0, "alpha\nbravo\ncharlie\n",
       "\"notes\": record 3 at seek 577 is still marked as being added; it was left out\n"},
      {"a header naming another seek", 533 + 5, 9, 1, "alpha\ncharlie\ndelta\n",
       "\"notes\": damaged record at seek 533, 21 bytes left out: its header names another seek\n"},
      {"unknown flags", 533, 0x40, 1, "alpha\ncharlie\ndelta\n",
       "\"notes\": damaged record at seek 533, 21 bytes left out: its flags byte holds unknown bits\n"},
      {"a length past the last record", 533 + 3, 1, 1, "alpha\ncharlie\ndelta\n",
       "\"notes\": damaged record at seek 533, 21 bytes left out: its length runs past the last record\n"},
      {"a trailer that is not the length", 533 + 12 + 5, 6, 1, "alpha\ncharlie\ndelta\n",
       "\"notes\": damaged record at seek 533, 21 bytes left out: its data or trailer does not match its header\n"},
      {"the first record's trailer", 512 + 12 + 5, 6, 1, "bravo\ncharlie\ndelta\n",
       "\"notes\": damaged record at seek 512, 21 bytes left out: its data or trailer does not match its header\n"},
      {"the last record's length", 577 + 2, 4, 1, "alpha\nbravo\ncharlie\n",
       "\"notes\": damaged record at seek 577, 21 bytes left out: its data or trailer does not match its header\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string notes = root_.path() + "/notes";
    std::filesystem::remove(notes + ".dat");
    spill(notes, "alpha\nbravo\ncharlie\ndelta\n");
    ASSERT_EQ(vorn("-i=notes").status, 0);
    std::filesystem::remove(notes);
    std::string bytes = slurp(notes + ".dat");
    ASSERT_EQ(bytes.size(), 577u + 16 + 5);
    bytes[c.at] = static_cast<char>(c.value);
    spill(notes + ".dat", bytes);

    const test::ProgramRun r = vorn("-e=notes");
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_EQ(slurp(notes), c.flat);
    EXPECT_EQ(r.out, "notes - 3 records\n");
    if (c.message) {
      EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    } else {
      EXPECT_EQ(r.err, "");
    }
    if (c.status) EXPECT_NE(r.err.find("\"notes\": 1 damaged records were left out\n"), std::string::npos) << r.err;
  }
}

// One damaged record in the middle of 1,000 costs only itself, in a
// fixed-length keyed file and in a variable-length one: verify fails, the
// unload unloads the other 999 and names it, the repair makes the file
// again from the 999 (the damaged bytes kept beside it) and names it, and
// afterwards the file verifies and unloads whole.
TEST_F(UtilityRun, ADamagedRecordOfAThousandCostsOnlyItself) {
  for (const uint32_t record_length : {40u, 0u}) {
    SCOPED_TRACE(record_length ? "fixed-length, keyed" : "variable-length");
    const std::string base = root_.path() + "/many";
    std::string expected;
    std::string lines;
    for (int k = 0; k < 1000; ++k) {
      std::string line = "record " + std::to_string(k) + std::string(size_t(k % 5), '-');
      if (record_length) line.resize(record_length, ' ');
      lines += line + "\n";
      if (k != 500) expected += line + "\n";
    }
    test::fresh_engine();
    brf_init();
    uint16_t st = 0;
    brf_file* f = brf_open(&st, base.c_str(), kBrfCreate | (record_length ? 0 : kBrfNoIndexFile), record_length);
    ASSERT_NE(f, nullptr);
    brf_access* a = brfaccess(&st, f, 0);
    ASSERT_EQ(brf_convert(a), kBrfOk);
    if (record_length) {
      bt_keydef k;
      k.segments[k.segment_count++] = {1, 12, 0};
      ASSERT_EQ(brf_add_key(a, &k, true, false, nullptr, 0), kBrfNewIndex);
    }
    for (size_t at = 0; at < lines.size();) {
      const size_t end = lines.find('\n', at);
      ASSERT_EQ(brf_add(a, reinterpret_cast<const uint8_t*>(lines.data() + at), uint32_t(end - at)), kBrfOk);
      at = end + 1;
    }
    brf_free_access(a);
    ASSERT_TRUE(brf_close(f));
    fd_cache_shutdown();

    // The middle record's trailer loses a bit.
    std::string bytes = slurp(base + ".dat");
    uint32_t middle = 512;
    for (int i = 0; i < 500; ++i) middle += 16 + get_u16(bytes.data(), middle + 2);
    const uint16_t length = get_u16(bytes.data(), middle + 2);
    bytes[middle + 12 + length + 1] ^= 0x10;
    spill(base + ".dat", bytes);
    const std::string named = "damaged record at seek " + std::to_string(middle) + ", " +
                              std::to_string(16 + length) + " bytes left out: its data or trailer does not match its header";

    EXPECT_EQ(vorn("-v=many").status, 1);
    test::ProgramRun r = vorn("-e=many");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "many - 999 records\n");
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    EXPECT_EQ(slurp(base), expected);

    r = vorn("-vr=many");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_NE(r.out.find("many:  999 records saved, 1 damaged records lost (their bytes are in many.dat.damaged)\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.err.find(named), std::string::npos) << r.err;
    EXPECT_EQ(slurp(base + ".dat.damaged"), "seek " + std::to_string(middle) + ", " + std::to_string(16 + length) +
                                                " bytes: its data or trailer does not match its header\n" +
                                                bytes.substr(middle, 16 + length) + "\n");
    r = vorn("-v=many");
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    std::filesystem::remove(base);
    r = vorn("-e=many");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "many - 999 records\n");
    EXPECT_EQ(slurp(base), expected);
    for (const char* ext : {"", ".dat", ".key", ".jnl", ".lck", ".dat.damaged"}) std::filesystem::remove(base + ext);
  }
}

TEST_F(UtilityRun, VerifyPassesASoundFileAndFailsOneWhoseIndexWasDamaged) {
  make_keyed_file();
  test::ProgramRun r = vorn("-v=stock");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");

  // The second index's root page loses its last key.
  const std::string key_path = root_.path() + "/stock.key";
  std::string key = slurp(key_path);
  const uint32_t root = get_u32(key.data(), keyfile::index_def_offset(1) + keyfile::kDefRoot);
  const uint16_t count = get_u16(key.data(), root + keyfile::kPageCount);
  ASSERT_EQ(count, 5);
  put_u16(key.data(), root + keyfile::kPageCount, static_cast<uint16_t>(count - 1));
  spill(key_path, key);
  r = vorn("-v=stock.dat");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "stock failed verification\n");
}

TEST_F(UtilityRun, AScriptedAnalyserSessionPrintsExactlyThis) {
  make_keyed_file();
  const std::string script =
      "DUMP HEADER\n"
      "dump rec @ 512\n"
      "  Dump Rec @ 552\n"
      "count rec\n"
      "again\n"
      "set key # 1\n"
      "dump index @ 3584\n"
      "VERIFY KEY # ALL\n"
      "verify key # 0\n"
      "verify key # 2\n"
      "dump free\n"
      "list everything\n"
      "help\n"
      "quit\n";
  const test::ProgramRun r = vorn("-an=stock", script);
  EXPECT_EQ(r.status, 0);
  // The index file: its header and one root page per index. A page's age
  // counts its writes, which the format leaves to the index layer: it is
  // read from the page itself.
  const std::string key = slurp(root_.path() + "/stock.key");
  const uint32_t second_root = keyfile::kHeaderBlock + keyfile::kPageSize;
  ASSERT_GE(key.size(), second_root + keyfile::kPageSize);
  const std::string key_eof = std::to_string(keyfile::kHeaderBlock + 2 * keyfile::kPageSize);
  const std::string page_age = std::to_string(get_u16(key.data(), second_root + keyfile::kPageAge));
  const std::string expected =
      "BRF> BRF File Header\n"
      "\n"
      "  Version: 2\n"
      "  Flags: 0x3 ( FIXED LENGTH )\n"
      "  Record length: 24\n"
      "  freelist(752)  eofseek(1272)\n"
      "Btree file header\n"
      "  Version: 1  Page size: 2048  Free Page header: 0\n"
      "  Eofseek: " + key_eof + "  Key Count: 2\n"
      "    00) Key #0 root (1536) length (6) segments (1)\n"
      "           0) type (1) poffs (0) len (6)\n"
      "    01) Key #1 root (3584) length (4) segments (1)\n"
      "           0) type (1) poffs (6) len (4)\n"
      "BRF> Seek (512)\tLen (24)  Age (0)\n"
      "           41 30 30 30 30 31 47 30 35 30 42 6f 6c 74 73 20  |A00001G050Bolts |\n"
      "           61 6e 64 20 6e 75 74 73                          |and nuts        |\n"
      "BRF> Seek (552)\tLen (24)  Age (0)\n"
      "    *** DELETED **** \n"
      "\n"
      "           41 30 30 30 30 32 47 30 32 30 57 61 73 68 65 72  |A00002G020Washer|\n"
      "           73 20 20 20 20 20 20 20                          |s               |\n"
      "BRF>   5 active records; 1 deleted records\n"
      "BRF>   5 active records; 1 deleted records\n"
      "BRF> BRF> \n"
      "------- PAGE_HDR(1): 00003584 parent = 00000000 - 5 keys (age " + page_age + ")\n"
      "  000: DOWN(00000000) - DSEEK(00000592)\n"
      "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
      "     0   47 30 31 30                                     G010            \n"
      "  001: DOWN(00000000) - DSEEK(00000672)\n"
      "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
      "     0   47 30 33 30                                     G030            \n"
      "  002: DOWN(00000000) - DSEEK(00000712)\n"
      "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
      "     0   47 30 34 30                                     G040            \n"
      "  003: DOWN(00000000) - DSEEK(00000512)\n"
      "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
      "     0   47 30 35 30                                     G050            \n"
      "  004: DOWN(00000000) - DSEEK(00000632)\n"
      "          0  1  2  3  4  5  6  7  8  9  A  B  C  D  E  F\n"
      "     0   47 30 36 30                                     G060            \n"
      "BRF> Verifying key #0\n"
      "Verifying key #1\n"
      "BRF>   Total number of key values:  5\n"
      "BRF>   Sorry, bad key number - use DUMP HEADER\n"
      "BRF> This FRB is at 0000000752, next one at 0000000000\n"
      "\t ## - Length Seek\n"
      "\t 00 - 000024 0000000552\n"
      "BRF> BRF>     DUMP HEADER  \n"
      "    DUMP KEY <n>\n"
      "    DUMP INDEX @ <n>\n"
      "    DUMP REC # <n>\n"
      "    DUMP REC @ <n>\n"
      "    DUMP FREE  \n"
      "    SET KEY # <n>\n"
      "    VERIFY KEY # <n>\n"
      "    FIND POINTERS  \n"
      "    HELP  \n"
      "    EXIT  \n"
      "    QUIT  \n"
      "    AGAIN  \n"
      "    NEXT  \n"
      "    COUNT REC  \n"
      "BRF> ";
  EXPECT_EQ(r.out, expected);
  EXPECT_EQ(r.err, "huh?\a\n");
}

// A command that needs a number given none is not run: it shows its usage,
// stays out of AGAIN, and leaves the value AGAIN uses as it was (so that no
// made-up 0 dumps the file header as a record). A seek inside the header
// is no record, and NEXT, which is listed but has no action, says so
// instead of reporting an internal failure.
TEST_F(UtilityRun, AnalyserCommandsWithoutTheirNumberShowTheirUsage) {
  make_keyed_file();
  struct Case {
    const char* script;  // before "quit"
    const char* err;
  } cases[] = {
      {"dump rec @\n", "usage: DUMP REC @ <n>\n"},
      {"Dump Index @  \n", "usage: DUMP INDEX @ <n>\n"},
      {"verify key #\n", "usage: VERIFY KEY # <n>\n"},
      {"set key # x\n", "usage: SET KEY # <n>\n"},
      {"dump rec @ 0\n", "no record at 0: the records begin at 512\n"},
      {"next\n", "NEXT does nothing here; use DUMP REC @ <n> with the next record's seek\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    const test::ProgramRun r = vorn("-an=stock", std::string(c.script) + "quit\n");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "BRF> BRF> ");
    EXPECT_EQ(r.err, c.err);
  }
  // AGAIN after a refused command repeats the last command that ran, on
  // its own seek.
  const test::ProgramRun r = vorn("-an=stock", "dump rec @ 512\ndump rec @\nagain\nquit\n");
  const std::string record =
      "Seek (512)\tLen (24)  Age (0)\n"
      "           41 30 30 30 30 31 47 30 35 30 42 6f 6c 74 73 20  |A00001G050Bolts |\n"
      "           61 6e 64 20 6e 75 74 73                          |and nuts        |\n";
  EXPECT_EQ(r.out, "BRF> " + record + "BRF> BRF> " + record + "BRF> ");
  EXPECT_EQ(r.err, "usage: DUMP REC @ <n>\n");
}

// A record still marked as being added (here A00003 at 592, its flags byte
// set to 2) is dumped as the record it is, marked so; the free-record block
// at 752 (flags 2 as well, but its own length) stays a free block.
TEST_F(UtilityRun, TheAnalyserShowsARecordBeingAddedAsARecord) {
  make_keyed_file();
  const std::string dat = root_.path() + "/stock.dat";
  std::string bytes = slurp(dat);
  ASSERT_EQ(bytes[592], '\0');
  bytes[592] = 2;
  spill(dat, bytes);
  const test::ProgramRun r = vorn("-an=stock", "dump rec @ 592\ndump rec @ 752\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "");
  const std::string record =
      "BRF> Seek (592)\tLen (24)  Age (0)\n"
      "    *** BEING ADDED **** \n"
      "\n"
      "           41 30 30 30 30 33 47 30 31 30 53 63 72 65 77 73  |A00003G010Screws|\n"
      "           20 20 20 20 20 20 20 20                          |                |\n"
      "BRF> FREE_BLOCK ( seek = 752, len = ";
  EXPECT_EQ(r.out.substr(0, record.size()), record);
}

// Data files its user may read but not write (0644 of another user, in a
// directory it may not write): the utilities that only read still run on
// them, as an ordinary user. The unload has no room beside the data: it
// says so and why, and writes where VORN_FLAT_DIR says instead.
TEST_F(UtilityRun, VerifyAndUnloadRunAsAUserWhoMayOnlyReadTheFiles) {
  if (geteuid() != 0 || !std::filesystem::exists("/usr/bin/setpriv")) GTEST_SKIP() << "needs root and setpriv";
  make_keyed_file();
  namespace fs = std::filesystem;
  fs::permissions(root_.path(), fs::perms(0755));
  for (const char* name : {"stock.dat", "stock.key", "stock.jnl"})
    if (fs::exists(root_.path() + "/" + name)) fs::permissions(root_.path() + "/" + name, fs::perms(0644));
  const std::string as_nobody = std::string("--reuid=65534 --regid=65534 --clear-groups '") + VORN_BINARY + "' ";
  test::ProgramRun r = test::run_program("/usr/bin/setpriv", as_nobody + "-v=stock", root_.path());
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out + r.err, "");

  r = test::run_program("/usr/bin/setpriv", as_nobody + "-e=stock.dat", root_.path());
  EXPECT_EQ(r.status, 1) << r.out << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "Can't create output file (stock)\nstock: Permission denied; VORN_FLAT_DIR names another directory "
                   "for the flat files\n");
  EXPECT_FALSE(fs::exists(root_.path() + "/stock"));

  const std::string flat_dir = root_.path() + "/flat";
  fs::create_directory(flat_dir);
  fs::permissions(flat_dir, fs::perms(0777));
  setenv("VORN_FLAT_DIR", flat_dir.c_str(), 1);
  r = test::run_program("/usr/bin/setpriv", as_nobody + "-e=" + root_.path() + "/stock.dat", root_.path());
  unsetenv("VORN_FLAT_DIR");
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(r.out, root_.path() + "/stock.dat - 5 records\n");
  EXPECT_EQ(slurp(flat_dir + "/stock").size(), 5u * 25);
  EXPECT_EQ(std::distance(fs::directory_iterator(flat_dir), {}), 1) << "nothing else left there";
}

}  // namespace
}  // namespace vorn
