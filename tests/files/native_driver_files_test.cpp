// The native driver's file slots through its vector: paths, create (also
// under numbered names), open with the format check and index definitions,
// close, scratch, rename, existence, statistics, and the status map.
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/bytes.h"
#include "core/process_request.h"
#include "core/system_records.h"
#include "files/btree/btree_format.h"
#include "files/record_file/record_file.h"
#include "native_driver_fixture.h"

namespace vorn::native_test {
using namespace vorn::test;
namespace {

namespace fs = std::filesystem;
using namespace arb_mode;

bool file_exists(const std::string& p) { return fs::exists(p); }

// A missing file gives an empty vector instead of an error, so callers assert on the size, or
// already know the file exists, before they read fields from the result.
std::vector<uint8_t> bytes_of(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(NativeDriverTest, PathFollowsTheIdentityAndOneEntryServesOnePath) {
  NativeFile& a = file();
  EXPECT_EQ(a.path(), root_.path() + "/DB1/TST/Data/ORDERS");
  NativeFile& b = file();
  EXPECT_EQ(a.physical.driver_file_id, b.physical.driver_file_id);
  // The front keeps one physical block per entry: the second goes unbound.
  b.physical.driver_file_id = b.logical.driver_file_id = nullptr;
  // Only the name differs from the spec of a, which is enough for another path and so another
  // entry. The comparison works because a still holds its own entry.
  NativeSpec other = two_key_spec();
  other.name = "ITEMS";
  EXPECT_NE(file(other).physical.driver_file_id, a.physical.driver_file_id);
}

TEST_F(NativeDriverTest, CreateMakesDirectoriesAndBothFilesThenReportsThatTheyExist) {
  NativeFile& f = file();
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a)) << a->status;
  EXPECT_EQ(a->status, 0u);
  // The default spec opens the file as part of create, so the stream can start reading without a
  // call to open, and the physical block counts one user.
  EXPECT_EQ(NativeFile::strm(a)->state, kStrmStartPending);
  EXPECT_EQ(f.physical.opened, 1);
  const std::vector<uint8_t> dat = bytes_of(f.path() + ".dat");
  // With no record written yet, the data file is just its 512-byte header; the first record would
  // begin at offset 512.
  ASSERT_EQ(dat.size(), 512u);
  EXPECT_EQ(get_u16(dat.data(), 0), 3);    // fixed length, current header
  EXPECT_EQ(get_u16(dat.data(), 2), 2);    // version
  EXPECT_EQ(get_u32(dat.data(), 4), 100u);
  const std::vector<uint8_t> key = bytes_of(f.path() + ".key");
  ASSERT_GE(key.size(), keyfile::kHeaderBlock);
  EXPECT_EQ(get_u8(key.data(), keyfile::kHdrIndexCount), 2);
  // The duplicate key's index carries the primary key after its own segment.
  const uint8_t* def1 = key.data() + keyfile::index_def_offset(1);
  // Key 1 has one segment of its own, the binary group at offset 8. The second is the primary
  // key's 8 text bytes, which tell records of the same group apart, hence binary first and bytes
  // second.
  EXPECT_EQ(get_u8(def1, keyfile::kDefSegmentCount), 2);
  EXPECT_EQ(get_u8(def1, keyfile::segment_offset(0) + keyfile::kSegType), keyfile::kCmpBinary);
  EXPECT_EQ(get_u8(def1, keyfile::segment_offset(1) + keyfile::kSegType), keyfile::kCmpBytes);
  ASSERT_TRUE(f.close(a));
  EXPECT_EQ(f.physical.opened, 0);

