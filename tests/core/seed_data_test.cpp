// The seed sources under data/, built in memory: they have no errors, the
// standard texts keep the layouts the control block expects, every message
// number the code names is there, and the option tokens answer both ways.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/standard_texts.h"
#include "core/system_records.h"
#include "support/test_env.h"
#include "files/front/file_manager.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace vorn::seed {
namespace {

const std::string kDataDir = std::string(VORN_SOURCE_DIR) + "/data";

class SeedData : public ::testing::Test {
 protected:
  // The dictionaries are compiled by the engine, which runs on a scratch
  // root of the suite's own.
  static void SetUpTestSuite() {
    root_ = new test::TempDataRoot;
    test::fresh_engine();
    std::string error;
    if (!start_engine_on(root_->path(), error)) ADD_FAILURE() << error;
    sink_ = new MemorySink;
    report_ = new SeedReport(seed_data(kDataDir, *sink_));
  }
  static void TearDownTestSuite() {
    delete report_;
    delete sink_;
    fm_clr_scope(1);
    delete root_;
  }

  // The English messages by number: {kind, text without trailing blanks}.
  static std::map<uint32_t, std::pair<uint32_t, std::string>> messages() {
    std::map<uint32_t, std::pair<uint32_t, std::string>> out;
    const MemorySink::File* f = sink_->find("0LA", "00", "MESSAGE");
    if (!f) return out;
    for (const auto& r : f->records) {
      std::string text(reinterpret_cast<const char*>(r.data()) + 8, r.size() - 8);
      out[static_cast<uint32_t>(get_uint(r.data(), kMessage.field("msg_no")))] = {
          static_cast<uint32_t>(get_uint(r.data(), kMessage.field("kind"))), text};
    }
    return out;
  }

