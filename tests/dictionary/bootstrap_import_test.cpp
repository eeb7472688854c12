// The bootstrap import on a real data root: SUMMARY texts and raw files
// written into the root, the passes run, the native files read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/core_hooks.h"
#include "core/system_files.h"
#include "dictionary/bootstrap/block_description.h"
#include "dictionary/bootstrap/bootstrap_import.h"
#include "dictionary/bootstrap/raw_data_file.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/front_fixture.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

using Bytes = std::vector<uint8_t>;

// ORDERS: a binary number (the key), a packed amount and a name.
SummaryBlock orders_block(uint8_t org = 3) {
  // The three fields lie end to end: NO at 0 for 2 bytes, AMOUNT at 2 for 2, NAME at 4 for 4. That
  // gives 8 bytes, and both images must have that size because raw_file() and records() take the
  // record length from the initial image.
  SummaryBlock b;
  b.name = "ORDERS  ";
  b.org = org;
  // Only organisation 3 gets a key. With organisation 1 or 2 the key list stays empty, and
  // records() then reads without positioning first.
  if (org == 3) b.keys = {{"", '+', 0, 0, {{"", '+', 1, 0, 2, 8}}}};
  b.fields = {{"NO", 1, 5, 0, 2}, {"AMOUNT", 1, 8, 2, 2}, {"NAME", 1, 1, 4, 4}};
  b.initial.assign(8, ' ');
  b.null_image.assign(8, 0);
  return b;
}

// A raw ORDERS record: the number big-endian, the amount with sign D or F.
Bytes raw_order(uint16_t no, bool negative, const std::string& name) {
  // Starting from blanks pads a short name: "N1" is stored as "N1" and two blanks. The name may
  // have at most 4 characters, as the copy starts at byte 4 of 8 and checks no bounds.
  Bytes r(8, ' ');
  put_u16be(r.data(), 0, no);
  // The two bytes hold the packed digits 1, 2, 3 and a sign in the last half byte, D for negative
  // and F otherwise.
  r[2] = 0x12;
  r[3] = negative ? 0x3D : 0x3F;
  std::copy(name.begin(), name.end(), r.begin() + 4);
  return r;
}
Bytes native_order(uint16_t no, bool negative, const std::string& name) {
  // The expected native record differs from the raw one in two places: the number is stored by
  // put_u16 instead of put_u16be, and sign F becomes C. Sign D and the name stay as they are.
  Bytes r = raw_order(no, negative, name);
  put_u16(r.data(), 0, no);
  r[3] = negative ? 0x3D : 0x3C;
  return r;
}

// A raw record marked deleted, with its header and trailer.
Bytes deleted_record(const Bytes& body) {
  Bytes r(kRawRecordHeaderSize, 0);
  // The first header byte carries the deleted mark, and the body length follows big-endian at byte
  // 4. Header and trailer are otherwise zero.
  r[0] = 0x01;
  put_u32be(r.data(), 4, static_cast<uint32_t>(body.size()));
  r.insert(r.end(), body.begin(), body.end());
  r.insert(r.end(), kRawTrailerSize, 0);
  return r;
}

class BootstrapImport : public ::testing::Test {
 protected:
  // A failed ASSERT here keeps the test body from running, so the tests can rely on a started file
  // manager.
  void SetUp() override { ASSERT_TRUE(start_file_manager_on_native_driver(root)); }
  void TearDown() override {
    fm_clr_scope(0);
    // The record calls and the core hooks are global, so they are put back to their defaults here.
    // Otherwise one test's setting would carry over into the next.
    record_calls = direct_record_calls();
    core_hooks = CoreHooks{};
    fd_cache_shutdown();
  }

  static void write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    // Binary mode keeps the bytes as given. The stream is a temporary that closes at the end of
    // the statement, so the data is in the file before a pass opens it.
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void write_summary(const std::string& appl, const std::string& text) {
    write(bootstrap_path(bs_summary_target(appl)), text);
  }
  void write_raw(const SummaryBlock& block, const fdb& target, const Bytes& raw) {
    // The raw file is found through the same kind of description as the native one; only the
    // directory constant differs, kDirPortdata here and kDirData in records() and exists().
    const BlockDescription d(block, target, kDirPortdata);
    write(bootstrap_path(d.fd), std::string(raw.begin(), raw.end()));
  }
  static Bytes raw_file(const std::vector<Bytes>& records, const SummaryBlock& block) {
    // The record length in the file header is the size of the block's initial image, 8 for ORDERS,
    // and the organisation is the block's own.
    return write_raw_file(records, {static_cast<uint16_t>(block.initial.size()), false, static_cast<uint8_t>(block.org)});
  }

