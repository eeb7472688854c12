// RT_PRINT_SETUP from the viewing process's side: its parent's report is
// what it views; an Action parent, or one without a report, gives nothing
// to view; a record too short is refused.
#include "runtime/print/print_view.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/process_request.h"
#include "runtime/print/print_manager.h"
#include "runtime/process/process_control.h"
#include "support/test_env.h"

namespace vorn {
namespace {

// The fixture links a child process block to an Output parent whose report is an open print file
// in a temporary data root. Tests vary the parent, call the routine as the child, and read the
// answer from the raw bytes of the view record.
class PrintViewSetup : public ::testing::Test {
 protected:
  void SetUp() override {
    test::fresh_engine();
    root_text = root.path();
    // The pointer stays good for the whole test because root_text is a member; TearDown clears
    // data_path before it goes.
    ctl.data_path = {static_cast<uint16_t>(root_text.size()), root_text.c_str()};
    std::memcpy(ctl.user_id, "TUS", 3);
    parent = pcb_new();
    child = pcb_new();
    child->parent = parent;
    parent->request[req::kType] = kProcOutput;
    pm_reset_request(&request);
    std::memcpy(request.name, "REPORT", 6);
    char path[kPrintPathLength];
    ASSERT_TRUE(pm_create(&request, path));
    std::string text = "a line";
    pm_line line;
    line.text = text.data();
    line.length = static_cast<uint16_t>(text.size());
    // Both writes ask for a new page, so the report stands on page 2 when a test begins.
    line.control = kPrintNewPage;
    ASSERT_TRUE(pm_write_line(&request, &line));
    ASSERT_TRUE(pm_write_line(&request, &line));
    parent->report_print = &request;
    // The fill marks what setup leaves alone: an unwritten 32-bit field reads 0xAAAAAAAA.
    view.fill(0xAA);
  }
  void TearDown() override {
    parent->report_print = nullptr;
    // The request has no ctl if SetUp stopped before the file was open, and TearDown still runs
    // then.
    if (request.ctl) (void)pm_close(&request);
    pcb_free(child);
    pcb_free(parent);
    ctl.data_path = {};
  }

  uint32_t setup(uint32_t length = kPrintView.size) {
    // The length is only what the call claims; the full array stays behind it even for a short
    // record.
    const CallArg arg{view.data(), length, 1, 3, true};
    return RT_PRINT_SETUP(child, std::span<const CallArg>(&arg, 1));
  }
  uint32_t field(const char* name) const { return get_u32(view.data(), kPrintView.field(name).offset); }

  test::TempDataRoot root;
  std::string root_text;
  ProcessControl* parent = nullptr;
  ProcessControl* child = nullptr;
  pm_req request{};
  std::array<uint8_t, kPrintView.size> view{};
};

// The parent's report: its page, its file's name, the file reopened for
// reading from its start.
TEST_F(PrintViewSetup, TheParentsReportIsWhatIsViewed) {
  EXPECT_EQ(setup(), 1u);
  EXPECT_EQ(field("reader"), parent->serial);
  EXPECT_EQ(field("page"), 2u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(view.data()) + 10, 8), "REPORT00");
  ASSERT_NE(request.ctl, nullptr);
  EXPECT_EQ(request.ctl->read_offset, 0u);
  pm_line line;
  std::array<char, kPrintLineChars> text{};
  std::array<uint32_t, kPrintLineChars> words{};
  // The reader fills buffers the caller supplies, so both are set before the read.
  line.text = text.data();
  line.attributes = words.data();
  ASSERT_TRUE(pm_read_next(&request, &line));
  EXPECT_EQ(std::string(line.text, line.length), "a line");
}

TEST_F(PrintViewSetup, NothingIsViewedWithoutAReportOrFromAnActionProcess) {
  test::CapturedReports reports;
  // The report is still attached here, so the parent's type alone decides the outcome.
  parent->request[req::kType] = kProcAction;
  EXPECT_EQ(setup(), 1u);
  EXPECT_EQ(field("reader"), 0u);
  parent->request[req::kType] = kProcOutput;
  parent->report_print = nullptr;
  EXPECT_EQ(setup(), 1u);
  EXPECT_EQ(field("reader"), 0u);
  EXPECT_EQ(field("page"), 0xAAAAAAAAu) << "the record's page is the caller's";
  // A record shorter than the print-view record is refused untouched.
  parent->report_print = &request;
  // Earlier calls wrote 0 to reader, so only a fresh fill can show that the refused call wrote
  // nothing there.
  view.fill(0xAA);
  EXPECT_EQ(setup(kPrintView.size - 1), 0u);
  EXPECT_EQ(field("reader"), 0xAAAAAAAAu);
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn
