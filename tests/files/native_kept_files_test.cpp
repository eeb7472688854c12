// Files an open that only reads closes stay open for the next such open of
// the same path: what that open reads is still the file under the name as
// it stands now, and whatever else touches the path lets the kept file go.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>

#include "files/btree/btree.h"
#include "files/btree/btree_format.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/native/kept_files.h"
#include "files/record_file/record_file.h"
#include "native_driver_fixture.h"

namespace vorn::native_test {
using namespace vorn::test;
namespace {

namespace fs = std::filesystem;
constexpr uint8_t kReadOnly = 1;

class KeptFilesTest : public NativeDriverTest {
 protected:
  // A file holding the records keyed keys, closed again.
  NativeFile& made(const std::string& name, std::initializer_list<const char*> keys) {
    NativeSpec spec = two_key_spec();
    spec.name = name;
    NativeFile& f = file(spec);
    arb* a = f.stream();
    EXPECT_TRUE(f.create(a)) << a->status;
    for (const char* key : keys) EXPECT_TRUE(write(a, record(key, 1))) << a->status;
    EXPECT_TRUE(f.close(a));
    f.end_stream(a);
    return f;
  }
  // A file holding a record per key, the groups in the opposite order.
  NativeFile& made_with_groups(const std::string& name) {
    NativeSpec spec = two_key_spec();
    spec.name = name;
    NativeFile& f = file(spec);
    arb* a = f.stream();
    EXPECT_TRUE(f.create(a)) << a->status;
    for (const auto& [key, group] : {std::pair{"A1", 3u}, std::pair{"B2", 2u}, std::pair{"C3", 1u}})
      EXPECT_TRUE(write(a, record(key, group))) << a->status;
    EXPECT_TRUE(f.close(a));
    f.end_stream(a);
    return f;
  }
  // The keys an open that only reads finds in the order of the file key
  // numbered key, the file closed again after.
  std::vector<std::string> read_keys(NativeFile& f, uint8_t key = 0) {
    f.logical.access = kReadOnly;
    arb* a = f.stream();
    EXPECT_TRUE(f.open(a)) << a->status;
    std::vector<std::string> keys;
    if (start(a, key, {}, 0))
      while (auto rec = read_next(a)) keys.push_back(key_of(*rec));
    EXPECT_TRUE(f.close(a));
    f.end_stream(a);
    return keys;
  }
};

// An environment variable set for the test's span (the descriptor cache reads
// its trace settings at its first open after a start).
struct EnvSetting {
  EnvSetting(const char* name, const std::string& value) : name_(name) { setenv(name, value.c_str(), 1); }
  ~EnvSetting() { unsetenv(name_); }
  const char* name_;
};

// The descriptor cache's trace of opens and closes, from the next open on.
std::string traced(const std::string& log) {
  std::ifstream in(log);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST_F(KeptFilesTest, AReadingOpenTakesBackTheFileItsLikeKeptAndSeesChangesMadeMeanwhile) {
  const std::string log = root_.path() + "/fdcache.log";
  const EnvSetting trace_file("VORN_FD_CACHE_LOG", log), trace_opens("VORN_FD_CACHE_CODE", "1");
  NativeFile& f = made("ORDERS", {"A1"});
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"A1      "}));
  ASSERT_EQ(kept_file_count(), 1u);
  const int descriptors = fd_cache_open_count();

  // Another copy writes while the file is kept.
  uint16_t st = kBrfOk;
  brf_file* other = brf_open(&st, f.path().c_str(), 0, 100);
  ASSERT_NE(other, nullptr) << st;
  brf_access* writer = brfaccess(&st, other, 0);
  ASSERT_NE(writer, nullptr);
  std::vector<uint8_t> rec = record("B2", 1);
  ASSERT_EQ(brf_add(writer, rec.data(), static_cast<uint32_t>(rec.size())), kBrfOk);
  brf_free_access(writer);
  ASSERT_TRUE(brf_close(other));

