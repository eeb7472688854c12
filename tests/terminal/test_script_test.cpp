#include "terminal/test_scripts/test_script.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "session/option_tokens.h"
#include "core/process_request.h"
#include "edit_fixture.h"
#include "terminal/test_scripts/screen_snapshot.h"

namespace vorn {
namespace {

namespace fs = std::filesystem;

// The option names the tests use, in place of the token file.
struct Name {
  const char* name;
  uint32_t code;
};
constexpr Name kNames[] = {{"END", 274}, {"CANCEL", 278}, {"TAB", 20000}, {"BACK TAB", 20001}, {"MACRO", 20020}, {"OPTION 7", 7}};

uint32_t code_of(std::string_view name) {
  for (const Name& n : kNames)
    if (name == n.name) return n.code;
  return kUnknownOptionCode;
}
std::string name_of(uint32_t code) {
  for (const Name& n : kNames)
    if (code == n.code) return n.name;
  return "";
}

// What a replay gives, as text: characters as they are, options as "<N>",
// key codes for the keyboard's place as "[hex]".
std::string replayed(const LoadedScript& script) {
  tm_replay() = ReplayQueue{};
  tm_replay_start(script.entries.data(), script.text.data());
  std::string out;
  for (;;) {
    int32_t key;
    uint8_t is_option;
    uint16_t code;
    if (tm_macro_next(&key, &is_option)) {
      out += is_option ? "<" + std::to_string(key) + ">" : std::string(1, static_cast<char>(key));
    } else if (tm_replay_key(&code)) {
      char hex[16];
      std::snprintf(hex, sizeof hex, "[%X]", code);
      out += hex;
    } else {
      return out;
    }
  }
}

class ScriptTest : public test::EditTest {
 protected:
  void SetUp() override {
    EditTest::SetUp();
    tm_set_script_option_names({code_of, name_of});
    for (const char* name : {"VORN_TST_DIR", "VORN_SCRIPT_OUT", "VORN_SCRIPT_IN", "VORN_SCRIPT_STEP"}) unsetenv(name);
    tm_reset_snapshots();
  }
  std::string path(const std::string& name) const { return root.path() + "/" + name; }
  void write_file(const std::string& name, const std::string& text) const {
    fs::create_directories(fs::path(path(name)).parent_path());
    std::ofstream(path(name), std::ios::binary) << text;
  }
  void set_process(const char* name) {
    uint8_t request[kInvocReqSize] = {};
    std::memset(request + 6, ' ', 30);
    std::memcpy(request + 6, name, std::strlen(name));
    os_set_cur_proc(request);
  }