  // Creating over an existing file returns true, and only the status tells it from a fresh create.
  // A caller that needs a new file has to look at both.
  arb* again = f.stream();
  EXPECT_TRUE(f.create(again));
  EXPECT_EQ(again->status, kFmAlreadyCreated);
  EXPECT_TRUE(reports_.all().empty());
}

// With no options set, create makes the files but leaves the stream not opened and the user count
// at 0. The same stream then gets its access from a separate open.
TEST_F(NativeDriverTest, CreateWithoutOpenAfterCreateLeavesTheFileClosed) {
  NativeSpec spec = two_key_spec();
  spec.options = 0;
  NativeFile& f = file(spec);
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a));
  EXPECT_EQ(f.physical.opened, 0);
  EXPECT_EQ(NativeFile::strm(a)->state, kStrmNotOpened);
  EXPECT_TRUE(file_exists(f.path() + ".dat"));
  ASSERT_TRUE(f.open(a));
  EXPECT_EQ(NativeFile::strm(a)->state, kStrmStartPending);
}

// The spec's name is blank, so each create settles on an eight-digit number in the Tmpdata
// directory. The first takes 00000000; the second finds that file present and moves on to
// 00000001. The earlier files must therefore stay on disk while the loop runs.
TEST_F(NativeDriverTest, NumberedNamesCountUpPastFilesThatExist) {
  NativeSpec spec = two_key_spec();
  spec.name = "        ";
  spec.options = kOptionOpenAfterCreate | 0x1;
  spec.first_word = 1;
  std::vector<std::string> made;
  for (int i = 0; i < 3; ++i) {
    NativeFile& f = file(spec);
    arb* a = f.stream();
    ASSERT_TRUE(f.create(a)) << a->status;
    EXPECT_EQ(a->status, 0u);
    // The path is taken after create, by which time the blank name has been replaced by a number.
    made.push_back(f.path());
    EXPECT_TRUE(file_exists(f.path() + ".dat"));
  }
  EXPECT_EQ(made[0], root_.path() + "/TST/Tmpdata/00000000");
  EXPECT_EQ(made[1], root_.path() + "/TST/Tmpdata/00000001");
  EXPECT_EQ(made[2], root_.path() + "/TST/Tmpdata/00000002");
}

// Scratch depends on the state of the file. A missing file counts as success with a not-found
// status, an open one is refused with 200470 and kept, and a closed one loses both its data and
// its index file.
TEST_F(NativeDriverTest, ScratchOfMissingOpenAndClosedFiles) {
  NativeFile& f = file();
  arb* a = f.stream();
  EXPECT_TRUE(f.scratch(a));
  EXPECT_EQ(a->status, kFmFileNotFound);
  EXPECT_FALSE(f.exists(a));
  ASSERT_TRUE(f.create(a));
  EXPECT_TRUE(f.exists(a));
  EXPECT_FALSE(f.scratch(a));
  EXPECT_EQ(a->status, 200470u);
  ASSERT_TRUE(f.close(a));
  EXPECT_TRUE(f.scratch(a));
  EXPECT_EQ(a->status, 0u);
  EXPECT_FALSE(file_exists(f.path() + ".dat"));
  EXPECT_FALSE(file_exists(f.path() + ".key"));
}

TEST_F(NativeDriverTest, CloseModesKeepCloseOrRemoveThePhysicalFile) {
  NativeFile& f = file();
  arb* a = f.stream();
  ASSERT_TRUE(f.create(a));
  ASSERT_TRUE(write(a, record("A1", 1)));
  arb* b = f.stream();  // attached while open: it has its access at once
  EXPECT_EQ(NativeFile::strm(b)->state, kStrmStartPending);

  // A logical close ends only this stream's use: the user count stays at 1, and b can still read
  // the record through the open file.
  ASSERT_TRUE(f.close(a, kCloseLogical));  // keep the physical file open
  EXPECT_EQ(f.physical.opened, 1);
  EXPECT_TRUE(read_key(b, 0, text_key("A1      "), kKeyEqual));

  ASSERT_TRUE(f.close(a));  // the last user: the file closes for every stream
  EXPECT_EQ(f.physical.opened, 0);
  EXPECT_EQ(NativeFile::strm(b)->state, kStrmNotOpened);
  // Stream b did not close anything itself, yet its next read fails with a not-found status
  // because the physical file under it is closed.
  EXPECT_FALSE(read_key(b, 0, text_key("A1      "), kKeyEqual));
  EXPECT_EQ(b->status, kFmFileNotFound);

  ASSERT_TRUE(f.open(a));
  ASSERT_TRUE(f.close(a, kRemoveFile));
  EXPECT_FALSE(file_exists(f.path() + ".dat"));
  EXPECT_FALSE(file_exists(f.path() + ".key"));
}

