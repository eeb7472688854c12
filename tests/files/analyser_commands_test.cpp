// The record-file analyser run as the program runs it ("-v=", "-an="):
// verdicts and exit statuses of verify, and the interactive commands'
// texts on sound, damaged, empty and old files.
#include <algorithm>
#include <filesystem>

#include "core/bytes.h"
#include "files/btree/btree.h"
#include "record_file_fixture.h"
#include "support/program_run.h"

namespace vorn::test {
namespace {

class Analyser : public RecordFileTest {
 protected:
  ProgramRun vorn(const std::string& args, const std::string& input = "") {
    return run_program_with_input(VORN_BINARY, args, input, root_.path());
  }
  // A fixed-length file of 20-byte records with three indexes (bytes 0-3,
  // 4-7, 8-11) and records "r01".."rNN"; the third record deleted.
  void make(int records) {
    ASSERT_EQ(open(0, 20), kBrfNoFile);
    for (int i = 0; i < 3; ++i) {
      bt_keydef k = byte_key({{static_cast<uint16_t>(4 * i), 4}});
      ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
    }
    for (int i = 1; i <= records; ++i) {
      char rec[21];
      std::snprintf(rec, sizeof rec, "r%02da%03db%03dc........", i, i, i);
      ASSERT_EQ(add(std::string(rec, 20)), kBrfOk);
    }
    std::string held;
    ASSERT_EQ(hold(2, &held), kBrfOk);
    ASSERT_EQ(brf_delete(access_, bytes(held).data()), kBrfOk);
  }
};

TEST_F(Analyser, VerifyIsSilentOnASoundFileAndFailsWhenAnIndexLostAKey) {
  make(30);
  close();
  ProgramRun r = vorn("-v=t.dat");
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "");

  uint16_t st = 0;
  file_ = brf_open(&st, path_.c_str(), 0, 20);
  access_ = brfaccess(&st, file_, 0);
  ASSERT_EQ(bt_slct_key(access_->index, 1), 0);
  ASSERT_EQ(find(1, bytes("....005b"), nullptr), kBrfOk);
  ASSERT_EQ(in_change([&] {
              return bt_del(access_->index, bytes("r05a005b005c........").data(), uint32_t(access_->last_seek));
            }),
            0);
  close();
  r = vorn("-v=t");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "t failed verification\n");
}

TEST_F(Analyser, VerifyFailsWhenAKeyLeadsToTheWrongRecord) {
  make(3);
  // The first record's key field changes behind the index's back.
  close();
  std::vector<uint8_t> data = read_bytes(dat());
  data[512 + 12] = 'X';
  write_bytes(dat(), data);
  const ProgramRun r = vorn("-v=t");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "t failed verification\n");
  const ProgramRun v = vorn("-an=t", "verify key # 0\n");
  EXPECT_EQ(v.out, "BRF>   Total number of key values:  2\nBRF> ");
  EXPECT_EQ(v.err, "Index points to wrong record at 512\nInvalid key in page 1536, slot 0\n");
}

TEST_F(Analyser, OpeningFailuresAndFilesThatCannotBeAnalysed) {
  write_bytes(root_.path() + "/empty.dat", {});
  std::vector<uint8_t> old(512, 0);
  put_u16(old.data(), 0, 2);
  put_u16(old.data(), 2, 1);
  put_u32(old.data(), 12, 512);
  write_bytes(root_.path() + "/old.dat", old);
  std::vector<uint8_t> newer = old;
  put_u16(newer.data(), 2, 7);
  write_bytes(root_.path() + "/newer.dat", newer);
  struct Case {
    const char* args;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"-an=empty", 0, "empty:  File is empty\n", ""},
      {"-v=empty", 0, "", ""},
      {"-an=old", 1, "old:  Internal file format needs to be upgraded\n", ""},
      {"-v=old", 1, "", "old:  Internal file format needs to be upgraded\n"},
      {"-v=newer", 1, "", "newer:  Invalid internal file format\n"},
      {"-v=absent", 1, "", "absent:  File could not be opened, check file ownerships\n"},
      {"-an=.dat", 1, "", "Error:  Missing file name\n"},
  };
  for (const Case& c : cases) {
    const ProgramRun r = vorn(c.args);
    EXPECT_EQ(r.status, c.status) << c.args;
    EXPECT_EQ(r.out, c.out) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
}

