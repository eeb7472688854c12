/*
 * Follows a system error from sys_err or err_report to where it ends up: the shared errbuf,
 * standard error, the system-error log, the captured reports or the error window. The plain tests
 * check text and layout. The window tests put a scripted FakeHost in place of the window manager
 * and run the report inside protected_call, whose result tells whether the process went on or was
 * abandoned. Buffer, window host, screen state and control block are shared by the whole program,
 * so tests reset them with fresh_engine before they report anything.
 */
#include "core/error_report.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/cancel_hold.h"
#include "core/control_block.h"
#include "core/error_window.h"
#include "core/process_request.h"
#include "core/recovery_levels.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// The text may have at most 72 characters. A longer one would make the subtraction wrap round to a
// huge count, and the string constructor would throw.
std::string pad72(const std::string& s) { return s + std::string(72 - s.size(), ' '); }
std::string at(size_t col, const std::string& s) { return pad72(std::string(col, ' ') + s); }

// A file that cannot be opened gives an empty string, so a missing log shows up as a failed
// comparison.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// errbuf keeps one byte for the terminating zero. "f() - " takes 6 characters, which leaves
// kErrbufSize - 7 for the x's. The second half checks the same limit for err_report, which adds
// the message number to its text.
TEST(ErrorReport, FormattingIntoErrbufIsCutAtItsEnd) {
  test::fresh_engine();
  test::CapturedReports reports;
  const std::string huge(5000, 'x');
  sys_err("TS", 1, "f() - %s", huge.c_str());
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(std::strlen(errbuf), kErrbufSize - 1);
  EXPECT_EQ(reports.all()[0].text, "f() - " + std::string(kErrbufSize - 7, 'x'));

  err_report(200020, huge.c_str(), "BI", 2);
  EXPECT_EQ(std::strlen(errbuf), kErrbufSize - 1);
}

std::string fake_translation(uint32_t message) { return "message " + std::to_string(message) + " text"; }

// Until a translator is set, the bare number follows the text; with one, its answer takes the
// number's place. The translator is global, so the former one is put back before the checks, where
// a failing ASSERT could leave the test early.
TEST(ErrorReport, ReportWithMessageNumberJoinsTextAndTranslation) {
  test::fresh_engine();
  test::CapturedReports reports;
  err_report(200020, "can't start USER file", "BI", 7);
  const MessageTranslator old = set_message_translator(fake_translation);
  err_report(200150, "can't close USER file", "BI", 8);
  set_message_translator(old);
  ASSERT_EQ(reports.count(), 2u);
  EXPECT_EQ(reports.all()[0].text, "can't start USER file - 200020");
  EXPECT_EQ(reports.all()[1].text, "can't close USER file - message 200150 text");
  EXPECT_EQ(reports.all()[1].module, "BI");
  EXPECT_EQ(reports.all()[1].line, 8);
}

// The first err_echo must print nothing, since echoing is still off, so the one expected line
// comes from the second call.
TEST(ErrorReport, EchoOnlyWhenAsked) {
  test::fresh_engine();
  err_format("tr_file() - open failed");
  testing::internal::CaptureStderr();
  err_echo();
  ctl.echo_errors = 1;
  err_echo();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "MACROS - tr_file() - open failed\n");
}

// Standard input is a pipe holding a line: a notice must neither wait on it
// nor consume it.
TEST(ErrorReport, NoticeWithoutTerminalReturnsAndLogs) {
  test::fresh_engine();
  test::TempDataRoot root;
  const std::string log = root.path() + "/syserr.log";
  setenv("VORN_SYS_ERR_LOG", log.c_str(), 1);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  ASSERT_EQ(write(fds[1], "x\n", 2), 2);
  // The real standard input is kept and descriptor 0 is pointed at the pipe, so code that reads
  // standard input would take the line written above.
  const int saved_stdin = dup(0);
  dup2(fds[0], 0);

  testing::internal::CaptureStderr();
  sys_err("BI", 12, "VORN Startup Failure: %s", "no data root");
  sys_err("MM", 3, "mm_alloc() - zero bytes requested");
  const std::string err = testing::internal::GetCapturedStderr();

  // The write end is still open, so reading an emptied pipe would wait for ever. Non-blocking mode
  // turns that into a failed read, which the last check sees as an empty string.
  fcntl(0, F_SETFL, O_NONBLOCK);
  char left[8] = {};
  const ssize_t n = read(0, left, sizeof left);
  // Standard input and the environment are restored before the comparisons, so later tests find
  // them as they were.
  dup2(saved_stdin, 0);
  close(saved_stdin);
  close(fds[0]);
  close(fds[1]);
  unsetenv("VORN_SYS_ERR_LOG");

  // Standard error and the log receive the same text. It names the module but not the line number
  // passed to sys_err.
  const std::string expected =
      "VORN Error Detected: BI - VORN Startup Failure: no data root\n"
      "VORN Error Detected: MM - mm_alloc() - zero bytes requested\n";
  EXPECT_EQ(err, expected);
  EXPECT_EQ(read_file(log), expected);
  EXPECT_EQ(std::string(left, n > 0 ? static_cast<size_t>(n) : 0), "x\n");
}

