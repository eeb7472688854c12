// Whole files through the file manager on the native driver: existence,
// path and identity; saving a file into a stream file and loading it back;
// copying the records of one file into another.
#include <filesystem>

#include "core/bytes.h"
#include "core/control_block.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/front/file_copies.h"
#include "files/native/native_driver.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/record_operations.h"
#include "front_fixture.h"

namespace vorn::test {
namespace {

using Records = std::vector<std::vector<uint8_t>>;
constexpr uint16_t kLongest = 2000;
constexpr uint32_t kOwnFile = fm_option::kSystemOwn | fm_option::kKeepOpen;

std::vector<uint8_t> text(const std::string& t) { return {t.begin(), t.end()}; }

// A variable-length file of application TST without keys (file order).
// (Outside the dictionary: no directory entry, no structure check.)
Description plain_file(const std::string& name, uint8_t kind = kDiskFile) {
  Description d;
  fd_init(d.fd, kind, kLongest, 1, d.keys, 0);
  d.fd.org = kOrgPlain;
  fd_name_db(d.fd, kind == kMemoryFile ? "   " : "DB1", "TST", "00", name, kDirData);
  d.fd.options = fm_option::kSystemOwn;
  return d;
}

std::vector<uint8_t> keyed(uint32_t id, const std::string& t) {
  std::vector<uint8_t> rec = record_of(32, t);
  put_u32(rec.data(), 0, id);
  return rec;
}

class FileCopies : public FrontTest {
 protected:
  void SetUp() override {
    start_on_native_driver();
    seed_dictionary();
  }
  void TearDown() override {
    fm_clr_scope(0);
    FrontTest::TearDown();
    fd_cache_shutdown();
  }
  arb* make(const std::string& name, const Records& records, uint8_t kind = kDiskFile) {
    return make_file(plain_file(name, kind), records, kOwnFile);
  }
  std::string path_of(const std::string& name) const { return root.path() + "/DB1/TST/Data/" + name + ".dat"; }
  // Loads the stream (read from its start) into a new file of that name.
  bool load(arb* stream, Description& into) {
    stream->key_number = 0;
    stream->mode = arb_mode::kFirst;
    EXPECT_TRUE(fm_start(stream));
    return fm_load_file(into.fd, stream, ctl.sys_level);
  }
};

// The records the stream must hold for these source records.
Records stream_of(const Records& source) {
  Records out;
  for (const auto& r : source) {
    if (r.size() == 1) out.push_back({kStreamEscape});
    out.push_back(r);
  }
  out.push_back({kStreamEnd});
  return out;
}

TEST_F(FileCopies, ANativeFileSavedAndLoadedAgainHasTheSameRecords) {
  const Records cases[] = {
      {{kStreamEnd}, text("ab"), {kStreamEscape}, std::vector<uint8_t>(kLongest, 'z'), text("x"), text("last")},
      {},  // an empty file
  };
  int round = 0;
  for (const Records& records : cases) {
    SCOPED_TRACE(records.size());
    const std::string n = std::to_string(round++);
    arb* source = make("SRC" + n, records);
    arb* stream = make("STREAM" + n, {});
    fm_save_file(stream, source);
    EXPECT_EQ(stream->status, 0u);
    EXPECT_EQ(read_all(stream, kLongest), stream_of(records));

    Description copy = plain_file("COPY" + n);
    ASSERT_TRUE(load(stream, copy)) << copy.fd.status;
    EXPECT_EQ(read_all(copy.fd.arb, kLongest), records);
  }
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(FileCopies, AMemoryFileSavedAndLoadedAgainHasTheSameRecords) {
  const Records cases[] = {
      {text("a"), text("bb"), std::vector<uint8_t>(kLongest, 'q')},
      {},  // an empty file
  };
  int round = 0;
  for (const Records& records : cases) {
    SCOPED_TRACE(records.size());
    const std::string n = std::to_string(round++);
    arb* source = make("MSRC" + n, records, kMemoryFile);
    arb* stream = make("MSTREAM" + n, {});
    fm_save_file(stream, source);
    EXPECT_EQ(stream->status, 0u);
    Description copy = plain_file("MCOPY" + n, kMemoryFile);
    ASSERT_TRUE(load(stream, copy)) << copy.fd.status;
    EXPECT_EQ(read_all(copy.fd.arb, kLongest), records);
  }
}

// A stream that does not hold the whole file is refused, and nothing of it
// stays behind; an existing file is never loaded into.
TEST_F(FileCopies, AStreamCutShortOrMiscountedIsRefusedWithNothingLeft) {
  arb* cut = make("CUT", {text("one"), {kStreamEscape}, text("x")});  // no end record
  Description target = plain_file("TARGET");
  EXPECT_FALSE(load(cut, target));
  EXPECT_EQ(target.fd.status, kFmNotFound);
  EXPECT_FALSE(std::filesystem::exists(path_of("TARGET")));

  // A memory file's stream counts its records: one fewer is refused.
  arb* memory = make("MEM", {text("a"), text("b"), text("c")}, kMemoryFile);
  arb* saved = make("SAVED", {});
  fm_save_file(saved, memory);
  Records stored = read_all(saved, kLongest);
  ASSERT_GE(stored.size(), 2u);
  stored.pop_back();
  arb* short_stream = make("SHORT", stored);
  Description mtarget = plain_file("MTARGET", kMemoryFile);
  EXPECT_FALSE(load(short_stream, mtarget));
  EXPECT_EQ(mtarget.fd.status, kFmNotFound);
  EXPECT_EQ(mtarget.fd.arb, nullptr);

  // A whole stream into a file that is there already: refused, untouched.
  arb* whole = make("WHOLE", stream_of({text("new")}));
  arb* existing = make("EXISTING", {text("kept")});
  ASSERT_TRUE(fm_close(existing, 0));
  Description again = plain_file("EXISTING");
  EXPECT_FALSE(load(whole, again));
  EXPECT_EQ(again.fd.status, kFmAlreadyCreated);
  Description reopened = plain_file("EXISTING");
  ASSERT_TRUE(fm_open(reopened.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15));
  EXPECT_EQ(read_all(reopened.fd.arb, kLongest), Records{text("kept")});
}

// Both native files belong to the dictionary: the copy opens and creates
// them as any application file.
TEST_F(FileCopies, RecordsAreCopiedBetweenNativeAndMemoryFiles) {
  add_dictionary_file("ORDERS", {0x20240101, 0x123456});
  add_dictionary_file("BACK", {0x20240101, 0x123456});
  const Records records = {keyed(1, "    first"), keyed(2, "    second"), keyed(3, std::string(28, 'm'))};
  arb* native = make_file(data_file("ORDERS"), records, fm_option::kKeepOpen);
  ASSERT_NE(native, nullptr);
  ASSERT_TRUE(fm_close(native, 0));

  Description from_native = data_file("ORDERS");
  Description into_memory = memory_file("INMEM");
  ASSERT_TRUE(fm_copy_records(into_memory.fd, from_native.fd)) << from_native.fd.status;
  Description memory = memory_file("INMEM");
  ASSERT_TRUE(fm_open(memory.fd, ctl.sys_level, 0, 15, 15)) << memory.fd.status;
  EXPECT_EQ(read_all(memory.fd.arb, 32), records);

  Description from_memory = memory_file("INMEM");
  Description into_native = data_file("BACK");
  ASSERT_TRUE(fm_copy_records(into_native.fd, from_memory.fd)) << from_memory.fd.status << " " << into_native.fd.status;
  Description back = data_file("BACK");
  ASSERT_TRUE(fm_open(back.fd, ctl.sys_level, 0, 15, 15)) << back.fd.status;
  EXPECT_EQ(read_all(back.fd.arb, 32), records);
  EXPECT_TRUE(std::filesystem::exists(path_of("BACK")));
}

// A record the target refuses (a second equal key) does not stop the copy,
// but the copy is not whole: it says so.
TEST_F(FileCopies, ACopyMissingARecordIsNotReportedAsDone) {
  make("DOUBLES", {keyed(1, "    a"), keyed(1, "    b"), keyed(2, "    c")}, kMemoryFile);
  Description from = plain_file("DOUBLES", kMemoryFile);
  Description into = memory_file("UNIQUE");
  EXPECT_FALSE(fm_copy_records(into.fd, from.fd));
  EXPECT_EQ(into.fd.status, kFmDuplicateKey);
  Description copied = memory_file("UNIQUE");
  ASSERT_TRUE(fm_open(copied.fd, ctl.sys_level, 0, 15, 15));
  EXPECT_EQ(read_all(copied.fd.arb, 32).size(), 2u);  // the others were copied
}

TEST_F(FileCopies, ExistencePathAndIdentity) {
  Description absent = plain_file("ABSENT");
  EXPECT_FALSE(fm_locate(absent.fd));
  EXPECT_EQ(absent.fd.status, kFmFileNotFound);

  arb* open = make("THERE", {text("r")});
  Description there = plain_file("THERE");
  EXPECT_TRUE(fm_locate(there.fd));  // open: the driver is not asked
  ASSERT_TRUE(fm_close(open, 0));
  EXPECT_TRUE(fm_locate(there.fd));  // closed: the driver finds it

  Description reopened = plain_file("THERE");
  ASSERT_TRUE(fm_open(reopened.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15));
  txt_desc path{};
  ASSERT_TRUE(fm_get_path(reopened.fd.arb, &path));
  EXPECT_EQ(std::string(path.text, path.len) + ".dat", path_of("THERE"));
  EXPECT_FALSE(fm_get_path(nullptr, &path));
  EXPECT_EQ(path.text, nullptr);

  // Each identity is the caller's own: a second call does not change the first.
  arb* other = make("OTHER", {});
  FileIdentity first{}, second{};
  ASSERT_TRUE(fm_file_info(reopened.fd.arb, &first));
  ASSERT_TRUE(fm_file_info(other, &second));
  EXPECT_EQ(std::string(first.begin() + 4, first.begin() + 17), "TST00THERE   ");
  EXPECT_EQ(std::string(second.begin() + 4, second.begin() + 17), "TST00OTHER   ");
  EXPECT_FALSE(fm_file_info(nullptr, &first));
}

}  // namespace
}  // namespace vorn::test