  test::TempDataRoot root;
};

TEST(ScriptParse, LinesAndTheirEntries) {
  tm_set_script_option_names({code_of, name_of});
  setenv("VORN_TEST_SCRIPT_VALUE", "v#1", 1);
  unsetenv("VORN_TEST_SCRIPT_UNSET");
  struct Case {
    const char* name;
    std::string script;
    std::string replay;
  };
  const std::vector<Case> cases = {
      {"comment, option, text and a set variable", "#!a comment\n#END\nabc\n#$VORN_TEST_SCRIPT_VALUE\n",
       "<274>abcv#1"},
      {"only the line end goes, whichever it is", "ab\r\ncd\nef\r", "abcdef"},
      {"the last line keeps its last character", "#TAB\nxyz", "<20000>xyz"},
      {"blank lines and recorder comments", "\n\r\n!x\n! Currently executing: A\nq\n", "q"},
      {"an unset variable types nothing", "#$VORN_TEST_SCRIPT_UNSET\nz\n", "z"},
      {"text that begins like an option or a comment", "#=#TAB\n#=!x\n#=\n", "#TAB!x"},
      {"CANCEL is an option too", "#CANCEL\r\n#BACK TAB\n", "<278><20001>"},
      {"an option without a name by its code", "#20013\n#7\n", "<20013><7>"},
      {"key codes as the keyboard sends them", "#~0x171\nab\n#~0xa\n#~0X10D\n#~0xFFFE\n", "[171]ab[A][10D][FFFE]"},
      {"an empty script", "", ""},
  };
  for (const Case& c : cases) {
    LoadedScript script;
    std::string error;
    ASSERT_TRUE(parse_test_script(c.script, &script, &error)) << c.name << ": " << error;
    EXPECT_EQ(replayed(script), c.replay) << c.name;
    EXPECT_EQ(script.entries.back().kind, kReplayEnd) << c.name;
  }
}

TEST(ScriptParse, LongLinesAreReadWholeBeyondWhatOneEntryHolds) {
  tm_set_script_option_names({code_of, name_of});
  std::string line(70000, 'x');
  for (size_t i = 0; i < line.size(); i += 997) line[i] = static_cast<char>('a' + i % 26);
  const std::string script_text = line + "\n#END\n" + line + "\n";
  LoadedScript script;
  std::string error;
  ASSERT_TRUE(parse_test_script(script_text, &script, &error)) << error;
  EXPECT_EQ(replayed(script), line + "<274>" + line);
}

TEST(ScriptParse, AnUnknownOptionNameRefusesTheScriptWithItsLine) {
  tm_set_script_option_names({code_of, name_of});
  LoadedScript script;
  std::string error;
  EXPECT_FALSE(parse_test_script("ab\n#!fine\n#ENDD\n#END\n", &script, &error));
  EXPECT_EQ(error, "line 3: unknown option name \"ENDD\"");
  EXPECT_TRUE(script.entries.empty());
  for (const char* bad : {"#\n", "#123456\n", "#70000\n", "#12a\n"}) {
    EXPECT_FALSE(parse_test_script(bad, &script, &error)) << bad;
    EXPECT_EQ(error.substr(0, 28), "line 1: unknown option name ") << bad;
  }
  for (const std::string bad : {"", "171", "0x", "0x0", "0xFFFF", "0x10000", "0x1g", " 0x1"}) {
    EXPECT_FALSE(parse_test_script("a\n#~" + bad + "\n", &script, &error)) << bad;
    EXPECT_EQ(error, "line 2: bad key code \"" + bad + "\"");
  }
}

TEST_F(ScriptTest, ALoadedScriptDrivesTheEditor) {
  write_file("in.scr", "#!fills two fields\nhello\n#TAB\npw\n#END\n");
  setenv("VORN_SCRIPT_IN", path("in.scr").c_str(), 1);
  tm_script_init();
  const EditBlock block = edit(2, 8);
  EXPECT_EQ(block.key, kOptEnd);
  EXPECT_EQ(field('A').value, "hellof    ");
  EXPECT_EQ(field('B').value, "pw    ");
  // The replay stops at its end and is not restarted: the keyboard follows.
  type("k");
  option(kOptEnd);
  edit(2, 8);
  EXPECT_EQ(field('A').value, "kellof    ");
  EXPECT_FALSE(tm_replay().active);
}

// A key code of a script is the keyboard's next key: it goes through the
// keymap (Escape, then the option's key is END here).
TEST_F(ScriptTest, AScriptsKeyCodesGoThroughTheKeymap) {
  char script[64];
  std::snprintf(script, sizeof script, "x\n#~0x%X\n#~0x%X\n", test::kEscapeKey, test::option_key(kOptEnd));
  write_file("keys.scr", script);
  setenv("VORN_SCRIPT_IN", path("keys.scr").c_str(), 1);
  tm_script_init();
  EXPECT_EQ(edit(2, 8).key, kOptEnd);
  EXPECT_EQ(field('A').value, "xbcdef    ");
  EXPECT_EQ(headless->queued(), 0u);
}

// A CANCEL the script holds next is the user's CANCEL typed into a run that
// polls for it: the poll takes it once, and the next screen still reads it.
TEST(ScriptBreak, ACancelHeldNextReachesOneBreakPollAndStaysForTheScreen) {
  struct Case {
    const char* name;
    std::string script;
    bool breaks;
  } cases[] = {{"the CANCEL option", "#CANCEL\n", true},
               {"the break key", "#~0x3\n", true},
               {"another option", "#END\n#CANCEL\n", false},
               {"text", "x\n#CANCEL\n", false}};
  tm_set_script_option_names({code_of, name_of});
  for (const Case& c : cases) {
    LoadedScript script;
    std::string error;
    ASSERT_TRUE(parse_test_script(c.script, &script, &error)) << error;
    tm_replay() = ReplayQueue{};
    tm_replay_start(script.entries.data(), script.text.data());
    EXPECT_EQ(tm_replay_break(), c.breaks) << c.name;
    EXPECT_FALSE(tm_replay_break()) << c.name << ": a second poll";
    if (c.breaks) {
      EXPECT_EQ(replayed(script), c.script[1] == 'C' ? "<278>" : "[3]") << c.name;
    }
  }
  tm_replay() = ReplayQueue{};
  tm_set_script_option_names({});
}

TEST_F(ScriptTest, TheDashZArgumentComesBeforeTheSetting) {
  write_file("arg.scr", "A\n#END\n");
  write_file("env.scr", "E\n#END\n");
  setenv("VORN_SCRIPT_IN", path("env.scr").c_str(), 1);
  std::string arg0 = "vorn", arg1 = "-z", arg2 = path("arg.scr");
  char* argv[] = {arg0.data(), arg1.data(), arg2.data(), nullptr};
  ctl.arg_count = 3;
  ctl.arg_vector = argv;
  tm_script_init();
  edit(2, 8);
  EXPECT_EQ(field('A').value, "Abcdef    ");
  ctl.arg_count = 2;  // "-z" without a path: no replay at all
  tm_script_init();
  EXPECT_FALSE(tm_replay().active);
  ctl.arg_count = 0;
  ctl.arg_vector = nullptr;
}

TEST_F(ScriptTest, AScriptThatCannotBeLoadedIsReportedAndNotReplayed) {
  test::CapturedReports reports;
  write_file("bad.scr", "ab\n#NO SUCH\n");
  EXPECT_FALSE(tm_script_load(path("bad.scr")));
  EXPECT_FALSE(tm_script_load(path("missing.scr")));
  ASSERT_EQ(reports.count(), 2u);
  EXPECT_NE(reports.texts()[0].find("bad.scr, line 2: unknown option name \"NO SUCH\""), std::string::npos)
      << reports.texts()[0];
  EXPECT_NE(reports.texts()[1].find("missing.scr cannot be opened"), std::string::npos) << reports.texts()[1];
  EXPECT_FALSE(tm_replay().active);
}

// A recording that cannot be made (its directory is a file) is reported, and
// the run goes on without one.
TEST_F(ScriptTest, ARecordingThatCannotBeMadeIsReported) {
  test::CapturedReports reports;
  write_file("plain", "a file, not a directory");
  setenv("VORN_SCRIPT_OUT", path("plain/run.scr").c_str(), 1);
  tm_script_init();
  unsetenv("VORN_SCRIPT_OUT");
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_NE(reports.texts()[0].find(path("plain/run.scr") + " cannot be written; the run is not recorded"),
            std::string::npos)
      << reports.texts()[0];
  EXPECT_FALSE(tm_script_recording());
  type("ab");
  option(kOptEnd);
  edit(2, 8);
  EXPECT_EQ(field('A').value.substr(0, 2), "ab");
}

TEST_F(ScriptTest, ARecordedRunIsWrittenByteForByteAndReplaysTheSame) {
  setenv("VORN_SCRIPT_OUT", path("rec/dir/run.scr").c_str(), 1);
  tm_script_init();
  set_process("ORDERS ENTRY");
  type("ab");
  option(kOptEnd);
  edit(2, 8);
  set_process("CUSTOMERS");
  type("#");
  headless->push_key(0x165);  // the keypad's 5
  option(20012);              // no name in the test's token list
  option(20000);
  type("cd");                 // field B hides its input: a password
  option(20000);
  option(20001);
  type("e");
  option(kOptEnd);
  edit(2, 8);
  const std::string a = field('A').value, b = field('B').value;
  tm_script_end();
  const std::string pad_orders(18, ' '), pad_customers(21, ' ');
  // What was typed into the hidden field is not in the script: each run of
  // it is typed from a variable.
  EXPECT_EQ(test::read_text_file(path("rec/dir/run.scr")),
            "\n! Currently executing: ORDERS ENTRY" + pad_orders + "\nab\n#END" + "\n! Currently executing: CUSTOMERS" +
                pad_customers +
                "\n#=#5\n#20012\n#TAB\n#$VORN_SCRIPT_HIDDEN_1\n#TAB\n#BACK TAB\n#$VORN_SCRIPT_HIDDEN_2\n#END\n");

  // Replayed on a fresh screen with the variables set: the same fields.
  reset();
  unsetenv("VORN_SCRIPT_OUT");
  setenv("VORN_SCRIPT_IN", path("rec/dir/run.scr").c_str(), 1);
  setenv("VORN_SCRIPT_HIDDEN_1", "cd", 1);
  setenv("VORN_SCRIPT_HIDDEN_2", "e", 1);
  tm_script_init();
  unsetenv("VORN_SCRIPT_HIDDEN_1");
  unsetenv("VORN_SCRIPT_HIDDEN_2");
  edit(2, 8);
  edit(2, 8);
  EXPECT_EQ(field('A').value, a);
  EXPECT_EQ(field('B').value, b);
  EXPECT_EQ(a, "#5cdef    ");
  EXPECT_EQ(b, "ed    ");  // "e" over the first cell, after BACK TAB
}

TEST_F(ScriptTest, MacrosDefinedAndPlayedWhileRecordingReplayTheSame) {
  setenv("VORN_SCRIPT_OUT", path("macro.scr").c_str(), 1);
  tm_script_init();
  option(20020);
  option(7);
  type("hi");
  option(20020);
  option(20000);
  option(7);  // plays "hi" into field B
  option(kOptEnd);
  edit(2, 8);
  EXPECT_EQ(field('A').value, "hicdef    ");
  EXPECT_EQ(field('B').value, "hi    ");
  tm_script_end();
  const std::string script = test::read_text_file(path("macro.scr"));
  EXPECT_EQ(script.substr(script.find("\n#MACRO")), "\n#MACRO\n#OPTION 7\nhi\n#MACRO\n#TAB\n#OPTION 7\n#END\n")
      << "the keys the macro played are not in the script";

  // Replayed: the macro is defined again, plays, and the script goes on
  // after it (its END ends the edit; no key comes from the keyboard).
  reset();
  unsetenv("VORN_SCRIPT_OUT");
  setenv("VORN_SCRIPT_IN", path("macro.scr").c_str(), 1);
  tm_script_init();
  EXPECT_EQ(edit(2, 8).key, kOptEnd);
  EXPECT_EQ(field('A').value, "hicdef    ");
  EXPECT_EQ(field('B').value, "hi    ");
  EXPECT_EQ(headless->queued(), 0u);
}

TEST_F(ScriptTest, SnapshotsAreNumberedIntoActualOrExpect) {
  setenv("VORN_TST_DIR", path("t").c_str(), 1);
  tm_script_init();
  ASSERT_TRUE(tm_test_mode());
  type("zz");
  option(kOptEnd);
  edit(2, 8);
  type("secret");
  option(kOptEnd);
  edit(4, 8);
  // No snapshot after a double click or a show-only pass.
  mouse(MouseReport::Action::double_click, 0, 0);
  edit(2, 8);
  EditBlock show{&desc, kEditShowOnly};
  tm_edit_field(&show);
  EXPECT_EQ(tm_snapshot_count(), 2u);

  const std::string first = test::read_text_file(path("t/actual/screen.000"));
  ASSERT_EQ(first.size(), 24u * 81u);
  for (int r = 0; r < 24; ++r) EXPECT_EQ(first[static_cast<size_t>(r) * 81 + 80], '\n');
  EXPECT_EQ(first.substr(81, 17), "Name:  zzcdef    ");
  const std::string second = test::read_text_file(path("t/actual/screen.001"));
  EXPECT_EQ(second.substr(3 * 81, 13), "Pass:" + std::string(8, ' ')) << "hidden input is never in a snapshot";
  EXPECT_EQ(field('B').value, "secret");
  EXPECT_FALSE(fs::exists(path("t/actual/screen.002")));
  EXPECT_FALSE(fs::exists(path("t/expect")));

  // While a script is recorded the snapshots are the expected ones; the
  // count goes on.
  setenv("VORN_SCRIPT_OUT", path("t/run.scr").c_str(), 1);
  tm_script_init();
  option(kOptEnd);
  edit(2, 8);
  EXPECT_TRUE(fs::exists(path("t/expect/screen.002")));
  tm_script_end();
  // Nor after a pending-CANCEL check.
  edit(2, 8, kEditCancelCheck);
  EXPECT_EQ(tm_snapshot_count(), 3u);
}

TEST_F(ScriptTest, WithoutATestDirectoryNoSnapshot) {
  tm_script_init();
  option(kOptEnd);
  edit(2, 8);
  EXPECT_FALSE(tm_test_mode());
  EXPECT_EQ(tm_snapshot_count(), 0u);
}

class StepTest : public ScriptTest {
 protected:
  void start(const std::string& script) {
    write_file("step.scr", script);
    setenv("VORN_SCRIPT_IN", path("step.scr").c_str(), 1);
    setenv("VORN_SCRIPT_STEP", "", 1);
    tm_script_init();
    ASSERT_EQ(tm_step_mode(), 1);
  }
};

TEST_F(StepTest, AnyKeyDeliversAndCEndsStepping) {
  start("q\n#TAB\nr\n#END\nlater\n#END\n");
  type("x");  // before TAB: delivered
  type("c");  // before END: delivered, no more stops
  EXPECT_EQ(edit(2, 8).key, kOptEnd);
  EXPECT_EQ(field('A').value, "qbcdef    ");
  EXPECT_EQ(field('B').value, "r     ");
  EXPECT_EQ(tm_step_mode(), 0);
  EXPECT_EQ(edit(6, 8).key, kOptEnd);
  EXPECT_EQ(field('C').value, "LATE");
  EXPECT_EQ(headless->queued(), 0u);
}

TEST_F(StepTest, EEndsTheReplay) {
  start("#TAB\nr\n#END\n");
  type("E");
  type("k");
  option(kOptEnd);
  edit(2, 8);
  EXPECT_EQ(field('A').value, "kbcdef    ");
  EXPECT_EQ(field('B').value, "      ");
  EXPECT_FALSE(tm_replay().active);
}

TEST_F(StepTest, PPausesAndTheMacroKeyResumesWithoutAStop) {
  start("#TAB\nr\n#END\n");
  type("p");   // pause before TAB
  type("zz");  // the keyboard is free
  option(20020);
  type("y");  // before END, stepping again
  const EditBlock block = edit(2, 8);
  EXPECT_EQ(block.key, kOptEnd);
  EXPECT_EQ(field('A').value, "zzcdef    ");
  EXPECT_EQ(field('B').value, "r     ");
  EXPECT_EQ(tm_step_mode(), 1);
  EXPECT_EQ(headless->queued(), 0u);
  EXPECT_FALSE(tm_replay().defining != kNoMacro) << "the macro key resumed; it defined no macro";
}

TEST_F(StepTest, AMacroPlayedWhilePausedLeavesTheScriptPaused) {
  // Macro 7 types "m" (defined before the script; while paused the macro
  // key resumes instead).
  option(20020);
  option(7);
  type("m");
  option(20020);
  option(kOptEnd);
  edit(2, 8);
  start("#TAB\nr\n#END\n");
  type("p");
  option(7);      // plays while the script waits
  option(20020);  // resume
  type("y");      // before END
  EXPECT_EQ(edit(2, 9).key, kOptEnd);
  EXPECT_EQ(field('A').value, "mmcdef    ");
  EXPECT_EQ(field('B').value, "r     ");
  EXPECT_EQ(headless->queued(), 0u);
}

}  // namespace
}  // namespace vorn
