// Replacing a data file by its restructured copy, and whether a data file
// of the dictionary is there as the dictionary describes it, on the native
// driver with real files.
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "core/bytes.h"
#include "core/control_block.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/front/file_copies.h"
#include "files/native/native_driver.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "front_fixture.h"

namespace vorn::test {
namespace {

namespace fs = std::filesystem;
using Records = std::vector<std::vector<uint8_t>>;
constexpr std::array<uint32_t, 2> kStamp = {0x20240101, 0x123456};

std::vector<uint8_t> keyed(uint32_t id, const std::string& t) {
  std::vector<uint8_t> rec = record_of(32, "    " + t);
  put_u32(rec.data(), 0, id);
  return rec;
}

std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

dev_t device_of(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_dev : 0;
}

// Names in a directory that start with "~": what a replace moved aside.
std::vector<std::string> asides_in(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().filename().string().front() == '~') names.push_back(e.path().filename().string());
  return names;
}

// A directory on another file system than the data root, removed after.
class OtherDevice {
 public:
  explicit OtherDevice(const std::string& root) {
    char pattern[] = "/dev/shm/vorn-replace-XXXXXX";
    if (device_of("/dev/shm") != 0 && device_of("/dev/shm") != device_of(root) && ::mkdtemp(pattern))
      path_ = pattern;
  }
  ~OtherDevice() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The write of a data file that fails after a number of records went in:
// a disk that fills up in the middle of a copy.
struct FailingWrites {
  static inline std::string file;
  static inline int left = 0;
  static inline bool (*real)(arb*, STRM*) = nullptr;
  static bool write(arb* access, STRM* stream) {
    const std::string name(reinterpret_cast<const char*>(stream->file->lfn) + 13, 8);
    if (name.rfind(file, 0) == 0 && left-- <= 0) {
      access->status = kFmWriteFailed;
      return false;
    }
    return real(access, stream);
  }
  FailingWrites(const std::string& name, int records) {
    file = name;
    left = records;
    real = u_vector.fms_write;
    u_vector.fms_write = write;
  }
  ~FailingWrites() { u_vector.fms_write = real; }
};

class FileReplace : public FrontTest {
 protected:
  void SetUp() override {
    start_on_native_driver();
    seed_dictionary();
    for (const char* name : {"ORDERS", "NEWORD", "NEWER", "GONE"}) add_dictionary_file(name, kStamp);
  }
  void TearDown() override {
    fm_clr_scope(0);
    FrontTest::TearDown();
    fd_cache_shutdown();
  }
  void make(const std::string& name, const Records& records) {
    arb* made = make_file(data_file(name), records, fm_option::kKeepOpen);
    ASSERT_NE(made, nullptr) << name;
    ASSERT_TRUE(fm_close(made, 0));
  }
  // The records of a data file, or nothing when it cannot be opened.
  std::optional<Records> records_of(const std::string& name) {
    Description d = data_file(name);
    if (!fm_open(d.fd, ctl.sys_level, 0, 15, 15)) return std::nullopt;
    Records records = read_all(d.fd.arb, 32);
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return records;
  }
  std::string data_dir() const { return root.path() + "/DB1/TST/Data"; }
  std::vector<uint8_t> entry_of(const std::string& name) {
    std::vector<uint8_t> key = sysdir_entry("DB1", "TST", "  ", name), entry;
    key.resize(16);
    if (!read_key(sysdir, key, &entry)) entry.clear();
    return entry;
  }
  // Directory entries lent to an aside name and left behind.
  size_t aside_entries() {
    size_t n = 0;
    for (const auto& entry : read_all(sysdir, kSysdir.size))
      if (entry.size() > 8 && entry[8] == '~') ++n;
    return n;
  }
  // The file's directory entry places it under root.
  void place_under(const std::string& name, const std::string& place) {
    std::vector<uint8_t> key = sysdir_entry("DB1", "TST", "  ", name), entry(kSysdir.size);
    key.resize(16);
    ASSERT_TRUE(read_by_key(sysdir, 0, key.data(), 16, entry.data(), kSysdir.size, arb_mode::kHold));
    std::memset(entry.data() + 52, ' ', 256);
    std::memcpy(entry.data() + 52, place.data(), place.size());
    ASSERT_TRUE(rewrite_from(sysdir, entry.data(), kSysdir.size));
  }
  bool replace(const std::string& old_name, const std::string& copy_name, uint8_t mode) {
    old_fd = data_file(old_name);
    copy_fd = data_file(copy_name);
    return fm_replace_file(old_fd.fd, copy_fd.fd, mode);
  }
  Description old_fd, copy_fd;
  const Records old_records = {keyed(1, "old one"), keyed(2, "old two")};
  const Records new_records = {keyed(1, "new one"), keyed(2, "new two"), keyed(7, std::string(28, 'n'))};
};

TEST_F(FileReplace, ARenamedCopyTakesTheOldPlaceAndADroppedCopyGoes) {
  make("ORDERS", old_records);
  make("NEWORD", new_records);
  const std::vector<uint8_t> entry = entry_of("ORDERS");

  ASSERT_TRUE(replace("ORDERS", "NEWORD", 0)) << old_fd.fd.status << " " << copy_fd.fd.status;
  EXPECT_EQ(records_of("ORDERS"), new_records);
  EXPECT_FALSE(fs::exists(data_dir() + "/NEWORD.dat"));
  EXPECT_FALSE(fs::exists(data_dir() + "/NEWORD.key"));
  EXPECT_EQ(asides_in(data_dir()), std::vector<std::string>{});
  EXPECT_EQ(entry_of("ORDERS"), entry);  // put back as it was
  EXPECT_EQ(aside_entries(), 0u);

  // The STRUCT files follow by a replace of their own, as a restructure
  // does it.
  const std::string struct_dir = root.path() + "/DB1/TST/Struct";
  ASSERT_TRUE(fs::exists(struct_dir + "/NEWORD.dat"));
  old_fd = struct_of("ORDERS");
  copy_fd = struct_of("NEWORD");
  ASSERT_TRUE(fm_replace_file(old_fd.fd, copy_fd.fd, 0)) << old_fd.fd.status << " " << copy_fd.fd.status;
  EXPECT_FALSE(fs::exists(struct_dir + "/NEWORD.dat"));
  EXPECT_NE(file_text(struct_dir + "/ORDERS.dat").find("NEWORD  "), std::string::npos);  // the copy's FILE record
  EXPECT_EQ(asides_in(struct_dir), std::vector<std::string>{});

  // Mode 1 drops the copy, its files and its entry, and keeps the file.
  make("NEWER", {keyed(9, "dropped")});
  ASSERT_TRUE(replace("ORDERS", "NEWER", 1)) << copy_fd.fd.status;
  EXPECT_EQ(records_of("ORDERS"), new_records);
  EXPECT_FALSE(fs::exists(data_dir() + "/NEWER.dat"));
  EXPECT_TRUE(entry_of("NEWER").empty());

  // A file that is not there (a replace cut short before) is simply taken.
  make("NEWORD", new_records);
  ASSERT_TRUE(replace("GONE", "NEWORD", 0)) << old_fd.fd.status << " " << copy_fd.fd.status;
  EXPECT_TRUE(fs::exists(data_dir() + "/GONE.dat"));
  EXPECT_FALSE(fs::exists(data_dir() + "/NEWORD.dat"));
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// The old file lives on another device (its directory entry places it
// there): the rename is refused with 200330 and the records are copied.
TEST_F(FileReplace, ACopyOnAnotherDeviceIsWrittenIntoThePlace) {
  OtherDevice other(root.path());
  if (other.path().empty()) GTEST_SKIP() << "no second file system (/dev/shm) beside the data root";
  place_under("ORDERS", other.path());
  make("ORDERS", old_records);
  make("NEWORD", new_records);
  const std::string old_dir = other.path() + "/DB1/TST/Data";
  ASSERT_TRUE(fs::exists(old_dir + "/ORDERS.dat"));
  ASSERT_NE(device_of(old_dir), device_of(data_dir()));

  ASSERT_TRUE(replace("ORDERS", "NEWORD", 0)) << old_fd.fd.status << " " << copy_fd.fd.status;
  EXPECT_EQ(records_of("ORDERS"), new_records);
  EXPECT_TRUE(fs::exists(old_dir + "/ORDERS.dat"));
  EXPECT_FALSE(fs::exists(data_dir() + "/NEWORD.dat"));
  EXPECT_EQ(asides_in(old_dir), std::vector<std::string>{});
  EXPECT_EQ(aside_entries(), 0u);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// A replace that fails after the old file moved aside puts it back: the
// copy's data file vanished before its rename, or the disk fills up in the
// middle of the record copy across devices.
TEST_F(FileReplace, AFailureInTheMiddleLeavesTheOldFileAsItWas) {
  struct Case {
    const char* what;
    bool across_devices;
    uint32_t status;
  };
  for (const Case& c : {Case{"rename", false, kFmFileNotFound}, Case{"copy", true, kFmWriteFailed}}) {
    SCOPED_TRACE(c.what);
    OtherDevice other(root.path());
    if (c.across_devices && other.path().empty()) {
      GTEST_SKIP() << "no second file system (/dev/shm) beside the data root";
    }
    const std::string old_name = std::string("OLD") + (c.across_devices ? "C" : "R");
    add_dictionary_file(old_name, kStamp);
    if (c.across_devices) place_under(old_name, other.path());
    const std::string old_dir = c.across_devices ? other.path() + "/DB1/TST/Data" : data_dir();
    make(old_name, old_records);
    make("NEWORD", new_records);
    const std::vector<uint8_t> entry = entry_of(old_name);

    std::optional<FailingWrites> full_disk;
    if (c.across_devices) full_disk.emplace(old_name, 1);
    else fs::remove(data_dir() + "/NEWORD.dat");
    EXPECT_FALSE(replace(old_name, "NEWORD", 0));
    full_disk.reset();
    EXPECT_EQ(copy_fd.fd.status, c.status);

    EXPECT_EQ(records_of(old_name), old_records);  // by key 0: the index came back too
    EXPECT_EQ(asides_in(old_dir), std::vector<std::string>{});
    EXPECT_EQ(entry_of(old_name), entry);
    EXPECT_EQ(aside_entries(), 0u);
    if (c.across_devices) {
      EXPECT_EQ(records_of("NEWORD"), new_records);  // the copy stays for another try
    }
    EXPECT_FALSE(reports.contains("Bad restore"));
    Description scratched = data_file("NEWORD");
    EXPECT_TRUE(fm_scratch(scratched.fd, 0)) << scratched.fd.status;
  }
}

TEST_F(FileReplace, AnOpenOldFileOrAMemoryFileIsNotReplaced) {
  make("ORDERS", old_records);
  make("NEWORD", new_records);
  Description open = data_file("ORDERS");
  ASSERT_TRUE(fm_open(open.fd, ctl.sys_level, 0, 15, 15));
  EXPECT_FALSE(replace("ORDERS", "NEWORD", 0));
  EXPECT_EQ(old_fd.fd.status, kFmScratchOpen);
  ASSERT_TRUE(fm_close(open.fd.arb, 0));
  EXPECT_EQ(records_of("ORDERS"), old_records);
  EXPECT_EQ(records_of("NEWORD"), new_records);

  old_fd = memory_file("INMEM");
  old_fd.fd.options = fm_option::kSystemOwn;
  copy_fd = data_file("NEWORD");
  EXPECT_FALSE(fm_replace_file(old_fd.fd, copy_fd.fd, 0));
  EXPECT_EQ(old_fd.fd.status, kFmNoDriver);
  EXPECT_EQ(records_of("NEWORD"), new_records);
}

// A data file of the dictionary is there only with the structure the
// dictionary expects; its STRUCT file says which.
TEST_F(FileReplace, LocateChecksTheStoredStructureOfADictionaryFile) {
  make("ORDERS", old_records);
  const std::string struct_file = root.path() + "/DB1/TST/Struct/ORDERS.dat";
  ASSERT_TRUE(fs::exists(struct_file));
  struct Case {
    const char* what;
    std::array<uint32_t, 2> stamp;
    uint32_t options;
    bool found;
    uint32_t status;
  };
  const Case cases[] = {
      {"the stamp the dictionary gives", kStamp, 0, true, 0},
      {"another stamp", {0x20250101, 1}, 0, false, kFmStructure},
      {"another stamp, unchecked", {0x20250101, 1}, fm_option::kNoStructChecks, true, 0},
      {"the stamp looked up", {0xFFFFFFFF, 0xFFFFFFFF}, 0, true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Description d = data_file("ORDERS");
    std::memcpy(d.fd.stamp, c.stamp.data(), 8);
    d.fd.options = c.options;
    EXPECT_EQ(fm_locate(d.fd), c.found);
    EXPECT_EQ(d.fd.status, c.status);
  }

  Description absent = data_file("NEWORD");  // in the dictionary, never made
  EXPECT_FALSE(fm_locate(absent.fd));
  EXPECT_EQ(absent.fd.status, kFmFileNotFound);

  fs::remove(struct_file);
  Description without = data_file("ORDERS");
  EXPECT_FALSE(fm_locate(without.fd));
  EXPECT_EQ(without.fd.status, kFmNoStructFile);
}

}  // namespace
}  // namespace vorn::test
