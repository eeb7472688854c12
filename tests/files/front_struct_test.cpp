// STRUCT files: written when a data file is created, checked when its
// structure may have changed, removed with the data file.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "files/front/front_internal.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

// A stamp is two 32-bit words. The two stamps differ in both words, so a description carrying
// kOtherStamp disagrees with what create stored under kStamp. kCompile goes into the FILE record
// and its ELEMENT records alike; create refuses a file whose ELEMENT records carry another value
// than its FILE record.
constexpr std::array<uint32_t, 2> kStamp = {0x20240101, 0x00123456};
constexpr std::array<uint32_t, 2> kOtherStamp = {0x20250101, 0x00000001};
constexpr std::array<uint32_t, 2> kCompile = {0x11, 0x22};

// STRUCT records are read back 1016 bytes long with zeros after their content, so expected records
// are filled up to that length before whole records are compared.
std::vector<uint8_t> padded(std::vector<uint8_t> bytes) {
  bytes.resize(1016, 0);
  return bytes;
}

// The fixture puts CUST into the dictionary, and each test creates and opens data files through
// it. The descriptions stay in members because the tests go on using their status and stream
// (fd.arb) after create or open has returned.
class FrontStruct : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    seed_dictionary();
    add_dictionary_file("CUST", kStamp, kCompile);
  }
  // Without a stamp the description keeps the one data_file gives it, and fm_create fetches the
  // real one from the dictionary into created.fd.stamp.
  bool create(const std::string& name, uint32_t options = 0, const uint32_t* stamp = nullptr) {
    created = data_file(name);
    if (stamp) std::memcpy(created.fd.stamp, stamp, 8);
    return fm_create(created.fd, ctl.sys_level, 0, options, 15, 15);
  }
  bool open(const std::string& name, uint32_t options = 0, const uint32_t* stamp = nullptr) {
    opened = data_file(name);
    if (stamp) std::memcpy(opened.fd.stamp, stamp, 8);
    return fm_open(opened.fd, ctl.sys_level, options, 15, 15);
  }
  // The records of a STRUCT file, or nothing when it cannot be opened.
  std::optional<std::vector<std::vector<uint8_t>>> struct_records(const std::string& name) {
    Description st = struct_of(name);
    if (!fm_open(st.fd, ctl.sys_level, 0, 15, 15)) return std::nullopt;
    auto records = read_all(st.fd.arb);
    EXPECT_TRUE(fm_close(st.fd.arb, 0));
    return records;
  }
  // The stamp the directory holds for a file of DB1 and TST. A whole entry is built just to cut
  // its first 16 bytes off as the key; the stamp's words lie at 568 and 572 of the entry read.
  std::array<uint32_t, 2> directory_stamp(const std::string& name) {
    std::vector<uint8_t> entry;
    std::vector<uint8_t> key = sysdir_entry("DB1", "TST", "  ", name);
    key.resize(16);
    EXPECT_TRUE(read_key(sysdir, key, &entry));
    return {get_u32(entry.data(), 568), get_u32(entry.data(), 572)};
  }
  Description created, opened;
};