// ---- the error window ----

TEST(ErrorWindow, TextLayoutWithProcessLine) {
  test::fresh_engine();
  // The stored type name is padded with blanks to eight characters; the process line shows it
  // without them.
  ctl.process_type_names[kProcInput] = {8, "INPUT   "};
  uint8_t request[kInvocReqSize] = {};
  put_text(request, kInvocReq.field("application"), "ABC");
  put_uint(request, kInvocReq.field("proc_type"), kProcInput);
  put_text(request, kInvocReq.field("name"), "ORDERS");
  // The rows are indexed from 0 and filled to 72 columns. Headings, module and process are
  // centred, rounding down: "MODULE: FM.1234" has 15 characters, and (72 - 15) / 2 gives column
  // 28. The error text starts in row 9 at column 2, and row 11 holds the keys.
  const ErrorWindowText rows = error_window_text("FM", 1234, request, "fm_read() - bad arb");
  const ErrorWindowText expected = {
      at(19, "A VORN System Error has Occurred."),
      pad72(""),
      at(12, "Please Contact Your VORN Support Representative"),
      at(20, "with the following information:"),
      pad72(""),
      at(28, "MODULE: FM.1234"),
      at(22, "PROCESS: ABC/INPUT - ORDERS"),
      pad72(""),
      pad72(""),
      at(2, "fm_read() - bad arb"),
      pad72(""),
      at(4, "CANCEL to Abort Current Process     ENTER to Continue Processing"),
  };
  for (int r = 0; r < kErrWinRows; ++r) {
    EXPECT_EQ(rows[r], expected[r]) << "row " << r;
    EXPECT_EQ(rows[r].size(), 72u);
  }
}

TEST(ErrorWindow, NoProcessLineWithoutApplication) {
  test::fresh_engine();
  uint8_t zeroed[kInvocReqSize] = {};
  uint8_t blank[kInvocReqSize] = {};
  put_text(blank, kInvocReq.field("application"), "");
  put_text(blank, kInvocReq.field("name"), "ORDERS");
  // Row 6 stays blank with no request, with a zeroed one, and with one that has a name but no
  // application: the name alone does not bring up the line.
  for (const uint8_t* request : {static_cast<const uint8_t*>(nullptr), static_cast<const uint8_t*>(zeroed),
                                 static_cast<const uint8_t*>(blank)})
    EXPECT_EQ(error_window_text("OS", 1, request, "t")[6], pad72(""));
}

// Row 9 holds 70 characters after its indent and row 10 holds 72, so 142 characters just fit above
// the key line. With 150, the last 8 cover the start of the key line and the rest of it stays
// readable. With 300, the text takes all of row 11 and whatever follows character 214 is dropped.
TEST(ErrorWindow, LongTextRunsOverTheKeyLineAndIsCut) {
  test::fresh_engine();
  std::string text;
  for (int i = 0; text.size() < 300; ++i) text += static_cast<char>('a' + i % 26);
  const std::string keys = at(4, "CANCEL to Abort Current Process     ENTER to Continue Processing");

  const ErrorWindowText exact = error_window_text("OS", 1, nullptr, text.substr(0, 142));
  EXPECT_EQ(exact[9], "  " + text.substr(0, 70));
  EXPECT_EQ(exact[10], text.substr(70, 72));
  EXPECT_EQ(exact[11], keys);

  const ErrorWindowText over = error_window_text("OS", 1, nullptr, text.substr(0, 150));
  EXPECT_EQ(over[11], text.substr(142, 8) + keys.substr(8));

  const ErrorWindowText cut = error_window_text("OS", 1, nullptr, text);
  EXPECT_EQ(cut[11], text.substr(142, 72));
}

// A window manager that answers with scripted option codes.
class FakeHost : public ErrorWindowHost {
 public:
  // Option codes handed out one by one, the front one first.
  std::vector<uint16_t> answers;
  bool attach_ok = true, write_ok = true, show_ok = true;
  std::vector<std::string> calls;
  std::vector<uint16_t> show_flags;
  ErrorWindowText written;
  // Runs while the window counts as open, which lets a test make a second report from inside the
  // first.
  std::function<void()> during_show;

