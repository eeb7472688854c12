/*
 * Drives the ROW LIST process on a headless screen, so that a test can work its scroll window from
 * inside the running process. SetUp puts the window routines and a plain row writer into the Input
 * type's table; run_input stores the test's functions by process name, runs the request at session
 * level, and the type's run routine calls the function stored under the running process's name.
 * Inside it the test fills, scrolls and shows the window, then compares the region texts with the
 * record area. Those stored functions are file-level state, so one run has to end before the next
 * begins.
 */
#include "runtime/scrolling_fixture.h"

#include "runtime/process/window_cache.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "compiler/loader/process_loader.h"
#include "runtime/frames/frame_records.h"
#include "runtime/types/input/input_modes.h"
#include "runtime/types/input/input_windows.h"
#include "runtime/files/primary_records.h"
#include "runtime/process/runtime_start.h"
#include "runtime/types/input/scroll_rows.h"
#include "support/fork_child.h"
#include "support/test_env.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn::test {
namespace {

constexpr uint16_t kRecordLength = 24;  // ROW CODE (4), ROW NAME (20)
constexpr uint16_t kOptionField = sysarea::kScreenOption;
constexpr int kRegionTextMax = 24 * 80;  // more than any region of a 24x80 screen holds

// The image run of ROW LIST: the scrolled window made ready for the row,
// the record's code and name written as the row.
uint32_t write_row(ProcessControl& p, const uint8_t*) {
  if (p.tables.images.size() < 2) {
    ADD_FAILURE() << "no image";
    return frame_status::kBackwards;
  }
  wnd* w = type_of(p).scrolled_window(p, p.tables.images[1].record.data());
  if (!w) return frame_status::kBackwards;
  // The region takes the frame's width: the row's text is blank beyond the record.
  std::string text(reinterpret_cast<const char*>(p.pcf_access->record), kRecordLength);
  // wm_write_reg is given no length, so the text is made longer than any region: 24 record bytes,
  // then blanks up to 1920.
  text.resize(static_cast<size_t>(kRegionTextMax), ' ');
  EXPECT_TRUE(wm_write_reg(w, text.c_str(), nullptr)) << w->status;
  // While the window is being filled the answer asks for another record; in other modes one row is
  // enough and the image is done.
  return current_mode(p) == input_mode::kRowFill ? frame_status::kNextRecord : frame_status::kDone;
}

// The type run and end of the Input processes by name.
std::map<std::string, std::function<void(ProcessControl&)>> bodies, ends;

// Number 7 gives "0007", then "NAME 0007" and 11 blanks. Only four digits go into the code, so
// numbers stay at 9999 or below to keep codes distinct.
std::array<uint8_t, kRecordLength> row_record(int number) {
  std::array<uint8_t, kRecordLength> r;
  r.fill(' ');
  char code[8];
  std::snprintf(code, sizeof code, "%04d", number);
  std::memcpy(r.data(), code, 4);
  const std::string name = std::string("NAME ") + code;
  std::memcpy(r.data() + 4, name.data(), name.size());
  return r;
}

// The codes the window's regions show (only the placed ones: those the
// window has room for), first to last.
std::vector<std::string> region_codes(ProcessControl& p, bool placed_only) {
  std::vector<std::string> codes;
  const wnd* w = p.tables.frames[p.tables.scroll.frame].window;
  if (!w) return codes;
  for (const auto& region : w->regions)
    if (!placed_only || region->placed()) codes.emplace_back(region->text.data(), 4);
  return codes;
}

}  // namespace

void ScrollingTest::SetUp() {
  RuntimeTest::SetUp();
  start_headless_screen();
  // The copy is taken before the entries below are changed, because TearDown puts the whole table
  // back from it.
  saved_types_ = process_types;
  ip_forget_windows();
  // The Input type's window steps, and the rows written as the image run.
  ProcessType& input = process_types[kProcInput];
  input.run_image = write_row;
  input.before_frame = ip_attach_wnd;
  input.after_frame = ip_eof;
  input.frame_left_back = ip_clr_frm;
  input.image_window = ip_attach;
  input.scrolled_window = ip_scrolled_window;
  core_hooks.wm_release = wm_release;
}

void ScrollingTest::TearDown() {
  process_types = saved_types_;
  core_hooks.wm_release = nullptr;
  ip_forget_windows();
  tm_close_window();
  RuntimeTest::TearDown();
}

void ScrollingTest::make_rows(int count) {
  ASSERT_EQ(run("ROWS MAKER"), 2u);
  // The records are written from within a ROW LIST run, since the file access belongs to a running
  // process.
  run_list([count](ProcessControl& p) {
    ASSERT_NE(p.pcf_access, nullptr);
    for (int n = 1; n <= count; ++n) {
      const auto r = row_record(n);
      ASSERT_TRUE(write_from(p.pcf_access, r.data(), kRecordLength)) << p.pcf_access->status;
    }
  });
}

uint32_t ScrollingTest::run_list(std::function<void(ProcessControl&)> body, std::function<void(ProcessControl&)> end) {
  return run_input("ROW LIST", {{"ROW LIST", std::move(body)}}, {{"ROW LIST", std::move(end)}});
}