  static test::TempDataRoot* root_;
  static MemorySink* sink_;
  static SeedReport* report_;
};
test::TempDataRoot* SeedData::root_ = nullptr;
MemorySink* SeedData::sink_ = nullptr;
SeedReport* SeedData::report_ = nullptr;

TEST_F(SeedData, BuildsWithoutErrors) {
  for (const SeedError& e : report_->errors) ADD_FAILURE() << e.text();
  // The compiled dictionaries of 0AD, 0LA and the demo application DEM:
  // ELEMENT, FILE, INITIAL and BITMAP each.
  for (const char* appl : {"0AD", "0LA", "DEM"})
    for (const char* file : {"ELEMENT", "FILE", "INITIAL", "BITMAP"}) {
      const MemorySink::File* f = nullptr;
      for (const MemorySink::File& each : sink_->files())
        if (each.appl == "0AD" && each.targ_appl == appl && each.name.rfind(file, 0) == 0) f = &each;
      ASSERT_NE(f, nullptr) << appl << " " << file;
      EXPECT_GT(f->records.size(), 0u) << appl << " " << file;
    }
  // The default keymaps: both modes for each common terminal type.
  std::set<std::string> keymaps;
  for (const auto& r : sink_->find("0SA", "00", "DFLTMAP")->records)
    keymaps.insert(std::string(field_text(r.data(), kKeymap.field("term_type"))) + "/" +
                   std::string(field_text(r.data(), kKeymap.field("kbd_mode"))));
  for (const char* term : {"xterm     ", "xterm-256c", "screen    ", "screen-256", "tmux-256co", "linux     ",
                           "vt100     ", "dumb      ", "Windows   ", "vorn-test "})
    for (const char* mode : {"/MENU ENTRY", "/DATA ENTRY"}) EXPECT_EQ(keymaps.count(std::string(term) + mode), 1u);
  EXPECT_GT(sink_->find("0LA", "00", "MESSAGE")->records.size(), 400u);
  EXPECT_EQ(sink_->find("0SA", "00", "USER")->records.size(), 0u);  // no user, no password
  EXPECT_EQ(sink_->find("0SA", "00", "SYSPARM")->records.size(), 1u);
  EXPECT_EQ(sink_->find("0SA", "00", "DATABASE")->records.size(), 1u);
}

TEST_F(SeedData, ApplicationsAndSystemParameters) {
  std::set<std::string> appls;
  for (const auto& r : sink_->find("0SA", "00", "APPL")->records)
    appls.insert(std::string(field_text(r.data(), kAppl.field("appl"))) +
                 std::string(field_text(r.data(), kAppl.field("ver"))));
  EXPECT_EQ(appls, (std::set<std::string>{"0AD00", "0DB00", "0LA00", "0SA00", "DEM01"}));

  const auto& parm = sink_->find("0SA", "00", "SYSPARM")->records.at(0);
  const FieldLayout locale = kSysparm.field("locale");
  EXPECT_EQ(field_text(parm.data(), nested(locale, kLocaleArea.field("currency"))), "$  ");
  EXPECT_EQ(field_text(parm.data(), nested(locale, kLocaleArea.field("decimal_point"))), ".");
  EXPECT_EQ(field_text(parm.data(), nested(locale, kLocaleArea.field("separator"))), ",");
  EXPECT_EQ(get_uint(parm.data(), kSysparm.field("direct_proc_type")), 255u);
}

// Every standard text is there, within its width, one element per column;
// and the English texts are the very values the control block starts with,
// so that selecting English changes nothing on the screen.
TEST_F(SeedData, StandardTextsKeepTheControlBlockLayout) {
  const auto msgs = messages();
  for (const StandardText& st : kStandardTexts) {
    SCOPED_TRACE(st.msg_no);
    auto it = msgs.find(st.msg_no);
    ASSERT_NE(it, msgs.end());
    std::string text = it->second.second;
    EXPECT_EQ(it->second.first, 0u);  // plain text, no prefix
    ASSERT_LE(text.size(), st.span());
    text.resize(st.span(), ' ');
    for (uint32_t i = 0; i < st.count && st.count > 1; ++i) EXPECT_NE(text[i * st.width], ' ') << "column " << i;
  }

  // The control block as it starts, compared and then put back: the suite's
  // engine (its file manager and pools) stays as it is for the teardown.
  const ControlBlock running = ctl;
  ctl_fill_defaults();
  auto laid = [&](uint32_t no) {
    const StandardText* st = find_standard_text(no);
    std::string t = msgs.at(no).second;
    t.resize(st->span(), ' ');
    return t;
  };
  auto ctl_text = [](const void* p, size_t n) { return std::string(static_cast<const char*>(p), n); };
  EXPECT_EQ(laid(670), ctl_text(ctl.yes_no, 4));
  EXPECT_EQ(laid(680), ctl_text(ctl.operators, 14));
  EXPECT_EQ(laid(580), ctl_text(ctl.and_text, 3));
  EXPECT_EQ(laid(590), ctl_text(ctl.or_text, 3));
  EXPECT_EQ(laid(630), ctl_text(ctl.dr_text, 2));
  EXPECT_EQ(laid(640), ctl_text(ctl.cr_text, 2));
  EXPECT_EQ(laid(690), ctl_text(ctl.date_letters, 16));
  EXPECT_EQ(laid(700), ctl_text(ctl.julian_letters, 3));
  EXPECT_EQ(laid(710), ctl_text(ctl.ampm_letters, 4));
  EXPECT_EQ(laid(720), ctl_text(ctl.weekday_abbrevs, sizeof ctl.weekday_abbrevs));
  EXPECT_EQ(laid(730), ctl_text(ctl.weekday_names, sizeof ctl.weekday_names));
  EXPECT_EQ(laid(740), ctl_text(ctl.month_abbrevs, sizeof ctl.month_abbrevs));
  EXPECT_EQ(laid(750), ctl_text(ctl.month_names, sizeof ctl.month_names));
  const uint32_t label_msgs[kLabelCount] = {790, 780, 770, 920, 910, 800, 810, 820, 900, 880, 890};
  for (int i = 0; i < kLabelCount; ++i) EXPECT_EQ(laid(label_msgs[i]), ctl_text(ctl.labels[i], 30)) << i;
  ctl = running;
}

TEST_F(SeedData, MessageKindsAndTexts) {
  for (const auto& [no, m] : messages()) {
    SCOPED_TRACE(no);
    EXPECT_LE(m.first, 3u);
    EXPECT_FALSE(m.second.empty());
    if (no >= 524000 && no < 525000) continue;  // the collating table is binary
    for (char c : m.second) EXPECT_TRUE(c >= 0x20 && c < 0x7F) << "byte " << int(static_cast<uint8_t>(c));
  }
  // The collating sequence is 256 bytes, each byte its own weight.
  const std::string table = messages().at(524000).second;
  ASSERT_EQ(table.size(), 256u);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(static_cast<uint8_t>(table[i]), i);
}

// A message number in the code must have a text. Numbers of the message
// ranges are looked for in every source of the engine and the tools.
TEST_F(SeedData, EveryMessageNumberOfTheCodeHasAText) {
  const auto msgs = messages();
  const std::regex number(R"((^|[^0-9.x])((10[0-4]|20[0-8]|30[0-7])[0-9]{3})($|[^0-9]))");
  size_t seen = 0;
  for (const char* dir : {"/src", "/tools"}) {
    for (const auto& e : std::filesystem::recursive_directory_iterator(std::string(VORN_SOURCE_DIR) + dir)) {
      const std::string ext = e.path().extension().string();
      if (ext != ".cpp" && ext != ".h") continue;
      std::ifstream in(e.path());
      std::string line;
      for (int line_no = 1; std::getline(in, line); ++line_no) {
        for (std::sregex_iterator it(line.begin(), line.end(), number), end; it != end; ++it) {
          const uint32_t no = std::stoul((*it)[2].str());
          if (no > 104260 && no < 200000) continue;
          if ((no > 200860 && no < 300000) || no > 300700) continue;
          ++seen;
          EXPECT_TRUE(msgs.count(no)) << e.path().string() << ":" << line_no << ": message " << no << " has no text";
        }
      }
    }
  }
  EXPECT_GT(seen, 10u);  // the file statuses at least
}

// The option names answer by name and by code; the modes of the event
// trace's domain "MODE" stand beside them.
TEST_F(SeedData, OptionTokensAnswerBothWays) {
  const MemorySink::File* f = sink_->find("0AD", "00", "TOKEN");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->targ_appl, "0LA");
  std::map<std::string, uint32_t> by_name;
  std::map<uint32_t, std::string> by_code;  // the blank-char name of each code
  std::map<uint32_t, std::string> modes;    // the domain "MODE", the event trace's
  for (const auto& r : f->records) {
    const std::string domain(field_text(r.data(), kToken.field("domain")));
    if (domain.substr(0, 5) == "MODE ") {
      std::string text(field_text(r.data(), kToken.field("text")));
      const auto code = static_cast<uint32_t>(get_uint(r.data(), kToken.field("token_no")));
      modes[code] = text.erase(text.find_last_not_of(' ') + 1);
      continue;
    }
    ASSERT_EQ(domain.substr(0, 4), "OPT ");
    std::string name(field_text(r.data(), kToken.field("text")));
    name.erase(name.find_last_not_of(' ') + 1);
    const uint32_t code = static_cast<uint32_t>(get_uint(r.data(), kToken.field("token_no")));
    by_name[name] = code;
    if (field_text(r.data(), kToken.field("char")) == " ") by_code[code] = name;
  }
  // Each code has one name for the look-up by code.
  for (const auto& [name, code] : by_name) EXPECT_TRUE(by_code.count(code)) << name;
  EXPECT_EQ(by_name.size(), 170u);
  EXPECT_EQ(by_code.size(), 163u);  // seven codes have a second name
  for (uint32_t n = 0; n < 100; ++n) EXPECT_EQ(by_code[n], "OPTION " + std::to_string(n));
  EXPECT_EQ(by_name["ENTER"], 304u);
  EXPECT_EQ(by_name["CANCEL"], 278u);
  EXPECT_EQ(by_name["EMERGENCY END"], 274u);
  EXPECT_EQ(by_code[274], "END");
  EXPECT_EQ(by_name["SHOW MSG-2"], 279u);
  EXPECT_EQ(by_code[279], "SHOW MSG-1");
  EXPECT_EQ(by_name["FIND PATTERN"], 10012u);
  EXPECT_EQ(by_name["TAB 2"], 20000u);
  EXPECT_EQ(by_code[20026], "TAB DOWN");
  EXPECT_EQ(modes, (std::map<uint32_t, std::string>{{1, "ADD"}, {2, "DELETE"}, {3, "INQUIRE"}, {4, "CHANGE SELECTED"},
                                                      {5, "ROW FILL"}, {6, "SELECT"}, {7, "CHANGE"}}));
}

}  // namespace
}  // namespace vorn::seed