  bool attach(int row, int col, int rows, int cols) override {
    calls.push_back("attach " + std::to_string(row) + "," + std::to_string(col) + " " + std::to_string(rows) + "x" +
                    std::to_string(cols));
    return attach_ok;
  }
  bool write(const ErrorWindowText& text) override {
    calls.push_back("write");
    written = text;
    return write_ok;
  }
  bool show(uint16_t flags, uint16_t* option) override {
    calls.push_back("show");
    show_flags.push_back(flags);
    if (during_show) during_show();
    // With no answers left, show fails. A report that keeps asking therefore ends and cannot loop
    // for ever.
    if (!show_ok || answers.empty()) return false;
    *option = answers.front();
    answers.erase(answers.begin());
    return true;
  }
  void detach(bool redraw) override { calls.push_back(redraw ? "detach redraw" : "detach"); }
};

// Reports go to the window once a screen has been shown and a host is set, so both are done here,
// after fresh_engine. The host belongs to the fixture, and tests script it before they report.
class ErrorWindowReports : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    set_screen_shown();
    set_error_window_host(&host);
  }
  void TearDown() override { test::fresh_engine(); }
  FakeHost host;
};

// 65 and 320 are neither ENTER nor CANCEL, so the window is shown again without being attached or
// written anew. The flags are 10 the first time and 14 after that, which is 10 with bit 4 added. A
// report the window has shown does not reach the captured reports.
TEST_F(ErrorWindowReports, EnterReturnsAfterOtherKeys) {
  test::CapturedReports reports;
  host.answers = {65, 320, kOptEnter};
  const uint32_t code = protected_call([] { sys_err("WM", 77, "wm_init() - create of trect file failed"); });
  EXPECT_EQ(code, kJumpNormal);
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach 6,5 12x72", "write", "show", "show", "show", "detach redraw"}));
  EXPECT_EQ(host.show_flags, (std::vector<uint16_t>{10, 14, 14}));
  EXPECT_EQ(host.written[5], at(29, "MODULE: WM.77"));
  EXPECT_EQ(reports.count(), 0u);
}

// CANCEL does not return from sys_err: control leaves the enclosing protected_call, and the rest
// of its body is skipped. The window is detached before that happens.
TEST_F(ErrorWindowReports, CancelLeavesTheLevelWithCodeThree) {
  host.answers = {kOptCancel};
  bool went_on = false;
  const uint32_t code = protected_call([&] {
    sys_err("FM", 1, "fm_read() - bad arb");
    went_on = true;
  });
  EXPECT_EQ(code, kJumpCancel);
  EXPECT_FALSE(went_on);
  EXPECT_EQ(host.calls.back(), "detach redraw");
  // The guard was cleared: the next report opens the window again.
  host.answers = {kOptEnter};
  host.calls.clear();
  sys_err("FM", 2, "again");
  EXPECT_EQ(host.calls.front(), "attach 6,5 12x72");
}

// Work that must not stop half-way holds a CANCEL given at its own level:
// the report returns, the work runs to its end, and the release leaves the
// level. A process run a level deeper is cancelled at once; after the
// release, or without a CANCEL, nothing is held.
TEST_F(ErrorWindowReports, AHeldCancelLeavesTheLevelWhenTheWorkIsDone) {
  host.answers = {kOptCancel, kOptCancel};
  std::vector<std::string> steps;
  const uint32_t code = protected_call([&] {
    CancelHold hold;
    sys_err("DB", 1, "Bad file copy");
    steps.push_back("copy dropped");
    // The second CANCEL is given one level deeper, where no hold was taken. It ends this inner
    // call at once, and the outer work goes on with its own CANCEL still held.
    const uint32_t inner = protected_call([&] {
      sys_err("FP", 2, "inner");
      steps.push_back("inner went on");
    });
    EXPECT_EQ(inner, kJumpCancel);
    steps.push_back("directory restored");
    EXPECT_TRUE(hold.cancel_held());
    // The held CANCEL takes effect here, so the step after this line must not appear in the list.
    hold.release();
    steps.push_back("after the release");
  });
  EXPECT_EQ(code, kJumpCancel);
  EXPECT_EQ(steps, (std::vector<std::string>{"copy dropped", "directory restored"}));

  // When ENTER was given there is nothing to release, and the level ends normally.
  host.answers = {kOptEnter};
  EXPECT_EQ(protected_call([] {
              CancelHold hold;
              sys_err("DB", 3, "continued");
              hold.release();
            }),
            kJumpNormal);
  host.answers = {kOptCancel};
  bool went_on = false;
  EXPECT_EQ(protected_call([&] {
              sys_err("DB", 4, "no hold");
              went_on = true;
            }),
            kJumpCancel);
  EXPECT_FALSE(went_on);
}