// The routines below capture nothing and find their function through the file-level maps. A body
// must not call run_input or run_list itself: the assignment would destroy the function being
// executed. A name without a function gets an empty entry and is passed over.
uint32_t ScrollingTest::run_input(const std::string& name, std::map<std::string, Body> run_bodies,
                                  std::map<std::string, Body> end_bodies) {
  bodies = std::move(run_bodies);
  ends = std::move(end_bodies);
  TypeRoutinesGuard routines(kProcInput, {nullptr,
                                          [](ProcessControl& p) {
                                            if (bodies[name_of(p)]) bodies[name_of(p)](p);
                                          },
                                          nullptr, [](ProcessControl& p, uint32_t&) -> uint32_t {
                                            if (ends[name_of(p)]) ends[name_of(p)](p);
                                            return 0;
                                          }});
  auto r = request(name, kProcInput);
  run_at_session_level(r.data());
  // The functions may refer to the test's locals, so they are not kept after the run.
  bodies.clear();
  ends.clear();
  return result_of(r.data());
}

std::vector<std::string> ScrollingTest::shown(ProcessControl& p) { return region_codes(p, false); }
std::vector<std::string> ScrollingTest::visible(ProcessControl& p) { return region_codes(p, true); }

// Row numbers count from 1, so row 4 of "0001".."0005" gives "0004". No current row, or a number
// past the last region, gives an empty string.
std::string ScrollingTest::current_code(ProcessControl& p) {
  const ScrollBlock& s = p.tables.scroll;
  const std::vector<std::string> codes = shown(p);
  if (!s.has_current() || s.row_number == 0 || s.row_number > codes.size()) return "";
  return codes[s.row_number - 1];
}

std::string ScrollingTest::record_code(ProcessControl& p) {
  return std::string(reinterpret_cast<const char*>(p.pcf_access->record), 4);
}

void ScrollingTest::scroll(ProcessControl& p, uint16_t option) {
  scroll_option(p, option);
  fill_wnd(p);
}

void ScrollingTest::scroll_option(ProcessControl& p, uint16_t option) {
  uint8_t* screen = FrameAreas(p).screen;
  ASSERT_NE(screen, nullptr);
  // ip_scroll has no option argument; the option reaches it through this field of the screen area.
  put_u16(screen, kOptionField, option);
  ip_scroll(p);
}

// One pass as the user sees it: fill, show, then the cursor put into the current region. Mapping
// the cursor can scroll the window, so visible() is meaningful only afterwards; the mapped
// position itself is not used.
void ScrollingTest::show_pass(ProcessControl& p) {
  fill_wnd(p);
  fp_exec(p, p.tables.scroll.frame);
  wnd* w = p.tables.frames[p.tables.scroll.frame].window;
  ASSERT_NE(w, nullptr);
  int32_t row = 0, column = 0;
  ASSERT_TRUE(wm_map_pos_scroll(&row, &column, 1, 1, find_treg(w, w->region_number))) << "no region to put the cursor in";
}

// Moves within the rows already listed if one follows; otherwise reads the next record and adds it
// as a row. With "0005" current and last, "0006" is read and added.
void ScrollingTest::next_record(ProcessControl& p) {
  if (ip_next_row(p, kReadNextSkipHeld)) return;
  ASSERT_TRUE(pi_readnext(p, kReadNextSkipHeld)) << "no record after the last row";
  ip_add_tag(p, 0);
}

bool ScrollingTest::start_first(ProcessControl& p) { return start_at(p.pcf_access, 0, nullptr, 0); }

// Works through a second access to the same file with its own buffer, so the record area of p
// still holds what it held. The record is read with a hold first, as the delete acts on the record
// just read.
void ScrollingTest::delete_elsewhere(ProcessControl& p, const std::string& code) {
  arb* other = fm_attach_prefix(p.pcf_access, 0, nullptr, 0, ctl.family_level);
  ASSERT_NE(other, nullptr);
  std::array<uint8_t, kRecordLength> r{};
  ASSERT_TRUE(read_by_key(other, 0, reinterpret_cast<const uint8_t*>(code.data()), 4, r.data(), kRecordLength,
                          arb_mode::kHold))
      << other->status;
  ASSERT_TRUE(fm_del(other)) << other->status;
  ASSERT_TRUE(fm_detach(other));
}

int ScrollingTest::in_second_copy(const std::function<void(ProcessControl&)>& body,
                                  const std::function<void()>& finally) {
  return fork_child([&] {
    bool ran = false;
    // The parent's runtime ends here first, as at the end of a test: the
    // fresh start below must not find the parent's loaded processes in
    // pools it forgets.
    pi_end();
    pl_end();
    fm_clr_scope(0);
    reset_descriptor_cache();
    fresh_engine();
    start_runtime();
    start_headless_screen();
    // Failures recorded before the fork are copied into the child and count here too.
    if (!::testing::Test::HasFailure()) {
      run_list([&](ProcessControl& p) {
        ran = true;
        body(p);
      });
    }
    finally();
    // The parent learns the outcome only from this status: 0 needs both a body that ran and no
    // failure.
    return ran && !::testing::Test::HasFailure() ? 0 : 2;
  });
}

}  // namespace vorn::test
