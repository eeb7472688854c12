#include "terminal/keys/key_input.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "session/startup.h"
#include "core/system_services.h"
#include "terminal/keys/key_codes.h"
#include "terminal/screen/key_file.h"
#include "terminal/screen/screen_output.h"
#include "key_input_fixture.h"
#include "terminal/window/terminal_window.h"

namespace vorn {
namespace {

class KeyInputTest : public test::KeyInputTest {
 protected:
  // The exit code the program would end with at the next wait.
  int64_t end_code() {
    try {
      key();
    } catch (const ProgramEnd& end) {
      return end.code();
    }
    return -1;
  }
};

TEST_F(KeyInputTest, BytesBecomeKeyCodesAndTheScreenIsShownFirst) {
  put(1, 1, "Name:");
  headless->push_bytes("a\x01 \x1b[1;2P");
  headless->push_bytes("\x1b[3;5");
  headless->push_bytes("~\xc3\xa9");
  headless->push_key(0x179);
  const uint16_t expected[] = {97, 1, 0x120, 0x370, 0x52E, 0xE9, 0x179};
  for (uint16_t code : expected) EXPECT_EQ(key(), code);
  EXPECT_TRUE(headless->started());
  EXPECT_EQ(headless->shown_row(0).substr(0, 5), "Name:");
}

TEST_F(KeyInputTest, TheEndOfInputEndsTheProgramAfterTheKeysBeforeIt) {
  headless->push_bytes("x\x1b");  // the Escape is the last thing typed
  EXPECT_EQ(key(), 'x');
  EXPECT_EQ(key(), 0x11B);
  testing::internal::CaptureStderr();
  EXPECT_EQ(end_code(), kExitInputEnded);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("input has ended"), std::string::npos);
  EXPECT_FALSE(headless->started());  // the terminal was given back
  EXPECT_EQ(end_code(), kExitInputEnded);  // and stays ended
}

TEST_F(KeyInputTest, HangupAndTerminationEndWithTheirCodes) {
  for (auto [kind, code] : {std::pair{TermInput::Kind::hangup, kExitInputEnded},
                            std::pair{TermInput::Kind::terminate, kExitTerminated}}) {
    SetUp();
    headless->push(TermInput::of(kind));
    headless->push_key('k');  // never read: the input is over
    testing::internal::CaptureStderr();
    EXPECT_EQ(end_code(), code);
    testing::internal::GetCapturedStderr();
  }
}

TEST_F(KeyInputTest, PendingEventsComeFirstInTheOrderTheyCame) {
  headless->push_bytes("xy");
  headless->push_key('z');
  set_message_pump(tm_pump_step);
  EXPECT_FALSE(ss_peek_msg());  // x is a key: it waits in the pending list
  EXPECT_FALSE(ss_peek_msg());  // y too
  TermEvent early;
  early.key = 'w';
  TermEvent copy;
  tm_push_event(early);
  EXPECT_EQ(key(), 'x');
  EXPECT_EQ(key(), 'y');
  EXPECT_EQ(key(), 'w');
  EXPECT_EQ(key(), 'z');
  EXPECT_FALSE(tm_pop_event(&copy));
  set_message_pump(nullptr);
}

TEST_F(KeyInputTest, AnEmptyPumpStepIsNotTheEndUntilTheInputIsOver) {
  set_message_pump(tm_pump_step);
  EXPECT_FALSE(ss_peek_msg());  // the headless queue is empty: the input is over
  testing::internal::CaptureStderr();
  EXPECT_EQ(end_code(), kExitInputEnded);
  testing::internal::GetCapturedStderr();
  set_message_pump(nullptr);
}

uint32_t fake_options(std::string_view name) {
  if (name == "END") return 274;
  if (name == "F10") return 20012;
  return 278;
}

// Row 3: legends and words; row 5 from column 20: an input field.
class ClickTest : public KeyInputTest {
 protected:
  void SetUp() override {
    KeyInputTest::SetUp();
    put(3, 1, "1) Add  12) Change  300) Big  Press END or F10 to leave");
    put(5, 1, "Customer:", {{1, 9, 0}, {20, 10, 0x000F}});
    tm_set_option_lookup(fake_options);
  }
  void TearDown() override { tm_set_option_lookup(nullptr); }