// The nested report comes from inside show. It must not attach another window, overwrite the text
// already written, or turn up among the captured reports.
TEST_F(ErrorWindowReports, SecondReportWhileTheWindowIsOpenIsDropped) {
  test::CapturedReports reports;
  host.answers = {kOptEnter};
  host.during_show = [] { sys_err("UT", 5, "nested"); };
  sys_err("UT", 4, "first");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach 6,5 12x72", "write", "show", "detach redraw"}));
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_EQ(host.written[9], at(2, "first"));
}

// The system-error log receives every report once: the one the window
// shows, the one made while the window is up (which no window shows), and
// the one the message box shows when no window can be had.
TEST_F(ErrorWindowReports, TheLogReceivesEveryReportShownOrNot) {
  test::TempDataRoot root;
  const std::string log = root.path() + "/syserr.log";
  setenv("VORN_SYS_ERR_LOG", log.c_str(), 1);
  host.answers = {kOptEnter};
  host.during_show = [] { sys_err("UT", 5, "nested"); };
  sys_err("UT", 4, "first");
  host.during_show = nullptr;
  // With no window to be had, the third report goes to standard error as well and cancels the
  // process. Capturing starts only now, so that line is expected alone.
  host.attach_ok = false;
  testing::internal::CaptureStderr();
  EXPECT_EQ(protected_call([] { sys_err("CV", 3, "no window"); }), kJumpCancel);
  const std::string err = testing::internal::GetCapturedStderr();
  unsetenv("VORN_SYS_ERR_LOG");
  EXPECT_EQ(read_file(log),
            "VORN Error Detected: UT - first\n"
            "VORN Error Detected: UT - nested\n"
            "VORN Error Detected: CV - no window\n");
  EXPECT_EQ(err, "VORN Error Detected: CV - no window\n");
}

// In session mode 1 the window is written and detached without a show, so no answer is needed and
// the report returns.
TEST_F(ErrorWindowReports, ChildSessionWritesTheWindowWithoutWaiting) {
  ctl.session_mode = 1;
  sys_err("PI", 9, "pi_exec() - no process");
  EXPECT_EQ(host.calls, (std::vector<std::string>{"attach 6,5 12x72", "write", "detach redraw"}));
}

// A failure at any of the three steps has the same result as having no host at all: the report is
// delivered once in the other way, and the process is left as if CANCEL had been given.
TEST_F(ErrorWindowReports, NoWindowGivesTheMessageBoxAndAbandonsTheProcess) {
  struct Case {
    const char* what;
    bool attach_ok, write_ok, show_ok;
  } cases[] = {{"attach", false, true, true}, {"write", true, false, true}, {"show", true, true, false}};
  for (const Case& c : cases) {
    // Declared inside the loop so that the count starts from zero for the next case.
    test::CapturedReports reports;
    host.attach_ok = c.attach_ok;
    host.write_ok = c.write_ok;
    host.show_ok = c.show_ok;
    const uint32_t code = protected_call([] { sys_err("CV", 3, "cv_cmpl() - bad type"); });
    EXPECT_EQ(code, kJumpCancel) << c.what;
    ASSERT_EQ(reports.count(), 1u) << c.what;
    EXPECT_EQ(reports.all()[0].text, "cv_cmpl() - bad type");
    EXPECT_EQ(reports.all()[0].module, "CV");
  }
  set_error_window_host(nullptr);
  test::CapturedReports reports;
  EXPECT_EQ(protected_call([] { sys_err("CV", 4, "no window manager"); }), kJumpCancel);
  EXPECT_EQ(reports.count(), 1u);
}

// Resetting the reporting undoes the fixture's set_screen_shown. The report is still captured, but
// it returns normally and the host is not touched, unlike a missing window later on, which cancels
// the process.
TEST_F(ErrorWindowReports, BeforeTheFirstScreenTheReportReturns) {
  reset_error_reporting();
  test::CapturedReports reports;
  EXPECT_EQ(protected_call([] { sys_err("BI", 1, "startup"); }), kJumpNormal);
  EXPECT_EQ(reports.count(), 1u);
  EXPECT_TRUE(host.calls.empty());
}

}  // namespace
}  // namespace vorn