  EXPECT_EQ(fd_cache_open_count(), descriptors);
  const size_t before = traced(log).size();
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"A1      ", "B2      "}));
  const std::string after = traced(log).substr(before);
  EXPECT_EQ(after.find("Trying to open"), std::string::npos) << after;
  EXPECT_EQ(after.find("closing"), std::string::npos) << after;
  EXPECT_EQ(fd_cache_open_count(), descriptors);
  EXPECT_TRUE(reports_.all().empty());
}

TEST_F(KeptFilesTest, AFileReplacedUnderItsNameIsReadFromTheNewFile) {
  NativeFile& f = made("ORDERS", {"OLD"});
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"OLD     "}));
  NativeFile& fresh = made("FRESH", {"NEW"});
  for (const char* ext : {".dat", ".key"}) fs::rename(fresh.path() + ext, f.path() + ext);
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"NEW     "}));
  EXPECT_TRUE(reports_.all().empty());
}

// Short of descriptors, the cache closes idle slots, a kept file's first.
// Another copy may then scratch the file and make it anew, and the new files
// may well get the freed inode numbers back: the kept file must not be taken
// for them (its journal and change page would still be the old ones).
TEST_F(KeptFilesTest, AFileMadeAnewAfterItsDescriptorsWereClosedIsNotTakenForTheKeptOne) {
  NativeFile& fresh = made("FRESH", {"NEW"});
  NativeFile& f = made("ORDERS", {"OLD"});
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"OLD     "}));
  ASSERT_EQ(kept_file_count(), 1u);
  while (free_fd()) {
  }
  for (const char* ext : {".dat", ".key", ".jnl", ".lck"}) fs::remove(f.path() + ext);
  for (const char* ext : {".key", ".dat"}) fs::copy_file(fresh.path() + ext, f.path() + ext);
  // Asked as the driver asks for this file (no flags, 100-byte records).
  brf_file* taken = take_kept_file(f.path().c_str(), 0, 100);
  EXPECT_EQ(taken, nullptr);
  if (taken) EXPECT_TRUE(brf_close(taken));
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"NEW     "}));
}

// The whole-file locks traced while a kept file is taken back and read.
size_t locks_in(const std::string& trace) {
  size_t count = 0;
  for (size_t at = trace.find("Bumping locks"); at != std::string::npos; at = trace.find("Bumping locks", at + 1))
    ++count;
  return count;
}

// The format check's findings go with a kept file: taken back unchanged, it
// is read without the check's locks; once another copy changed it (a new
// index here, which moves its change number), the check runs again, and
// the reads still find each key's own index.
TEST_F(KeptFilesTest, AKeptFileIsCheckedAgainOnlyWhenAnotherCopyChangedIt) {
  const std::string log = root_.path() + "/fdcache.log";
  const EnvSetting trace_file("VORN_FD_CACHE_LOG", log), trace_locks("VORN_FD_CACHE_CODE", "2");
  NativeFile& f = made_with_groups("ORDERS");
  const std::vector<std::string> by_key{"A1      ", "B2      ", "C3      "};
  const std::vector<std::string> by_group{"C3      ", "B2      ", "A1      "};
  EXPECT_EQ(read_keys(f, 0), by_key);
  ASSERT_EQ(kept_file_count(), 1u);

  size_t before = traced(log).size();
  EXPECT_EQ(read_keys(f, 1), by_group);
  EXPECT_EQ(locks_in(traced(log).substr(before)), 0u) << traced(log).substr(before);

  uint16_t st = kBrfOk;
  brf_file* other = brf_open(&st, f.path().c_str(), 0, 100);
  ASSERT_NE(other, nullptr) << st;
  brf_access* adder = brfaccess(&st, other, 0);
  ASSERT_NE(adder, nullptr);
  bt_keydef text{};
  text.segment_count = 2;  // the records' texts, then their keys
  text.segments[0] = bt_segment{keyfile::kCmpBytes, 8, 12};
  text.segments[1] = bt_segment{keyfile::kCmpBytes, 8, 0};
  ASSERT_EQ(brf_add_key(adder, &text, true, false, nullptr, 0), kBrfNewIndex);
  brf_free_access(adder);
  ASSERT_TRUE(brf_close(other));

  before = traced(log).size();
  EXPECT_EQ(read_keys(f, 1), by_group);
  EXPECT_GT(locks_in(traced(log).substr(before)), 0u);
  EXPECT_EQ(read_keys(f, 0), by_key);
  EXPECT_EQ(kept_file_count(), 1u);
  EXPECT_TRUE(reports_.all().empty());
}