  // What a click on a cell (from 0) gives: the command, or the key after it
  // when the click meant nothing.
  uint32_t clicked(uint16_t r, uint16_t c) {
    click(r, c);
    return commanded();
  }
};

TEST_F(ClickTest, LegendsGiveTheirNumbers) {
  EXPECT_EQ(clicked(2, 0), 1u);   // on the digit
  EXPECT_EQ(clicked(2, 1), 1u);   // on ")"
  EXPECT_EQ(clicked(2, 8), 12u);  // first digit of 12
  EXPECT_EQ(clicked(2, 9), 12u);
  EXPECT_EQ(clicked(2, 10), 12u);
  EXPECT_EQ(clicked(2, 20), 0u);  // 300 is no legend
  EXPECT_EQ(clicked(2, 22), 0u);
}

TEST_F(ClickTest, WordsGiveTheOptionOfTheirName) {
  EXPECT_EQ(clicked(2, 36), 274u);  // on "END"
  EXPECT_EQ(clicked(2, 38), 274u);
  EXPECT_EQ(clicked(2, 43), 20012u);  // "F10": letters and digits
  EXPECT_EQ(clicked(2, 50), 0u);      // "leave" is no option
  EXPECT_EQ(clicked(2, 79), 0u);      // a blank after the text
  EXPECT_EQ(clicked(2, 4), 0u);       // "Add"
}

TEST_F(ClickTest, InputCellsAndDoubleClicksGiveTheirCell) {
  EXPECT_EQ(clicked(4, 25), kCommandInputClick);
  EXPECT_EQ(row, 4);
  EXPECT_EQ(col, 25);
  EXPECT_EQ(clicked(4, 5), 0u);  // "Customer" is no option

  headless->push(TermInput{});  // a timeout: nothing
  mouse(MouseReport::Action::double_click, 7, 9);
  ASSERT_EQ(key(), kKeyCommand);
  EXPECT_EQ(command, kCommandDoubleClick);
  EXPECT_EQ(row, 7);
  EXPECT_EQ(col, 9);
}

TEST_F(ClickTest, TwoQuickPressesOnOneCellAreADoubleClick) {
  mouse(MouseReport::Action::press, 10, 10, 1000);
  mouse(MouseReport::Action::release, 10, 10, 1050);
  mouse(MouseReport::Action::press, 10, 10, 1300);
  mouse(MouseReport::Action::release, 10, 10, 1350);
  // Slow, or on another cell: no double click.
  mouse(MouseReport::Action::press, 10, 10, 5000);
  mouse(MouseReport::Action::press, 10, 11, 5100);
  mouse(MouseReport::Action::press, 10, 11, 9000);
  headless->push_key('.');
  ASSERT_EQ(key(), kKeyCommand);
  EXPECT_EQ(command, kCommandDoubleClick);
  EXPECT_EQ(key(), '.');
}

TEST_F(ClickTest, OtherButtonsAndOffScreenCellsMeanNothing) {
  mouse(MouseReport::Action::release, 2, 0, 0, MouseReport::Button::middle);
  mouse(MouseReport::Action::release, 30, 0);
  mouse(MouseReport::Action::release, 2, 90);
  headless->push_key('.');
  EXPECT_EQ(key(), '.');
}

TEST(KeyFile, EntriesOfEveryKind) {
  std::vector<TermInput> inputs;
  std::string error;
  ASSERT_TRUE(parse_key_file("# a comment\n\n0x170\n274\n\"ab \\\"c\\\"\"\nraw \\e[1;2P\\x41\nclick 3 4\ndclick 5 6\n",
                             &inputs, &error))
      << error;
  ASSERT_EQ(inputs.size(), 7u);
  EXPECT_EQ(inputs[0].key, 0x170);
  EXPECT_EQ(inputs[1].key, 274);
  EXPECT_EQ(inputs[2].bytes, "ab \"c\"");
  EXPECT_EQ(inputs[3].bytes, "\x1b[1;2PA");
  EXPECT_EQ(inputs[4].mouse.action, MouseReport::Action::press);
  EXPECT_EQ(inputs[5].mouse.action, MouseReport::Action::release);
  EXPECT_EQ(inputs[5].mouse.row, 3);
  EXPECT_EQ(inputs[5].mouse.col, 4);
  EXPECT_EQ(inputs[6].mouse.action, MouseReport::Action::double_click);
}

TEST(KeyFile, FaultsNameTheirLine) {
  for (const char* bad : {"0", "0x10000", "\"open", "raw \\q", "raw \\x4", "click 1", "dclick a b", "hello"}) {
    std::vector<TermInput> inputs;
    std::string error;
    EXPECT_FALSE(parse_key_file(std::string("0x41\n") + bad + "\n", &inputs, &error)) << bad;
    EXPECT_EQ(error.rfind("line 2:", 0), 0u) << error;
  }
  // A line of a file that is no key file (binary, or very long) is shown
  // cut, and with nothing that could steer the terminal it is shown on.
  struct Shown {
    std::string line;
    std::string error;
  } shown[] = {
      {"\x1b[2J\x1b]0;title\x07 \xff\x80", "line 1: cannot read \"?[2J?]0;title? ??\""},
      {std::string(100, 'z'), "line 1: cannot read \"" + std::string(60, 'z') + "...\""},
  };
  for (const Shown& c : shown) {
    std::vector<TermInput> inputs;
    std::string error;
    EXPECT_FALSE(parse_key_file(c.line + "\n", &inputs, &error));
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(KeyInputTest, TheHeadlessBackendTypesTheKeyFile) {
  test::TempDataRoot root;
  const std::string path = root.path() + "/keys";
  std::ofstream(path) << "\"hi\"\n0x179\n";
  tm_use_backend(nullptr);
  setenv("VORN_TERMINAL", "headless", 1);
  setenv("VORN_KEY_FILE", path.c_str(), 1);
  ASSERT_EQ(tm_create_window(nullptr), kScreenRows);
  EXPECT_EQ(std::string(tm_backend()->name()), "headless");
  EXPECT_EQ(key(), 'h');
  EXPECT_EQ(key(), 'i');
  EXPECT_EQ(key(), 0x179);
  testing::internal::CaptureStderr();
  EXPECT_EQ(end_code(), kExitInputEnded);
  testing::internal::GetCapturedStderr();

  // A key file that is missing, or a directory (which opens but reads as
  // nothing), is refused instead of taken for an empty one.
  for (const std::string& bad : {root.path() + "/missing", root.path()}) {
    tm_use_backend(nullptr);
    setenv("VORN_KEY_FILE", bad.c_str(), 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(tm_create_window(nullptr), 0) << bad;
    EXPECT_NE(testing::internal::GetCapturedStderr().find("the key file " + bad), std::string::npos) << bad;
  }
  unsetenv("VORN_KEY_FILE");
  unsetenv("VORN_TERMINAL");
}

}  // namespace
}  // namespace vorn
