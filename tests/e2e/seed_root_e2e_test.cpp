// vornseed writing a data root from the sources under data/ (with the small
// French language of the test fixtures beside them), and the message layer,
// the option tokens and the system parameters read back from that root
// through the native driver.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/system_files.h"
#include "session/messages.h"
#include "session/option_tokens.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/program_run.h"
#include "support/test_env.h"
#include "vornseed/seed_sink.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The project's sources and the French fixture, copied into one directory.
std::string gather_sources(const std::string& scratch) {
  const std::string dir = scratch + "/sources";
  fs::copy(std::string(VORN_SOURCE_DIR) + "/data", dir, fs::copy_options::recursive);
  fs::copy(std::string(VORN_SOURCE_DIR) + "/tests/fixtures/language-fr", dir + "/language-fr",
           fs::copy_options::recursive);
  return dir;
}

test::ProgramRun seed(const std::string& sources, const std::string& root) {
  return test::run_program(VORNSEED_BINARY, "--data '" + sources + "' '" + root + "'");
}

class SeededRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = scratch_.path() + "/root";
    const test::ProgramRun r = seed(gather_sources(scratch_.path()), root_);
    ASSERT_EQ(r.status, 0) << r.err;
    log_ = scratch_.path() + "/errors.log";
  }
  // The engine started on the seeded root, the message layer with it.
  void start() {
    test::fresh_engine();
    started_ = true;
    std::string error;
    ASSERT_TRUE(seed::start_engine_on(root_, error)) << error;
    setenv("VORN_SYS_ERR_LOG", log_.c_str(), 1);
    la_init();
    unsetenv("VORN_SYS_ERR_LOG");
  }
  // Only an engine this test started is ended: a test that reads the
  // files with the utilities leaves the engine as the tests before it left it.
  void TearDown() override {
    if (!started_) return;
    la_end();
    ut_forget_token_file();
    pi_forget_params();
    fm_clr_scope(1);
  }
  static bool select(const char* language, uint32_t level) {
    char code[2] = {language[0], language[1]};
    return la_slct(code, level);
  }
  static std::string xlate(uint32_t number) {
    txt_desc dest{};
    const uint32_t n = la_xlate(number, &dest);
    return std::string(dest.text ? dest.text : "", n);
  }

  test::TempDataRoot scratch_;
  test::CapturedReports reports_;
  std::string root_, log_;
  bool started_ = false;
};

TEST_F(SeededRoot, WritesTheFilesWithTheirModes) {
  for (const char* path : {"/0SA/Data", "/00/0LA/Data"}) EXPECT_TRUE(fs::is_directory(root_ + path)) << path;
  size_t system_files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(root_ + "/0SA")) {
    if (!entry.is_regular_file()) continue;
    ++system_files;
    struct stat st{};
    ASSERT_EQ(stat(entry.path().c_str(), &st), 0);
    const mode_t mode = st.st_mode & 0777;
    EXPECT_TRUE(mode == 0600 || mode == 0640) << entry.path() << " " << std::oct << mode;
  }
  EXPECT_GE(system_files, 5u);  // USER, APPL, SYSPARM, DATABASE and their indexes
}