  // The records of a native file in the order it holds them; none when
  // it is not there.
  std::vector<Bytes> records(const SummaryBlock& block, const fdb& target) {
    BlockDescription d(block, target, kDirData);
    std::vector<Bytes> out;
    // A file that cannot be opened gives an empty list, the same result as a file without records.
    // Tests that must tell the two apart ask exists() as well.
    if (!fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15)) return out;
    // The extra 1000 bytes leave room for a record longer than the block describes, so a wrong
    // length shows up in the comparison.
    Bytes r(block.initial.size() + 1000);
    uint16_t length = 0;
    // A file without keys is read from its first record on.
    if (block.keys.empty() || start_at(d.fd.arb, 0, nullptr, 0))
      while (read_next_into(d.fd.arb, r.data(), static_cast<uint16_t>(r.size()), &length))
        out.emplace_back(r.begin(), r.begin() + length);
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return out;
  }
  bool exists(const SummaryBlock& block, const fdb& target) {
    const BlockDescription d(block, target, kDirData);
    // This looks at the disk and opens nothing, so it finds an empty file too.
    return std::filesystem::exists(bootstrap_path(d.fd) + ".dat");
  }
  // The INITIAL pieces of appl as {file name, kind, piece, length}.
  std::vector<std::string> pieces(const std::string& appl) {
    SysFileDesc d;
    EXPECT_TRUE(fd_initial(d.fd, d.keys, d.segs, appl, "00"));
    std::vector<std::string> out;
    if (!fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15)) return out;
    // An INITIAL record has 8 bytes of file name, the kind at byte 8, the piece number at bytes 9
    // to 12 and the image bytes from 13 on. A full piece is thus 1013 bytes long and fits the
    // buffer.
    Bytes r(2000);
    uint16_t length = 0;
    if (start_at(d.fd.arb, 0, nullptr, 0))
      while (read_next_into(d.fd.arb, r.data(), static_cast<uint16_t>(r.size()), &length))
        out.push_back(std::string(r.begin(), r.begin() + 8) + " " + std::to_string(r[8]) + " " +
                      std::to_string(get_u32(r.data(), 9)) + " " + std::to_string(length - 13));
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return out;
  }

  // A report whose text begins with text was made.
  bool reported(const std::string& text) const {
    // Searching backwards from position 0 can match only at the start of the text, so this is a
    // prefix test. Details that follow the fixed wording don't matter.
    for (const std::string& t : reports.texts())
      if (t.rfind(text, 0) == 0) return true;
    return false;
  }

  // As a member it is built before SetUp() and destroyed after TearDown(), so the data root object
  // is still there while the descriptor cache shuts down.
  TempDataRoot root;
  CapturedReports reports;
};

TEST_F(BootstrapImport, RawRecordsArriveConvertedWithADotPerHundred) {
  const SummaryBlock block = orders_block();
  std::vector<Bytes> raw;
  // Even numbers get a negative amount and the name carries the last digit, so record 250 is
  // negative and named "N0".
  for (uint16_t no = 1; no <= 250; ++no) raw.push_back(raw_order(no, no % 2 == 0, "N" + std::to_string(no % 10)));
  Bytes file = raw_file(raw, block);
  // A deleted record among them is passed over (it counts for the dots).
  const Bytes deleted = deleted_record(raw_order(999, false, "GONE"));
  // The deleted record comes last, as the 251st. Had it been loaded, the count of 250 below would
  // fail.
  file.insert(file.end(), deleted.begin(), deleted.end());
  write_raw(block, bs_0la_target(), file);

  testing::internal::CaptureStdout();
  bs_load_data({block}, bs_0la_target());
  bs_bld_struct({block}, bs_0la_target());
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
  const BlockDescription raw_desc(block, bs_0la_target(), kDirPortdata);
  // With 251 records read, a dot falls due at 100 and at 200, hence two. The whole output of both
  // passes is compared, so the structure pass must print nothing for this file.
  EXPECT_EQ(out, bootstrap_path(raw_desc.fd) + "..\n");

  const std::vector<Bytes> got = records(block, bs_0la_target());
  ASSERT_EQ(got.size(), 250u);
  EXPECT_EQ(got[0], native_order(1, false, "N1"));
  EXPECT_EQ(got[1], native_order(2, true, "N2"));
  EXPECT_EQ(got[249], native_order(250, true, "N0"));
}

