/*
 * Builds and runs the one-image screens that the screen tests work on. design() writes the records
 * and keeps the text lines, run_screen() starts the process with the test's body as its run
 * routine, and that body calls show_image() to put the image in a window. The order matters:
 * show_image() needs the running process's compiled tables and the lines design() kept.
 */
#include "runtime/screen_fixture.h"

#include <cstring>
#include <algorithm>
#include <memory>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "core/system_files.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/item_images.h"
#include "runtime/process/system_areas.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/regions.h"
#include "core/statement_verbs.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {

namespace {

// Holds the body outside the fixture because run_body, the routine put in the type's table, is a
// plain function and can capture nothing.
std::function<void(ProcessControl&)>& current_body() {
  static std::function<void(ProcessControl&)> body;
  return body;
}

void run_body(ProcessControl& p) {
  if (current_body()) current_body()(p);
}

}  // namespace

void ScreenTest::SetUp() {
  RuntimeTest::SetUp();
  keys = start_headless_screen();
}

// run_screen() empties the body itself when it returns normally; clearing it here also covers a
// run left early, so no body with references to a finished test's locals survives.
void ScreenTest::TearDown() {
  current_body() = nullptr;
  tm_close_window();
  RuntimeTest::TearDown();
}

void ScreenTest::design(const FrameRef& frame, const std::vector<std::string>& lines,
                        const std::vector<LayoutRecord>& items, const std::vector<uint8_t>& event_points) {
  lines_ = lines;
  ASSERT_TRUE(write_design_file("RTA", "01", fd_frame, {design_frame(frame)}));
  // The width is fixed at 40 while the height follows the number of lines.
  ASSERT_TRUE(write_design_file("RTA", "01", fd_image,
                                {design_image(frame, 1).set("rows", lines.size()).set("cols", 40)}));
  std::vector<LayoutRecord> rows;
  for (size_t i = 0; i < lines.size(); ++i) rows.push_back(design_row(frame, 1, uint32_t(i + 1), lines[i]));
  ASSERT_TRUE(write_design_file("RTA", "01", fd_row, rows));
  ASSERT_TRUE(write_design_file("RTA", "01", fd_item, items));
  std::vector<LayoutRecord> statements;
  for (uint8_t ep : event_points) {
    StmtKey key{frame};
    // Event points from 41 up are keyed to image 1, lower ones to the frame alone: 43 gets the
    // image number, 24 does not.
    if (ep >= 41) key.image_no = 1;
    statements.push_back(design_stmt(key.at_event_point(ep), 100, kVerbLabel, "T"));
  }
  if (!statements.empty()) {
    ASSERT_TRUE(write_design_file("RTA", "01", fd_stmt, statements));
  }
}

uint32_t ScreenTest::run_screen(const FrameRef& frame, std::function<void(ProcessControl&)> body) {
  current_body() = std::move(body);
  // The guard is a local, so the replaced routines stay in place until the result has been read.
  TypeRoutinesGuard routines(frame.proc_type, {nullptr, run_body, nullptr, nullptr});
  auto r = request(frame.proc_name, frame.proc_type);
  run_at_session_level(r.data());
  current_body() = nullptr;
  return result_of(r.data());
}

void ScreenTest::show_image(ProcessControl& p) {
  p.frame.frame = 1;
  const uint8_t* cimg = fp_get_cimg(p);
  ASSERT_NE(cimg, nullptr);
  const int32_t rows = get_u32(cimg, kCimg.field("rows").offset);
  const int32_t columns = get_u32(cimg, kCimg.field("columns").offset);
  wm_attach_block b;
  b.row = 1, b.column = 1, b.rows = rows, b.columns = columns;
  ASSERT_TRUE(wm_attach(&b, p.show.front, ctl.surface_level));
  *fp_rec_ptr(p, false) = b.window;
  // The region is one blank-filled block, row after row: with 40 columns the second line starts at
  // offset 40. Each line is cut to the width and overwrites as many blanks as it has characters,
  // so the block keeps its size.
  std::string text(size_t(rows * columns), ' ');
  for (size_t r = 0; r < lines_.size() && r < size_t(rows); ++r)
    text.replace(r * size_t(columns), std::min(lines_[r].size(), size_t(columns)), lines_[r].substr(0, size_t(columns)));
  ASSERT_TRUE(wm_write_reg(b.window, text.data(), nullptr));
  wm_actv(b.window);
  // Input items are enterable cursor stops, the others shown only.
  constexpr uint32_t kEnterable = 0x000F, kShown = 0x0002;
  // Item numbers start at 1 and the last is included; a first item of 0 skips the loop.
  for (uint32_t i = get_u16(cimg, kCimg.field("first_item").offset); i && i <= get_u16(cimg, kCimg.field("last_item").offset);
       ++i) {
    const uint8_t* citm = p.tables.items[i].record.data();
    ItemImage image;
    ASSERT_TRUE(item_image_of(p, citm, nullptr, image));
    const bool input = get_u32(citm, kCitm.field("attributes").offset) & 1;
    ASSERT_TRUE(wm_insert_itm(b.window, &image, input ? kEnterable : kShown, 0xFFFFFFFF, 0));
  }
  uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenAreaSize);
  ASSERT_NE(screen, nullptr);
  // Exactly the ten letters are copied, without a terminating zero.
  std::memcpy(screen + sysarea::kScreenKeyboardMode, "DATA ENTRY", 10);
  put_u16(screen, sysarea::kScreenOption, sysarea::kNoOption);
}

}  // namespace vorn::test