// Damage that verify must find, whether or not an index leads to it. The
// unload meets it in file order: it unloads every record it can read and
// ends with 1, naming the rest; a header it cannot read is refused whole,
// and a flat file already there stays as it was.
TEST_F(Analyser, VerifyAndUnloadFailOnEveryKindOfDamage) {
  using Bytes = std::vector<uint8_t>;
  enum Shape { kFixedKeyed, kVariable, kVariableKeyed };
  struct Case {
    const char* what;
    Shape shape;                  // kFixedKeyed: the 20-byte file of make()
    void (*damage)(Bytes& data);  // on the data file's bytes
    bool unload = false;          // the unload meets the damage in file order
    const char* flat = nullptr;   // what it unloads; null: refused whole
    bool drop_key = false;        // the index file removed
    bool empty_key = false;       // the index file emptied
  };
  // In the variable-length files the records "first", "second", "third" lie
  // at 512, 533 and 555; in the fixed-length one the third is deleted.
  const Case cases[] = {
      {"a trailer that differs from its header", kFixedKeyed, [](Bytes& d) { put_u32(d.data(), 512 + 12 + 20, 21); },
       true, "r02a002b002c........\n"},
      {"a record header naming another seek", kVariable, [](Bytes& d) { put_u32(d.data(), 533 + 4, 600); }, true,
       "first\nthird\n"},
      {"a record length of 0", kVariable, [](Bytes& d) { put_u16(d.data(), 555 + 2, 0); }, true, "first\nsecond\n"},
      {"unknown record flags", kVariable, [](Bytes& d) { d[533] = 0x10; }, true, "first\nthird\n"},
      {"random bytes after the header",
       kVariable,
       [](Bytes& d) {
         uint32_t x = 12345;
         for (size_t i = 512; i < d.size(); ++i) d[i] = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 16);
       },
       true, ""},
      {"a file cut inside its last record", kVariable, [](Bytes& d) { d.resize(d.size() - 3); }, true,
       "first\nsecond\n"},
      {"a header cut short", kVariable, [](Bytes& d) { d.resize(10); }, true, nullptr},
      {"a keyed file without its index file", kFixedKeyed, nullptr, false, nullptr, true},
      {"a keyed file with an empty index file", kFixedKeyed, nullptr, false, nullptr, false, true},
      {"a variable-length file an earlier build marked keyed (flags 6), without its index file",
       kVariableKeyed, [](Bytes& d) { d[0] = 6; }, false, nullptr, true},
  };
  const Bytes previous_flat = bytes("an earlier unload\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(dat());
    std::filesystem::remove(key());
    if (c.shape == kFixedKeyed) {
      make(3);
    } else {
      ASSERT_EQ(open(c.shape == kVariable ? kBrfNoIndexFile : 0, 0), kBrfNoFile);
      if (c.shape == kVariableKeyed) {
        bt_keydef k = byte_key({{0, 2}});
        ASSERT_EQ(brf_add_key(access_, &k, true, false, nullptr, 0), kBrfNewIndex);
      }
      for (const char* text : {"first", "second", "third"}) ASSERT_EQ(add(text), kBrfOk);
    }
    close();
    if (c.damage) {
      Bytes data = read_bytes(dat());
      c.damage(data);
      write_bytes(dat(), data);
    }
    if (c.drop_key) std::filesystem::remove(key());
    if (c.empty_key) write_bytes(key(), {});
    const ProgramRun v = vorn("-v=t");
    EXPECT_EQ(v.status, 1) << v.out << v.err;
    if (!c.unload) continue;
    write_bytes(root_.path() + "/t", previous_flat);
    const ProgramRun e = vorn("-e=t");
    EXPECT_EQ(e.status, 1) << e.out << e.err;
    if (c.flat) {
      const std::string flat = c.flat;
      EXPECT_EQ(e.out, "t - " + std::to_string(std::count(flat.begin(), flat.end(), '\n')) + " records\n");
      EXPECT_EQ(read_bytes(root_.path() + "/t"), bytes(flat));
      EXPECT_NE(e.err.find("\"t\": damaged record at seek "), std::string::npos) << e.err;
    } else {
      EXPECT_EQ(e.out, "");
      EXPECT_EQ(read_bytes(root_.path() + "/t"), previous_flat);
    }
    for (const auto& entry : std::filesystem::directory_iterator(root_.path()))
      EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << "left behind: " << entry.path();
  }
}