TEST_F(NativeDriverTest, OpenOfAMissingFileFailsUnlessNotRequiredOrDeferred) {
  NativeSpec spec = two_key_spec();
  spec.options = 0;
  NativeFile& f = file(spec);
  arb* a = f.stream();
  EXPECT_FALSE(f.open(a));
  EXPECT_EQ(a->status, kFmFileNotFound);
  // Either option turns the failure above into success, though nothing is opened and the count
  // stays 0. The driver clears the option during the open, so each pass has to set it again.
  for (uint32_t option : {0x100u, 0x400u}) {
    f.logical.options = option;
    EXPECT_TRUE(f.open(a)) << option;
    EXPECT_EQ(f.physical.opened, 0) << option;
    EXPECT_EQ(f.logical.options, 0u) << option;  // noted and cleared
  }
  EXPECT_TRUE(reports_.all().empty());
}

TEST_F(NativeDriverTest, RenameMovesBothFilesAndCopyPathFillsTheDirectoryRecord) {
  NativeFile& from = file();
  arb* a = from.stream();
  ASSERT_TRUE(from.create(a));
  ASSERT_TRUE(write(a, record("R1", 1)));
  ASSERT_TRUE(from.close(a));
  NativeSpec spec = two_key_spec();
  spec.name = "ORDERS2";
  NativeFile& to = file(spec);
  // The target comes first and the source second. The source was closed beforehand, and the target
  // has a block and path of its own but no files yet.
  ASSERT_TRUE(u_vector.fms_rename(&to.logical, &from.logical, 0));
  EXPECT_FALSE(file_exists(from.path() + ".dat"));
  EXPECT_TRUE(file_exists(to.path() + ".dat"));
  EXPECT_TRUE(file_exists(to.path() + ".key"));
  EXPECT_EQ(keys_in_order(to, 0), (std::vector<std::string>{"R1      "}));

  // The record is filled with 'x' so that the string read below can end in the right place only if
  // the call itself wrote the terminating zero after the path.
  std::vector<uint8_t> directory(kSysdir.size, 'x');
  ASSERT_TRUE(u_vector.fms_copy_path(&to.logical, directory.data()));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(directory.data() + kSysdir.field("path").offset)), to.path());
}

TEST_F(NativeDriverTest, AnOldApplicationDataFileIsNotUpgraded) {
  NativeFile& current = file();  // a file in the current format is met first
  arb* c = current.stream();
  ASSERT_TRUE(current.create(c));
  NativeSpec spec = two_key_spec();
  spec.name = "OLDFILE";
  spec.options = 0;
  NativeFile& f = file(spec);
  write_version_one(f.path());
  arb* a = f.stream();
  EXPECT_FALSE(f.open(a));
  // The same status that the record file's 12 maps to in the status map test. The version word
  // checked next is still 1, so the refused open did not convert the file.
  EXPECT_EQ(a->status, 200510u);
  EXPECT_EQ(get_u16(bytes_of(f.path() + ".dat").data(), 2), 1);
}

// Texts passed to the status window hooks, in order, with "-" standing for a removal. It sits at
// namespace scope because the hooks are lambdas without captures.
std::vector<std::string> windows;

