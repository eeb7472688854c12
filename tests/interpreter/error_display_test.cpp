// The error display: the record it stores, the process it runs, and what
// happens when that process cannot run.
#include "core/process_request.h"
#include "files/front/record_access.h"
#include "core/startup_seams.h"
#include "files/front/record_wrappers.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

struct Shown {
  std::string process;
  uint8_t invoc_type = 0;
  std::string text;
  uint8_t proc_type = 0;
  int runs = 0;
};
Shown shown;
uint32_t display_result = 1;
bool display_runs = true;

// Plays the "ERROR MESSAGE" process: reads record 1 as its screens would.
bool play_display(uint8_t* request) {
  shown.process = std::string(field_text(request, kInvocReq.field("name")));
  shown.invoc_type = request[kInvocReq.field("invoc_type").offset];
  const uint8_t* record = fm_read_addr(error_display_file(), 1);
  if (record) {
    shown.text = std::string(field_text(record, kErrorDisplayRecord.field("text1")));
    while (!shown.text.empty() && shown.text.back() == ' ') shown.text.pop_back();
    shown.proc_type = record[48];
  }
  ++shown.runs;
  put_uint(request, kInvocReq.field("proc_result"), display_result);
  return display_runs;
}

class ErrorDisplay : public InterpreterTest {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    rt_cmpl_err();
    shown = Shown{};
    display_result = 1;
    display_runs = true;
    startup_seams.pi_exec = play_display;
  }
  void TearDown() override {
    startup_seams.pi_exec = nullptr;
    InterpreterTest::TearDown();
  }
  uint32_t show(const std::string& text) {
    return protected_call([&] { ii_show_error(&process, text.data(), text.size()); });
  }
};

TEST_F(ErrorDisplay, EachErrorRewritesTheOneRecordAndRunsTheDisplay) {
  EXPECT_EQ(show("first failure"), kJumpNormal);
  EXPECT_EQ(shown.process, "ERROR MESSAGE" + std::string(17, ' '));
  EXPECT_EQ(shown.invoc_type, kInvocDetached);
  EXPECT_EQ(shown.text, "first failure");
  EXPECT_EQ(shown.proc_type, kNoProcessType);
  EXPECT_EQ(show(std::string(700, 'x')), kJumpNormal);
  EXPECT_EQ(shown.text, std::string(608, 'x'));  // the text field's width
  EXPECT_EQ(fm_read_addr(error_display_file(), 2), nullptr);  // still one record
  EXPECT_EQ(shown.runs, 2);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(ErrorDisplay, OnlyAnAbortOfTheDisplayLeavesTheCallersLevel) {
  display_result = 4;  // cancelled: back to the caller
  EXPECT_EQ(show("cancelled"), kJumpNormal);
  display_result = kProcessAborted;
  EXPECT_EQ(show("aborted"), kProcessAborted);
}

TEST_F(ErrorDisplay, WithoutItsProcessTheErrorIsReportedInstead) {
  display_runs = false;  // "ERROR MESSAGE" is not in this data root
  EXPECT_EQ(show("no display process"), kJumpNormal);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"no display process"});
  startup_seams.pi_exec = nullptr;  // no process runtime at all
  reports.clear();
  EXPECT_EQ(show("no runtime"), kJumpNormal);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"no runtime"});
}

// An error raised while the display runs is reported, not displayed again.
TEST_F(ErrorDisplay, AnErrorDuringTheDisplayIsNotDisplayedAgain) {
  startup_seams.pi_exec = [](uint8_t* request) {
    ii_show_error(nullptr, "inner", 5);
    return play_display(request);
  };
  EXPECT_EQ(show("outer"), kJumpNormal);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"inner"});
  EXPECT_EQ(shown.text, "inner");  // the latest record is what the screen shows
}

TEST_F(ErrorDisplay, CompileErrorFileAndRequest) {
  ASSERT_NE(cmpl_err_file(), nullptr);
  uint8_t record[kCmplErrRecordSize] = {};
  std::memcpy(record, "0LA00\x02" "SOME PROCESS", 18);
  EXPECT_TRUE(write_from(cmpl_err_file(), record, sizeof record));
  // The key refuses a second record with the same identity and number.
  EXPECT_FALSE(write_from(cmpl_err_file(), record, sizeof record));
  EXPECT_EQ(field_text(cmpl_err_request(), kInvocReq.field("name")), "EM BUILD ERRORS" + std::string(15, ' '));
  EXPECT_EQ(field_text(cmpl_err_request(), kInvocReq.field("application")), "0LA");
  EXPECT_EQ(cmpl_err_request()[kInvocReq.field("proc_type").offset], kProcInput);
}

}  // namespace
}  // namespace vorn::test