// A variable-length file that never had an index verifies without one.
TEST_F(Analyser, AVariableLengthFileWithoutIndexVerifiesAndUnloads) {
  ASSERT_EQ(open(kBrfNoIndexFile, 0), kBrfNoFile);
  for (const char* text : {"first", "second"}) ASSERT_EQ(add(text), kBrfOk);
  close();
  const ProgramRun v = vorn("-v=t");
  EXPECT_EQ(v.status, 0) << v.out << v.err;
  const ProgramRun e = vorn("-e=t");
  EXPECT_EQ(e.status, 0) << e.out << e.err;
  EXPECT_EQ(read_bytes(root_.path() + "/t"), bytes("first\nsecond\n"));
}

TEST_F(Analyser, CommandsInAnyCaseAfterBlanksAndMistypedOnes) {
  make(3);
  close();
  const ProgramRun r = vorn("-an=t", "  dump rec @ 512\nDUMP RECORD\nnext\nquit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            std::string("BRF> Seek (512)\tLen (20)  Age (0)\n") +
            "           72 30 31 61 30 30 31 62 30 30 31 63 2e 2e 2e 2e  |r01a001b001c....|\n" +
            "           2e 2e 2e 2e " + std::string(36, ' ') + " |....            |\n" + "BRF> BRF> BRF> ");
  EXPECT_EQ(r.err.substr(0, 6), "huh?\a\n");
  // NEXT, listed but without action, says so (no internal failure).
  EXPECT_EQ(r.err.substr(6), "NEXT does nothing here; use DUMP REC @ <n> with the next record's seek\n");
}

TEST_F(Analyser, VerifyAllKeysAndCountRecords) {
  make(5);
  close();
  const ProgramRun r = vorn("-an=t", "VERIFY KEY # ALL\nCOUNT REC\nverify key # 3\nverify key # 1\nAGAIN\nexit\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out,
            "BRF> Verifying key #0\nVerifying key #1\nVerifying key #2\n"
            "BRF>   4 active records; 1 deleted records\n"
            "BRF>   Sorry, bad key number - use DUMP HEADER\n"
            "BRF>   Total number of key values:  4\n"
            "BRF>   Total number of key values:  4\n"
            "BRF> ");
  EXPECT_EQ(r.err, "");
}

TEST_F(Analyser, ADeletedRecordAndAFreeRecordBlock) {
  make(3);
  close();
  // Record 2 (deleted) lies at 512 + 2 x 36; the free-record block follows
  // the three records.
  const ProgramRun r = vorn("-an=t", "dump rec @ 584\ndump free\ndump rec @ 620\nquit\n");
  EXPECT_EQ(r.status, 0);
  const std::string& out = r.out;
  EXPECT_NE(out.find("BRF> Seek (584)\tLen (20)  Age (0)\n    *** DELETED **** \n\n"), std::string::npos) << out;
  EXPECT_NE(out.find("This FRB is at 0000000620, next one at 0000000000\n\t ## - Length Seek\n"
                     "\t 00 - 000020 0000000584\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("FREE_BLOCK ( seek = 620, len = 524, next = 0 )\n    (00) len = 20, seek = 00000584\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("    (81) len = 0, seek = 00000000\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace vorn::test