// An open that only reads goes without the change page (it would cost more
// to open than it saves); the writers' page is theirs, and what they change
// is still read at once.
TEST_F(KeptFilesTest, AReadingOpenMakesNoChangePageAndStillSeesTheWritersChanges) {
  NativeFile& f = made("ORDERS", {"A1"});
  fs::remove(f.path() + ".lck");
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"A1      "}));
  EXPECT_FALSE(fs::exists(f.path() + ".lck"));

  uint16_t st = kBrfOk;
  brf_file* writer = brf_open(&st, f.path().c_str(), 0, 100);
  ASSERT_NE(writer, nullptr) << st;
  EXPECT_TRUE(fs::exists(f.path() + ".lck"));
  brf_access* adder = brfaccess(&st, writer, 0);
  ASSERT_NE(adder, nullptr);
  std::vector<uint8_t> rec = record("B2", 1);
  ASSERT_EQ(brf_add(adder, rec.data(), static_cast<uint32_t>(rec.size())), kBrfOk);
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"A1      ", "B2      "}));
  rec = record("C3", 1);
  ASSERT_EQ(brf_add(adder, rec.data(), static_cast<uint32_t>(rec.size())), kBrfOk);
  EXPECT_EQ(read_keys(f), (std::vector<std::string>{"A1      ", "B2      ", "C3      "}));
  brf_free_access(adder);
  ASSERT_TRUE(brf_close(writer));
  EXPECT_TRUE(reports_.all().empty());
}

TEST_F(KeptFilesTest, WritingOpensScratchAndRenameLetTheKeptFileGo) {
  NativeFile& f = made("ORDERS", {"A1"});
  read_keys(f);
  ASSERT_EQ(kept_file_count(), 1u);
  f.logical.access = 15;
  arb* a = f.stream();
  ASSERT_TRUE(f.open(a)) << a->status;
  EXPECT_EQ(kept_file_count(), 0u);
  ASSERT_TRUE(f.close(a));
  f.end_stream(a);
  EXPECT_EQ(kept_file_count(), 0u);  // a writing open's file is not kept

  read_keys(f);
  ASSERT_EQ(kept_file_count(), 1u);
  arb* s = f.stream();
  ASSERT_TRUE(f.scratch(s)) << s->status;
  EXPECT_EQ(kept_file_count(), 0u);
  EXPECT_FALSE(fs::exists(f.path() + ".dat"));

  NativeFile& from = made("FROM", {"R1"});
  read_keys(from);
  NativeSpec spec = two_key_spec();
  spec.name = "TO";
  NativeFile& to = file(spec);
  ASSERT_EQ(kept_file_count(), 1u);
  ASSERT_TRUE(u_vector.fms_rename(&to.logical, &from.logical, 0));
  EXPECT_EQ(kept_file_count(), 0u);
  EXPECT_EQ(read_keys(to), (std::vector<std::string>{"R1      "}));
  EXPECT_TRUE(reports_.all().empty());
}

TEST_F(KeptFilesTest, AtMostSoManyAreKeptAndTheDescriptorCachesEndClosesThem) {
  for (size_t i = 0; i <= kMaxKeptFiles; ++i) read_keys(made("F" + std::to_string(i), {"K"}));
  EXPECT_EQ(kept_file_count(), kMaxKeptFiles);
  fd_cache_shutdown();
  EXPECT_EQ(kept_file_count(), 0u);
  EXPECT_EQ(fd_cache_open_count(), 0);
  EXPECT_TRUE(reports_.all().empty());
}

}  // namespace
}  // namespace vorn::native_test