TEST_F(NativeDriverTest, ASystemFileIsUpgradedAndItsIndexesBuiltBehindTheStatusWindow) {
  windows.clear();
  native_status_window.show = [](const char* text) { windows.push_back(text); };
  native_status_window.remove = [] { windows.push_back("-"); };
  // A current-format file has to be met first here too; an old file met before one ends the whole
  // program.
  NativeFile& current = file();
  arb* c = current.stream();
  ASSERT_TRUE(current.create(c));
  EXPECT_TRUE(windows.empty());

  NativeSpec spec = two_key_spec();
  spec.application = "0SA";
  spec.name = "SYSOLD";
  spec.options = 0;
  NativeFile& f = file(spec);
  // This leaves a version 1 data file and an empty index file, so one open has to convert the data
  // and build both indexes. The window is expected once for the two steps, then its removal.
  write_version_one(f.path());
  arb* a = f.stream();
  ASSERT_TRUE(f.open(a)) << a->status;
  EXPECT_EQ(get_u16(bytes_of(f.path() + ".dat").data(), 2), 2);
  auto got = read_key(a, 0, text_key("OLD1    "), kKeyEqual);
  ASSERT_TRUE(got);
  EXPECT_EQ(key_of(*got), "OLD1    ");
  EXPECT_EQ(windows, (std::vector<std::string>{
                         "Performing Some Routine Maintenance (Upgrading File Format) ... Please Wait", "-"}));

  // A data file whose index file went missing gets its indexes again.
  ASSERT_TRUE(f.close(a));
  // Truncation empties the index file but leaves it in place. The data file is already version 2
  // by now, so the next open only rebuilds, and the window shows the rebuilding text instead of
  // the upgrading one.
  std::ofstream(f.path() + ".key", std::ios::binary | std::ios::trunc);
  windows.clear();
  ASSERT_TRUE(f.open(a)) << a->status;
  // The old record's group bytes are all zero, so four zero bytes find it through key 1. This
  // shows that the second index was rebuilt as well as the first.
  EXPECT_TRUE(read_key(a, 1, {0, 0, 0, 0}, 0));
  EXPECT_EQ(windows, (std::vector<std::string>{
                         "Performing Some Routine Maintenance (Rebuilding Data Index) ... Please Wait", "-"}));
  // The hooks are global, so they are emptied to keep later tests from recording into the list.
  native_status_window = {};
}

TEST_F(NativeDriverTest, StatisticsFileHasALinePerFreedFile) {
  const std::string stats = root_.path() + "/stats.txt";
  setenv("VORN_UNIXIO_STATS", stats.c_str(), 1);
  setenv("VORN_UNIXIO_PROCS", "1", 1);
  // SetUp ran the initialisation with both variables unset, so it runs again now that they have
  // values.
  u_init();
  uint8_t request[kInvocReqSize] = {};
  put_text(request, kInvocReq.field("name"), "ORDER ENTRY");
  os_set_cur_proc(request);
  {
    NativeFile& f = file();
    arb* a = f.stream();
    ASSERT_TRUE(f.create(a));
    ASSERT_TRUE(write(a, record("S1", 1)));
    ASSERT_TRUE(write(a, record("S2", 1)));
    ASSERT_TRUE(read_key(a, 0, text_key("S1      "), kKeyEqual | kHold));
    ASSERT_TRUE(rewrite(a, record("S1", 2)));
    ASSERT_TRUE(f.close(a));
    // Destroying the file block frees its driver entry, and that is when the statistics line is
    // written. Closing the file is not enough, so this comes before the statistics file is read.
    files_.clear();
  }
  std::ifstream in(stats);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  char line[200];
  // The 2 in the fifth column counts the two writes. Six columns of eight digits with a space
  // each, a path padded or cut to 80 characters and a newline make 135 characters, which fits the
  // 200-byte line.
  std::snprintf(line, sizeof line, "%08d %08d %08d %08d %08d %08d %-80.80s\n", 0, 1, 0, 0, 2, 1,
                (root_.path() + "/DB1/TST/Data/ORDERS").c_str());
  EXPECT_EQ(text, "Currently executing: ORDER ENTRY                   \n" + std::string(line));
  unsetenv("VORN_UNIXIO_STATS");
  unsetenv("VORN_UNIXIO_PROCS");
}