// The file utilities read every file the seed writes: the keyed files by
// their headers, SYSPARM (fixed-length records without index, so without
// header) by the record length of its description. The two runs of each
// file are independent of the other files', so a few files go at once.
TEST_F(SeededRoot, TheFileUtilitiesReadEveryFileTheSeedWrites) {
  struct FileCheck {
    std::string base;
    bool empty = false;
    test::ProgramRun verify, extract;
  };
  std::vector<FileCheck> checks;
  for (const auto& entry : fs::recursive_directory_iterator(root_)) {
    if (entry.path().extension() != ".dat") continue;
    // USER is seeded empty, and so is TRACE, the demo's data file that no
    // DATA source fills (its directory entry names it).
    const bool empty = entry.path().stem() == "USER" ||
                       (entry.path().stem() == "TRACE" && entry.path().parent_path().filename() == "Data");
    checks.push_back({(entry.path().parent_path() / entry.path().stem()).string(), empty});
  }
  std::atomic<size_t> next{0};
  const auto work = [&] {
    for (size_t i = next++; i < checks.size(); i = next++) {
      checks[i].verify = test::run_program(VORN_BINARY, "-v='" + checks[i].base + "'");
      checks[i].extract = test::run_program(VORN_BINARY, "-e='" + checks[i].base + ".dat'");
    }
  };
  std::vector<std::thread> workers;
  for (int w = 0; w < 4; ++w) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  const size_t files = checks.size();
  for (const FileCheck& c : checks) {
    SCOPED_TRACE(c.base);
    EXPECT_EQ(c.verify.status, 0) << c.verify.out << c.verify.err;
    EXPECT_EQ(c.verify.out + c.verify.err, "");
    EXPECT_EQ(c.extract.status, 0) << c.extract.err;
    EXPECT_TRUE(std::regex_match(c.extract.out, std::regex(".* - [0-9]+ records\n"))) << c.extract.out;
    EXPECT_EQ(c.extract.out.find(" - 0 records"), c.empty ? c.extract.out.find(" - ") : std::string::npos)
        << "only USER and TRACE are seeded empty";
  }
  EXPECT_GE(files, 6u);
  // SYSPARM's one record, as it is stored, and a line feed.
  std::stringstream stored, flat;
  stored << std::ifstream(root_ + "/0SA/Data/SYSPARM.dat", std::ios::binary).rdbuf();
  flat << std::ifstream(root_ + "/0SA/Data/SYSPARM", std::ios::binary).rdbuf();
  EXPECT_EQ(stored.str().size(), kSysparm.size);
  EXPECT_EQ(flat.str(), stored.str() + "\n");
}

TEST_F(SeededRoot, SeedingAgainReplacesTheFiles) {
  const test::ProgramRun again = seed(scratch_.path() + "/sources", root_);
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_TRUE(std::regex_search(again.out, std::regex(R"(vornseed: \d+ sources, \d+ files, \d+ records written\n$)")))
      << again.out;
  start();
  ASSERT_TRUE(select("00", 1));
  EXPECT_EQ(xlate(580), "AND");
  EXPECT_EQ(ut_get_token("CANCEL"), 278u);
  EXPECT_EQ(reports_.count(), 0u);
}

// A seed that cannot write its target changes nothing in the data root and
// names the real cause, not the source lines.
TEST_F(SeededRoot, ASeedThatCannotWriteItsTargetLeavesTheRootAsItWas) {
  struct stat before {};
  const std::string message = root_ + "/00/0LA/Data/MESSAGE.dat";
  ASSERT_EQ(stat(message.c_str(), &before), 0);
  // The system files' directory becomes a plain file: nothing can be
  // written under it.
  const std::string sa = root_ + "/0SA/Data";
  fs::rename(sa, scratch_.path() + "/0SA-Data");
  std::ofstream(sa) << "not a directory";
  const test::ProgramRun r = seed(scratch_.path() + "/sources", root_);
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(sa), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find(".rec:"), std::string::npos) << "blamed on the sources: " << r.err;
  struct stat after {};
  ASSERT_EQ(stat(message.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino) << "MESSAGE was replaced";
  for (const auto& entry : fs::directory_iterator(root_))
    EXPECT_NE(entry.path().filename().string().rfind(".vornseed", 0), 0u) << entry.path();
}

TEST_F(SeededRoot, MessagesAndLanguages) {
  start();
  ASSERT_TRUE(select("00", 1));
  EXPECT_EQ(std::string(ctl.month_names[2], 10), "FEBRUARY  ");
  EXPECT_EQ(ctl.month_name_lens[2], 8);
  EXPECT_EQ(xlate(200360), "WARNING - There are no more records.");
  EXPECT_EQ(std::string(ctl.currency, 3), "$  ");  // from SYSPARM
  EXPECT_EQ(ctl.currency_len, 1);

  ASSERT_TRUE(select("FR", 2));
  EXPECT_EQ(xlate(900020), "AVERTISSEMENT - Fichier ~1 vide");
  const std::string name = "CLIENTS  ";
  const txt_desc parm{static_cast<uint16_t>(name.size()), name.data()};
  const txt_desc* parms[] = {&parm};
  std::string line(40, '#');
  txt_desc dest{40, line.data()};
  ASSERT_TRUE(la_center(&dest, 900020, nullptr, parms));
  EXPECT_EQ(line, "  AVERTISSEMENT - Fichier CLIENTS vide  ");
  ASSERT_TRUE(select("00", 2));  // back to English below
  EXPECT_EQ(std::string(ctl.weekday_names[7], 10), "SUNDAY    ");

  la_sys_err("disk full", 0);
  EXPECT_EQ(xlate(200650), "ERROR - *disk full");
  std::stringstream logged;
  logged << std::ifstream(log_).rdbuf();
  EXPECT_EQ(logged.str(), "disk full");
  EXPECT_EQ(reports_.count(), 0u);
}