TEST_F(BootstrapImport, AFileInTwoBlocksIsBuiltOnceFromTheLastBlock) {
  // A file without keys would take its records twice if each block loaded.
  SummaryBlock first = orders_block(2), last = orders_block(2);
  // Were the file built from this block, the records would arrive in raw form and differ from
  // native_order().
  first.fields.clear();  // the earlier compile: no conversion
  const std::vector<Bytes> raw{raw_order(1, false, "ONE "), raw_order(2, true, "TWO ")};
  write_raw(last, bs_0la_target(), raw_file(raw, last));
  testing::internal::CaptureStdout();
  bs_load_data({first, last}, bs_0la_target());
  bs_bld_struct({first, last}, bs_0la_target());
  // The text is not wanted here, but the capture has to be ended before another one can start.
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(records(last, bs_0la_target()),
            (std::vector<Bytes>{native_order(1, false, "ONE "), native_order(2, true, "TWO ")}));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
}

TEST_F(BootstrapImport, ASingleRecordFileAndAMissingRawFile) {
  SummaryBlock single = orders_block(1);
  single.name = "PARMS   ";
  // The raw file of a single record file is the bare record, without the file header, record
  // header or trailer that write_raw_file() and deleted_record() deal with.
  write_raw(single, bs_0la_target(), raw_order(7, false, "ONLY"));
  // ORDERS has no raw file: the load passes it over without a word, the
  // structure pass makes it empty.
  const SummaryBlock missing = orders_block();
  testing::internal::CaptureStdout();
  bs_load_data({single, missing}, bs_0la_target());
  // Checked between the two passes, because after the structure pass the file exists either way.
  EXPECT_FALSE(exists(missing, bs_0la_target()));
  bs_bld_struct({single, missing}, bs_0la_target());
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(records(single, bs_0la_target()), (std::vector<Bytes>{native_order(7, false, "ONLY")}));
  EXPECT_TRUE(exists(missing, bs_0la_target()));
  EXPECT_EQ(records(missing, bs_0la_target()).size(), 0u);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
}

TEST_F(BootstrapImport, ImagesAreStoredInPiecesOfAThousandBytes) {
  // 2500 bytes make pieces of 1000, 1000 and 500. The later image of 5 bytes needs only piece 1,
  // so pieces 2 and 3 must be removed and not just piece 1 overwritten.
  upd_init("0LA", "00", "BIG", Bytes(2500, 'x'), 1);
  // Exactly 1000 bytes must give one piece and no empty second one; 1001 bytes give 1000 and 1.
  upd_init("0LA", "00", "EXACT", Bytes(1000, 'y'), 1);
  upd_init("0LA", "00", "ONEMORE", Bytes(1001, 'z'), 2);
  // Stored again: the earlier pieces go.
  upd_init("0LA", "00", "BIG", Bytes(5, 'w'), 1);
  EXPECT_EQ(pieces("0LA"), (std::vector<std::string>{"BIG      1 1 5", "EXACT    1 1 1000", "ONEMORE  2 1 1000",
                                                      "ONEMORE  2 2 1"}));
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
}