TEST(NativeDriverIndexDefinition, SegmentsTypesOrdersAndDuplicates) {
  key_seg primary_segs[] = {seg(0, 8)};
  kdb primary;
  kd_init(primary, 0, '+', 0, primary_segs, 1);
  // The expected type is a comparison code picked by data_type, plus 128 when exactly one of the
  // two orders is '-'. A blank order counts as ascending: {8, ' ', '-'} gives 2 + 128 = 130, while
  // two '-' cancel out and give plain 1.
  struct Case {
    uint8_t data_type;
    uint8_t key_order;
    uint8_t seg_order;
    uint8_t expected;
  } cases[] = {
      {1, '+', '+', 1}, {2, '+', ' ', 1}, {4, '+', '+', 3}, {8, '+', '+', 2}, {3, '+', '+', 0},
      {1, '+', '-', 129}, {1, '-', '+', 129}, {1, '-', '-', 1}, {8, ' ', '-', 130},
  };
  for (const Case& c : cases) {
    key_seg s[] = {seg(10, 4, c.data_type, c.seg_order)};
    kdb key;
    kd_init(key, 1, c.key_order, 0, s, 1);
    bt_keydef def;
    ASSERT_EQ(u_bld_bt_key(&def, key, primary), 0) << int(c.data_type);
    ASSERT_EQ(def.segment_count, 1);
    EXPECT_EQ(def.segments[0].type, c.expected) << int(c.data_type) << c.key_order << c.seg_order;
    EXPECT_EQ(def.segments[0].offset, 10);
    EXPECT_EQ(def.segments[0].length, 4);
  }
  // Duplicates: the primary key's segments follow; past 16 segments, 19.
  std::vector<key_seg> many(16, seg(0, 1));
  kdb dup;
  // Only 15 of the 16 segments are passed. With the primary key's single segment that makes
  // exactly 16, the most a definition holds, and the last one is the primary's with length 8.
  kd_init(dup, 2, '+', kKeyDup, many.data(), 15);
  bt_keydef def;
  EXPECT_EQ(u_bld_bt_key(&def, dup, primary), 0);
  EXPECT_EQ(def.segment_count, 16);
  EXPECT_EQ(def.segments[15].length, 8);
  // Now 16 own segments plus the primary's would need 17, so the definition is refused.
  kd_init(dup, 2, '+', kKeyDup, many.data(), 16);
  EXPECT_EQ(u_bld_bt_key(&def, dup, primary), kBrfNoIndex);
}

// Several record file statuses share one file manager status, so the mapping cannot be reversed.
// The unknown 99 falls to 200650, the general value that 6, 11, 17 and 24 also get.
TEST(NativeDriverStatusMap, RecordFileStatusesBecomeFileManagerStatuses) {
  const std::pair<uint16_t, uint32_t> cases[] = {
      {0, 0},       {1, 200190},  {2, 200160},  {3, 200340},  {4, 200380},  {5, 200560},  {6, 200650},
      {11, 200650}, {7, 200390},  {20, 200390}, {8, 200360},  {17, 200650}, {9, 200450},  {16, 200450},
      {10, 200170}, {12, 200510}, {15, 200420}, {18, 200230}, {19, 200230}, {24, 200650}, {99, 200650},
  };
  for (auto [brf, fm] : cases) {
    // A fresh block for each case, so a status left by the case before cannot make the second
    // check pass.
    arb a;
    EXPECT_EQ(u_map_status(&a, brf), fm) << brf;
    EXPECT_EQ(a.status, fm) << brf;
  }
}

}  // namespace
}  // namespace vorn::native_test