TEST_F(SeededRoot, TokensAndParameters) {
  start();
  EXPECT_EQ(ut_get_token("EMERGENCY END"), 274u);
  EXPECT_STREQ(ut_get_token(274u), "END");
  EXPECT_STREQ(ut_get_token(123456u), "");
  const uint8_t* sysparm = pi_get_sysparm();
  ASSERT_NE(sysparm, nullptr);
  EXPECT_EQ(get_uint(sysparm, kSysparm.field("direct_proc_type")), 255u);
  const uint8_t* appl = pi_get_appl("0AD", "00");
  ASSERT_NE(appl, nullptr);
  EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(appl) + kAppl.field("keep").offset, 6), "111111");
  char mask[60];
  ut_get_date_msk("0AD", "00", mask);
  EXPECT_EQ(std::string(mask, 10), "06/05/0807");
  EXPECT_EQ(reports_.count(), 0u);
}

// The seed compiles the system applications' dictionaries with the
// engine's own compile: the root holds their compiled elements and files,
// and the design dictionary describes the design files at the offsets the
// engine reads them at.
TEST_F(SeededRoot, HoldsTheCompiledSystemDictionaries) {
  start();
  const auto read = [](decltype(&fd_element) build, const char* appl, const std::string& key, size_t key_width) {
    SysFileDesc d;
    EXPECT_TRUE(build(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, "00"));
    std::vector<uint8_t> rec(d.fd.rec_len);
    if (!fm_open(d.fd, ctl.sys_level, fm_option::kNoStructChecks, 15, 15) || !d.fd.arb) return std::vector<uint8_t>{};
    std::string padded = key;
    padded.resize(key_width, ' ');
    if (!read_by_key(d.fd.arb, 0, reinterpret_cast<const uint8_t*>(padded.data()), static_cast<uint16_t>(key_width),
                     rec.data(), static_cast<uint16_t>(rec.size())))
      rec.clear();
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return rec;
  };
  const FieldLayout& offset = kElement.field("offset");
  const FieldLayout& data_type = kElement.field("data_type");
  struct Element {
    const char* appl;
    const char* name;
    uint32_t offset, data_type;
  } elements[] = {
      {"0LA", "A", 0, 12},
      {"0LA", "USER ID", 0, 1},
      {"0LA", "TEXT AT POSITION", 30, 5},
      {"0LA", "ENTRY RESTRUCT STAT1", 884, 5},
      {"0AD", "STMT VERB", kStmt.field("verb").offset, 5},
      {"0AD", "ELEMENT DATA TYPE", kElement.field("data_type").offset, 5},
      {"0AD", "PROCESS PRIMARY FILE", kProcess.field("primary_file").offset, 1},
  };
  for (const Element& e : elements) {
    SCOPED_TRACE(e.name);
    const std::vector<uint8_t> rec = read(fd_element, e.appl, e.name, 22);
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(get_uint(rec.data(), offset), e.offset);
    EXPECT_EQ(get_uint(rec.data(), data_type), e.data_type);
  }
  struct File {
    const char* appl;
    const char* name;
    uint32_t length;
  } files[] = {{"0LA", "PDF6", 128}, {"0LA", "CMPLERR", 1128}, {"0AD", "STMT", kStmt.size}, {"0AD", "ELEMENT", kElement.size}};
  for (const File& f : files) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> rec = read(fd_file, f.appl, f.name, 8);
    ASSERT_FALSE(rec.empty());
    EXPECT_EQ(get_uint(rec.data(), kFile.field("rec_len")), f.length);
    EXPECT_NE(get_uint(rec.data(), kFile.field("compile_stamp").at(0)), 0xFFFFFFFFu);
  }
  EXPECT_EQ(reports_.count(), 0u);
}

}  // namespace
}  // namespace vorn