TEST_F(FrontStruct, CreateWritesTheStructFileByteForByte) {
  ASSERT_TRUE(create("CUST")) << created.fd.status;
  EXPECT_EQ(created.fd.stamp[0], kStamp[0]);  // fetched from the dictionary
  EXPECT_EQ(created.fd.stamp[1], kStamp[1]);
  const auto records = struct_records("CUST");
  ASSERT_TRUE(records.has_value());
  std::vector<uint8_t> header(8);
  put_u32(header.data(), 0, 1);  // one INITIAL record
  put_u32(header.data(), 4, 2);  // two ELEMENT records
  const std::vector<std::vector<uint8_t>> expected = {
      padded(header),
      padded(file_record("CUST", kStamp, kCompile)),
      padded(initial_record("CUST", 2, 1, std::vector<uint8_t>(32, 0x20))),
      padded(element_record("CUST", 1, kCompile)),  // in element-number order
      padded(element_record("CUST", 2, kCompile)),
  };
  // This has to stop the test on a mismatch, because the loop below indexes the records read by
  // the expected count.
  ASSERT_EQ(records->size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ((*records)[i], expected[i]) << "record " << i + 1;
  // The directory entry carries the stamp now.
  EXPECT_EQ(directory_stamp("CUST"), kStamp);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(FrontStruct, CreateOfAnExistingFileVerifiesItsStructFileInsteadOfRewritingIt) {
  ASSERT_TRUE(create("CUST"));
  const auto first = struct_records("CUST");
  // The dictionary gains an element; the stored structure stays as it was.
  ASSERT_TRUE(write_bytes(tst_element, element_record("CUST", 3, kCompile)));
  // Creating an existing file succeeds, so only the status tells it from a new one. A rewritten
  // STRUCT file would show here: six records instead of five, and 3 instead of 2 as the header's
  // element count.
  ASSERT_TRUE(create("CUST", fm_option::kKeepOpen)) << created.fd.status;
  EXPECT_EQ(created.fd.status, kFmAlreadyCreated);
  EXPECT_EQ(struct_records("CUST"), first);
  ASSERT_TRUE(fm_close(created.fd.arb, 0));
  // Expecting another structure, the same create is refused.
  ASSERT_FALSE(create("CUST", 0, kOtherStamp.data()));
  EXPECT_EQ(created.fd.status, kFmStructure);
}

TEST_F(FrontStruct, OpenChecksTheStoredStructureWhenTheStampMayDiffer) {
  ASSERT_TRUE(create("CUST"));
  // Counted after the create, so that the comparison at the end covers just the two opens: the
  // refused one must give back all blocks it took.
  const BlockCounts before = count_blocks();
  ASSERT_TRUE(open("CUST")) << opened.fd.status;
  EXPECT_FALSE(current_stream(opened.fd.arb)->file->options & fm_option::kStructMayDiffer);
  ASSERT_TRUE(fm_close(opened.fd.arb, 0));
  // The directory entry carries kStamp since the create, so expecting kOtherStamp makes the open
  // check the stored structure and refuse it.
  EXPECT_FALSE(open("CUST", 0, kOtherStamp.data()));
  EXPECT_EQ(opened.fd.status, kFmStructure);
  EXPECT_EQ(count_blocks(), before);
}

TEST_F(FrontStruct, AMissingStructFileStopsAnOpenButNotADeferredOne) {
  ASSERT_TRUE(create("CUST"));
  Description st = struct_of("CUST");
  ASSERT_TRUE(fm_scratch(st.fd, 0)) << st.fd.status;
  EXPECT_FALSE(struct_records("CUST").has_value());
  // The differing stamp is what makes the open need the STRUCT file.
  EXPECT_FALSE(open("CUST", 0, kOtherStamp.data()));
  EXPECT_EQ(opened.fd.status, kFmNoStructFile);

  // Forgets the driver calls made so far, so that the checks below see only those of the deferred
  // open and of the first read.
  test_driver.forget();
  ASSERT_TRUE(open("CUST", fm_option::kDeferredOpen, kOtherStamp.data())) << opened.fd.status;
  EXPECT_FALSE(test_driver.called("open", "CUST"));
  EXPECT_EQ(current_stream(opened.fd.arb)->state, kStrmNotOpened);
  EXPECT_TRUE(read_all(opened.fd.arb).empty());  // the first record call opens it
  EXPECT_TRUE(test_driver.called("open", "CUST"));
  EXPECT_EQ(opened.fd.status, 0u);
}

TEST_F(FrontStruct, ScratchRemovesTheStructFileToo) {
  ASSERT_TRUE(create("CUST"));
  Description d = data_file("CUST");
  ASSERT_TRUE(fm_scratch(d.fd, 0)) << d.fd.status;
  EXPECT_FALSE(struct_records("CUST").has_value());
  EXPECT_FALSE(open("CUST", 0, kStamp.data()));
  // The status names the file, not a missing directory entry (kFmNoDirectoryEntry).
  EXPECT_EQ(opened.fd.status, kFmFileNotFound);
}

TEST_F(FrontStruct, ScratchWithoutStructFileNeedsTheUncheckedOption) {
  ASSERT_TRUE(create("CUST"));
  Description st = struct_of("CUST");
  ASSERT_TRUE(fm_scratch(st.fd, 0));
  Description d = data_file("CUST");
  // The failure concerns the missing STRUCT file, and the data file is left in place. The open
  // below skips the structure checks to prove that.
  EXPECT_FALSE(fm_scratch(d.fd, 0));
  EXPECT_EQ(d.fd.status, kFmFileNotFound);
  EXPECT_TRUE(open("CUST", fm_option::kNoStructChecks, kStamp.data())) << opened.fd.status;  // still there
  ASSERT_TRUE(fm_close(opened.fd.arb, 0));
  Description unchecked = data_file("CUST");
  EXPECT_TRUE(fm_scratch(unchecked.fd, fm_option::kScratchUnchecked)) << unchecked.fd.status;
  // Structure checks are off here too, so this open can only fail because the data file itself is
  // gone.
  EXPECT_FALSE(open("CUST", fm_option::kNoStructChecks, kStamp.data()));
}

TEST_F(FrontStruct, CreateNeedsACompiledDictionaryAndLeavesNothingWhenRefused) {
  const BlockCounts before = count_blocks();
  // No FILE record.
  EXPECT_FALSE(create("NOFILE"));
  EXPECT_EQ(created.fd.status, kFmNoFileRecord);
  // Not compiled.
  add_dictionary_file("RAW", kStamp, {0xFFFFFFFF, 1});
  EXPECT_FALSE(create("RAW"));
  EXPECT_EQ(created.fd.status, kFmNotCompiled);
  // Elements compiled against another FILE record.
  ASSERT_TRUE(write_bytes(tst_file, file_record("STALE", kStamp, {5, 6})));
  // FILE says {5, 6} and the element {7, 8}. The mismatch comes to light only once the STRUCT file
  // has been started, so this case also covers its removal.
  ASSERT_TRUE(write_bytes(tst_element, element_record("STALE", 1, {7, 8})));
  put_sysdir("DB1", "TST", "  ", "STALE", 1);
  EXPECT_FALSE(create("STALE"));
  EXPECT_EQ(created.fd.status, kFmNotCompiled);
  EXPECT_FALSE(struct_records("STALE").has_value());  // the half-written STRUCT file went
  EXPECT_EQ(count_blocks(), before);
}

TEST_F(FrontStruct, FilesWithoutChecksGetNoStructFile) {
  ASSERT_TRUE(create("CUST", fm_option::kNoStructChecks | fm_option::kKeepOpen, kStamp.data()));
  EXPECT_FALSE(struct_records("CUST").has_value());
}

// A system application without FILE design file: its files' stamps are
// looked for there once, not again, until a file is made (it may be that
// design file).
TEST_F(FrontStruct, AMissingSystemDesignFileIsRememberedUntilAFileIsMade) {
  Description x = data_file("SAFILE");
  std::memcpy(x.fd.appl, "0LA", 3);
  // Each lookup writes its result into the same description, so stamp and status go back to
  // unknown and 0 first; otherwise an earlier result could pass for a new one.
  auto lookup = [&x] {
    x.fd.stamp[0] = x.fd.stamp[1] = 0xFFFFFFFF;
    x.fd.status = 0;
    return fm_get_struct_date(x.fd);
  };
  auto looked_in_design_file = [] {
    for (const DriverCall& call : test_driver.calls)
      if (call.file == "FILE") return true;
    return false;
  };
  EXPECT_FALSE(lookup());
  EXPECT_EQ(x.fd.status, kFmNoDesignFile);
  test_driver.forget();
  EXPECT_FALSE(lookup());
  EXPECT_EQ(x.fd.status, kFmNoDesignFile);
  // The same status without a driver call on FILE: the answer came from what the first lookup
  // remembered.
  EXPECT_FALSE(looked_in_design_file());
  // With this option the missing design file is no error: the call succeeds and leaves the stamp
  // unknown.
  x.fd.options = fm_option::kNoStructChecks;  // a lookup that may fail
  EXPECT_TRUE(lookup());
  EXPECT_EQ(x.fd.stamp[0], 0xFFFFFFFFu);
  // Checks count again, so the lookup below can succeed only by finding the record.
  x.fd.options = 0;

  // Making the file drops the remembered absence. The calls are forgotten afterwards, since making
  // FILE calls the driver on that name too and would satisfy the check by itself.
  make_file(design(fd_file, "0LA"), {file_record("SAFILE", kOtherStamp, kCompile)});
  test_driver.forget();
  ASSERT_TRUE(lookup()) << x.fd.status;
  EXPECT_TRUE(looked_in_design_file());
  EXPECT_EQ(x.fd.stamp[0], kOtherStamp[0]);
  EXPECT_EQ(x.fd.stamp[1], kOtherStamp[1]);
}

}  // namespace
}  // namespace vorn::test