TEST_F(BootstrapImport, MalformedSummariesAreRefusedWithTheirTexts) {
  // The line numbers in the cases follow from this text: 1 is the header, 2 FILE, 3 KEY, 4
  // SEGMENT, 5 to 7 the three fields and 8 the first image line. A change to the fields or keys of
  // orders_block() shifts them.
  const std::string good = summary_header() + write_summary_block(orders_block());
  const auto line = [&](int n) {  // the text with line n (1-based) replaced by "X"
    std::string out;
    std::istringstream in(good);
    std::string l;
    for (int i = 1; std::getline(in, l); ++i) out += (i == n ? std::string("X") : l) + "\n";
    return out;
  };
  const struct {
    const char* what;
    std::string text;
    const char* report;
  } cases[] = {
      {"header", "2\n", "bs_import() - bad summary header"},
      {"FILE line", line(2), "bs_import() - bad file in summary"},
      {"KEY line", line(3), "bs_import() - bad file in summary"},
      {"SEGMENT line", line(4), "bs_import() - bad seg in summary"},
      {"field line", line(5), "bs_import() - bad fld in summary"},
      {"image", line(8), "bs_import() - bad proto in summary"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case must make exactly one report, so those of the case before are dropped first.
    reports.clear();
    write_summary("0DB", c.text);
    std::vector<SummaryBlock> blocks;
    EXPECT_FALSE(bs_read_summary(bs_summary_target("0DB"), &blocks));
    // In the later cases the FILE line and others were read well before the fault, yet no
    // half-read block may be handed out.
    EXPECT_TRUE(blocks.empty());
    ASSERT_EQ(reports.count(), 1u);
    EXPECT_EQ(reports.texts()[0].rfind(c.report, 0), 0u) << reports.texts()[0];
  }
  reports.clear();
  std::vector<SummaryBlock> blocks;
  EXPECT_FALSE(bs_read_summary(bs_summary_target("0SA"), &blocks));
  EXPECT_TRUE(reported("bs_import() - missing summary file"));
}

TEST_F(BootstrapImport, WithoutKeldranNothingIsDone) {
  unsetenv("KELDRAN");
  // With a valid summary in place a run would have something to build, so the missing ORDERS file
  // shows that the refusal came first.
  write_summary("0SA", summary_header() + write_summary_block(orders_block()));
  EXPECT_EQ(bs_main(), kBootstrapRefused);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"Invalid command switch"});
  EXPECT_FALSE(exists(orders_block(), bs_system_target()));
}

TEST_F(BootstrapImport, NoDesignFilesOfAnApplicationItsSwitchNames) {
  setenv("KELDRAN", "1", 1);
  setenv("NO_0DB", "1", 1);
  SummaryBlock design = orders_block();
  design.name = "PROCESS ";
  write_summary("0AD", summary_header() + write_summary_block(design));
  SummaryBlock images = orders_block();
  images.name = "DBFILE  ";
  images.initial.assign(8, 'i');
  write_summary("0DB", summary_header() + write_summary_block(images));
  // Summaries with only a header are valid and hold no blocks. They are written so that no missing
  // summary is reported.
  write_summary("0LA", summary_header());
  write_summary("0SA", summary_header());
  testing::internal::CaptureStdout();
  EXPECT_EQ(bs_main(), kBootstrapDone);
  testing::internal::GetCapturedStdout();
  EXPECT_EQ(reports.texts(), std::vector<std::string>{});
  // The block from the "0AD" summary describes a design file that is made for each application,
  // not only for "0AD" itself.
  for (const char* appl : {"0AD", "0LA", "0SA"}) EXPECT_TRUE(exists(design, bs_design_target(appl))) << appl;
  EXPECT_FALSE(exists(design, bs_design_target("0DB")));
  // The "0DB" summary's images are loaded all the same.
  EXPECT_EQ(pieces("0DB"), (std::vector<std::string>{"DBFILE   1 1 8", "DBFILE   2 1 8"}));
  // The images go to the application whose summary they came from. Each block gives its initial
  // image as kind 1 and its null image as kind 2, both 8 bytes long.
  EXPECT_EQ(pieces("0AD"), (std::vector<std::string>{"PROCESS  1 1 8", "PROCESS  2 1 8"}));
}

TEST_F(BootstrapImport, FaultsAreCountedInTheExitStatus) {
  setenv("KELDRAN", "1", 1);
  write_summary("0AD", summary_header());
  write_summary("0LA", summary_header());
  // No "0DB" summary, and a raw file too long for its records.
  const SummaryBlock block = orders_block();
  write_summary("0SA", summary_header() + write_summary_block(block));
  // The raw file declares records of 9 bytes while the block describes 8. The first record has 8
  // bytes and is loaded; the second has 9 and is refused.
  write_raw(block, bs_system_target(), write_raw_file({raw_order(1, false, "ONE "), Bytes(9, 'x')}, {9, false, 3}));
  testing::internal::CaptureStdout();
  // Two separate faults are waiting, and both are reported below, so the first one does not end
  // the run.
  EXPECT_EQ(bs_main(), kBootstrapWithErrors);
  testing::internal::GetCapturedStdout();
  EXPECT_TRUE(reported("bs_import() - missing summary file"));
  EXPECT_TRUE(reported("copy_recs() - rec to long"));
  // The record before the fault stays.
  EXPECT_EQ(records(block, bs_system_target()), (std::vector<Bytes>{native_order(1, false, "ONE ")}));
}

}  // namespace
}  // namespace vorn::test
