// Screen composition: the screen built from the front, back and status
// surfaces, checked through what is sent to the terminal (a recording
// receiver in front of the real planes) and through the planes themselves.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "core/error_report.h"
#include "support/front_fixture.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/composition.h"
#include "terminal/window_manager/regions.h"
#include "terminal/screen/screen_image.h"
#include "terminal/window_manager/screen_updates.h"
#include "terminal/window_manager/status_window.h"
#include "terminal/window_manager/surface.h"
#include "terminal/screen/terminal_session.h"
#include "terminal/window/terminal_window.h"
#include "terminal/window_manager/trect_file.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

// Records every call in a short text form and passes it on to the planes.
class RecordingUpdates : public ScreenUpdates {
 public:
  // The update carries pointers, so text and runs are copied before it is passed on. Only this
  // call adds to runs, so runs[i] belongs to the i-th row sent, not to calls[i] once a clear or
  // scroll has been recorded.
  bool send_row(const RowUpdate& u) override {
    calls.push_back("row " + std::to_string(u.row) + "," + std::to_string(u.col) + " " +
                    std::string(u.text, u.len));
    runs.emplace_back(u.runs, u.runs + u.run_count);
    return wm_local_screen_updates().send_row(u);
  }
  void clear_area(int row, int col, int rows, int cols, int direction, int count) override {
    // The names are indexed by direction, 0 to 3. A negative count means a plain clear, and then
    // direction is not looked at: the text is "clear 3,1 1x5" as against "scroll up 1 2,1 3x6".
    static const char* const kNames[] = {"up", "down", "left", "right"};
    calls.push_back((count < 0 ? std::string("clear") : std::string("scroll ") + kNames[direction] + " " +
                                                             std::to_string(count)) +
                    " " + std::to_string(row) + "," + std::to_string(col) + " " + std::to_string(rows) + "x" +
                    std::to_string(cols));
    wm_local_screen_updates().clear_area(row, col, rows, cols, direction, count);
  }
  void forget() {
    calls.clear();
    runs.clear();
  }
  std::vector<std::string> calls;
  std::vector<std::vector<AttrRun>> runs;
};

// Puts the recorder between the composition and a headless terminal, so that a test can check both
// what was sent and what the planes then hold. The helpers attach windows, fill them with regions
// and read rows back; nothing reaches the screen until a test calls upd_scr or a status window
// routine.
class Composition : public FrontTest {
 protected:
  void SetUp() override {
    FrontTest::SetUp();
    wm_reset_composition();
    tm_use_backend(std::make_unique<HeadlessBackend>());
    ASSERT_EQ(tm_create_window(nullptr), kScreenRows);
    wm_set_screen_updates(&recorder);
  }
  void TearDown() override {
    // The recorder is a member of the fixture and ends with it, so it is unhooked before the rest
    // is torn down.
    wm_set_screen_updates(nullptr);
    FrontTest::TearDown();
  }

  static wnd* attach(srf* s, int32_t row, int32_t column, int32_t rows, int32_t columns, uint8_t type = 0,
                     int32_t region_rows = 0, int32_t region_columns = 0) {
    wm_attach_block block;
    block.row = row, block.column = column, block.rows = rows, block.columns = columns;
    block.scroll_type = type, block.region_rows = region_rows, block.region_columns = region_columns;
    // EXPECT and not ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(wm_attach(&block, s, 1));
    return block.window;
  }
  // Adds a region after the last with text (its rows one after another).
  static void write(wnd* w, const std::string& text, int32_t text_rows = 0) {
    // Region numbers count from 1, so the number of regions present names the last one, and the
    // new region goes in after it.
    w->region_number = static_cast<uint16_t>(w->regions.size());
    w->text_rows = static_cast<uint32_t>(text_rows);
    ASSERT_TRUE(wm_write_reg(w, text.data(), nullptr));
  }
  static void paint(wnd* w, uint32_t attribute) {
    // The characteristic starts at row 1, column 1 and spans the whole current region, so a region
    // must have been written before. The mask of all ones lets every attribute bit through.
    const Chr chr{1, 1, w->current_region->rows, w->current_region->columns, attribute, 2, 0, 0};
    ASSERT_TRUE(wm_upd_chr(w, &chr, 0xFFFFFFFFu));
  }
  // A screen row (from 1) as shown, cut to width.
  static std::string screen_row(int row, int width = kScreenCols) {
    // The planes count from 0 and tests from 1. The characters are read straight on from the row's
    // first cell, so width must not exceed the screen's columns.
    return std::string(reinterpret_cast<const char*>(&tm_screen().ch(row - 1, 0)), size_t(width));
  }

  RecordingUpdates recorder;
};

TEST_F(Composition, FrontWindowHidesTheBackWindowUntilItGoes) {
  srf* front = wm_create_srf(21, 80, 1);
  srf* back = wm_create_srf(21, 80, 1);
  wnd* under = attach(back, 1, 1, 2, 8);
  write(under, "backbackBACKBACK");
  wnd* over = attach(front, 2, 3, 1, 3);
  write(over, "FFF");
  ASSERT_TRUE(upd_scr(front, back));
  EXPECT_EQ(screen_row(1, 10), "backback  ");
  // The front window covers columns 3 to 5 of BACKBACK: BA, then FFF, then ACK.
  EXPECT_EQ(screen_row(2, 10), "BAFFFACK  ");
  recorder.forget();
  ASSERT_TRUE(upd_scr(front, back));
  EXPECT_TRUE(recorder.calls.empty()) << "an unchanged screen sends nothing";

  wm_detach(over, true);
  ASSERT_TRUE(upd_scr(front, back));
  EXPECT_EQ(screen_row(2, 10), "BACKBACK  ");
  // The back window's rows were sent again in the pieces now uncovered.
  EXPECT_NE(std::find(recorder.calls.begin(), recorder.calls.end(), "row 2,1 BACKBACK"), recorder.calls.end());

  // Without the front surface the back window shows at its pan offset.
  back->pan_row = -1, back->pan_col = -2;
  // A pan of -1, -2 moves the back surface up one row and left two columns, so its row 2, column 3
  // shows in the corner: BACKBACK becomes CKBACK, and row 2 is left blank.
  ASSERT_TRUE(upd_scr(nullptr, back));
  EXPECT_EQ(screen_row(1, 10), "CKBACK    ");
  EXPECT_EQ(screen_row(2, 10), std::string(10, ' '));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Composition, StatusSurfaceShowsInTheLastThreeRowsOnly) {
  srf* front = wm_create_srf(21, 80, 1);
  srf* status = wm_create_srf(3, 80, 1);
  // upd_scr is handed only the front and back surfaces; the status surface is taken from the
  // composition state.
  wm_composition().status_surface = status;
  // Five rows on a surface of three: s1 to s3 fall on screen rows 22 to 24, and s4 and s5 have no
  // place.
  wnd* tall = attach(status, 1, 1, 5, 4);
  write(tall, "s1s1s2s2s3s3s4s4s5s5");
  wnd* bottom = attach(front, 21, 1, 1, 4);
  write(bottom, "last");
  ASSERT_TRUE(upd_scr(front, nullptr));
  EXPECT_EQ(screen_row(21, 4), "last");
  EXPECT_EQ(screen_row(22, 4), "s1s1");
  EXPECT_EQ(screen_row(24, 4), "s3s3");
  // A piece under the screen's corner is found by the trect look-up.
  ScreenPiece piece;
  ASSERT_TRUE(trect_find(wm_composition().trect_file, 23, 2, &piece));
  EXPECT_EQ(piece.kind, kPieceStatus);
  EXPECT_EQ(piece.owner, tall->id);
  // The look-up takes screen rows, but top is given on the status surface: the window starts at
  // row 1 there and at row 22 on the screen.
  EXPECT_EQ(piece.top, 1);
  ASSERT_TRUE(trect_find(wm_composition().trect_file, 21, 5, &piece));
  // Column 5 lies just right of "last", so no window owns it, yet it still counts as a front
  // piece.
  EXPECT_EQ(piece.owner, 0u);
  EXPECT_EQ(piece.kind, kPieceFront);
}

// Windows whose regions move: the screen is scrolled, and only what is new
// is drawn.
TEST_F(Composition, MovedRegionsAreScrolledNotRedrawn) {
  // In each case three regions fill the window and a fourth pushes the oldest out. Across a row,
  // cells of 4 in 12 columns scroll left by 4, and the new cell starts at column 1 + 8 = 9; in the
  // two other cases the window covers rows 2 to 4, so the new line goes to row 4.
  struct Case {
    const char* name;
    uint8_t type;
    int32_t rows, columns, region_rows, region_columns;
    std::vector<std::string> before;
    std::string added;
    std::vector<std::string> calls;
    std::vector<std::string> screen;  // rows 2.. of the window, its width
  } cases[] = {
      {"log down a column", 1, 3, 6, 1, 6, {"one   ", "two   ", "three "}, "four  ",
       {"scroll up 1 2,1 3x6", "row 4,1 four  "}, {"two   ", "three ", "four  "}},
      {"stacked regions", 3, 3, 6, 0, 6, {"one   ", "two   ", "three "}, "four  ",
       {"scroll up 1 2,1 3x6", "row 4,1 four  "}, {"two   ", "three ", "four  "}},
      {"cells across a row", 2, 1, 12, 1, 4, {"aaaa", "bbbb", "cccc"}, "dddd",
       {"scroll left 4 2,1 1x12", "row 2,9 dddd"}, {"bbbbccccdddd"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    srf* front = wm_create_srf(21, 80, 1);
    wnd* w = attach(front, 2, 1, c.rows, c.columns, c.type, c.region_rows, c.region_columns);
    w->rows_wanted = 1;
    // Type 3 is attached with region_rows 0, so each region has to bring its own height, here one
    // row.
    for (const std::string& text : c.before) write(w, text, c.type == 3 ? 1 : 0);
    ASSERT_TRUE(upd_scr(front, nullptr));
    recorder.forget();
    write(w, c.added, c.type == 3 ? 1 : 0);
    // One region came and one went; if the count had grown, nothing would have had to scroll.
    EXPECT_EQ(w->regions.size(), c.before.size());
    ASSERT_TRUE(upd_scr(front, nullptr));
    // The whole list is compared, so one redrawn row too many fails the case even when the screen
    // looks right.
    EXPECT_EQ(recorder.calls, c.calls);
    for (size_t i = 0; i < c.screen.size(); ++i) EXPECT_EQ(screen_row(int(i) + 2, c.columns), c.screen[i]);
    wm_destroy_srf(front);
  }
  EXPECT_EQ(reports.count(), 0u);
}

// A neighbour cuts the log window into bands of the rect file; its pieces
// together still show all of it, so it still scrolls as one.
TEST_F(Composition, WindowInSeveralPiecesStillScrollsAsOne) {
  srf* front = wm_create_srf(21, 80, 1);
  wnd* log = attach(front, 2, 1, 3, 6, 1, 1, 6);
  wnd* neighbour = attach(front, 3, 20, 1, 5);
  write(neighbour, "other");
  log->rows_wanted = 1;
  for (const char* text : {"one   ", "two   ", "three "}) write(log, text);
  ASSERT_TRUE(upd_scr(front, nullptr));
  // Makes sure the log window really is cut up; with fewer pieces the test could pass without
  // trying what it is for.
  ASSERT_GT(trect_all(wm_composition().trect_file).size(), 4u);
  recorder.forget();
  write(log, "four  ");
  ASSERT_TRUE(upd_scr(front, nullptr));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"scroll up 1 2,1 3x6", "row 4,1 four  "}));
  // The scroll is limited to the log's columns 1 to 6, so "other" stays at column 20 while "three"
  // moves up from row 4 to row 3.
  EXPECT_EQ(screen_row(3, 24), "three              other");
}

TEST_F(Composition, ChangedRowsAndEmptiedCellsOnly) {
  srf* front = wm_create_srf(21, 80, 1);
  // Three one-row regions in a window of four rows leave a row free, so nothing scrolls in this
  // test.
  wnd* w = attach(front, 1, 1, 4, 5, 1, 1, 5);
  for (const char* text : {"aaaaa", "bbbbb", "ccccc"}) write(w, text);
  ASSERT_TRUE(upd_scr(front, nullptr));
  recorder.forget();
  // One row of one region changes: only it is sent.
  reg* second = w->regions[1].get();
  // The text is changed behind the window manager's back, so the row has to be marked by hand for
  // the update to notice it. row_text counts rows from 1, row_bytes from 0.
  second->row_text(1)[0] = 'X';
  second->row_bytes[0] = kRowTextChanged;
  ASSERT_TRUE(upd_scr(front, nullptr));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"row 2,1 Xbbbb"}));
  // The last region goes: its cells are cleared, nothing is drawn.
  recorder.forget();
  // Region numbers count from 1: 3 is the region at index 2, "ccccc" on screen row 3.
  w->region_number = 3;
  ASSERT_TRUE(wm_del_reg(w, 0));
  ASSERT_TRUE(upd_scr(front, nullptr));
  EXPECT_EQ(recorder.calls, (std::vector<std::string>{"clear 3,1 1x5"}));
  EXPECT_EQ(screen_row(3, 5), "     ");
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Composition, InactiveWindowIsDrawnWithoutItsInputBits) {
  srf* front = wm_create_srf(21, 80, 1);
  wnd* w = attach(front, 1, 1, 1, 6);
  write(w, "field ");
  const Chr field{1, 2, 1, 4, 0x100F, 2, 0, 0};  // input, field start, sunken half
  ASSERT_TRUE(wm_upd_chr(w, &field, 0xFFFFFFFFu));
  ASSERT_TRUE(upd_scr(front, nullptr));
  EXPECT_EQ(tm_screen().attr(0, 1), 0x100F);
  // Only the first cell of the field carries all the bits; the cells after it lack 0x000C, which
  // leaves 0x1003 of 0x100F.
  EXPECT_EQ(tm_screen().attr(0, 2), 0x1003);
  EXPECT_EQ(tm_screen().attr(0, 0), 0);

  recorder.forget();
  wm_deactv(w);
  ASSERT_TRUE(upd_scr(front, nullptr));
  // The text did not change, but the row is sent again because its attributes did. Six columns
  // make three runs: column 1, the field in 2 to 5, and column 6.
  ASSERT_EQ(recorder.runs.size(), 1u);
  ASSERT_EQ(recorder.runs[0].size(), 3u);  // blank, the field, blank
  EXPECT_EQ(recorder.runs[0][1].attr, 0x100Fu & ~kInactiveAttrBits);
  EXPECT_EQ(recorder.runs[0][1].col, 2);
  EXPECT_EQ(recorder.runs[0][1].len, 4);
  // Of 0x100F the inactive window keeps 0x000A, so the bits 0x1005 are gone from the screen.
  EXPECT_EQ(tm_screen().attr(0, 1), 0x000A);

  wm_actv(w);
  ASSERT_TRUE(upd_scr(front, nullptr));
  // The full attribute comes back without another wm_upd_chr, so deactivating a window must not
  // alter what its region stores.
  EXPECT_EQ(tm_screen().attr(0, 1), 0x100F);
}

// A run cut on its left by what is shown of the window loses its field
// start, so that a tab stop never shows in the middle of a field.
TEST_F(Composition, RunCutOnTheLeftLosesItsFieldStart) {
  srf* front = wm_create_srf(21, 80, 1);
  wnd* w = attach(front, 1, 1, 1, 10);
  write(w, "0123456789");
  const Chr field{1, 1, 1, 10, 0x000F, 2, 0, 0};
  ASSERT_TRUE(wm_upd_chr(w, &field, 0xFFFFFFFFu));
  wnd* cover = attach(front, 1, 1, 1, 3);
  write(cover, "###");
  ASSERT_TRUE(upd_scr(front, nullptr));
  EXPECT_EQ(screen_row(1, 10), "###3456789");
  // The cover hides columns 1 to 3, so the run now begins at column 4, index 3. That cell loses
  // only the field start bit, while the next one has the 0x0003 of any later cell in a field.
  EXPECT_EQ(tm_screen().attr(0, 3), 0x000F & ~kRunFieldStartBit);
  EXPECT_EQ(tm_screen().attr(0, 4), 0x0003);
}

// The screen against a model that paints the windows in stacking order, over
// a few hundred random attaches, detaches, moves, pans and new texts.
TEST_F(Composition, ScreenMatchesThePaintedWindows) {
  struct Shown {
    wnd* window;
    int kind;  // 0 front, 1 back, 2 status
    std::string text;
  };
  std::vector<srf*> surfaces = {wm_create_srf(21, 80, 1), wm_create_srf(21, 80, 1), wm_create_srf(3, 80, 1)};
  wm_composition().status_surface = surfaces[2];
  std::vector<Shown> stack;  // oldest first
  // A fixed seed repeats the same 300 steps in every run, so a reported step number can be reached
  // again.
  std::mt19937 random(29);
  auto pick = [&](int n) { return int(random() % uint32_t(n)); };
  auto new_text = [&](const wnd* w) {
    std::string text;
    // Every cell of the window gets a letter, also those beyond the screen's edge. No letter is a
    // blank, so a missing window cannot pass for an empty cell.
    for (int i = 0; i < w->attach.rows * w->attach.columns; ++i) text += char('a' + pick(26));
    return text;
  };
  auto rewrite = [&](Shown& s) {
    s.text = new_text(s.window);
    // The write comes first because paint works on the current region. The attribute follows from
    // the window's id, odd or even, so the model can work it out again without storing it.
    write(s.window, s.text);
    paint(s.window, s.window->id % 2 ? 0x0103 : 0x1100);
  };
  auto model_cell = [&](int row, int col, char* ch, uint16_t* attr) {
    *ch = ' ', *attr = 0;
    // Rows past kWmProcessRows show the status surface alone; above them the front comes first and
    // the back fills what it leaves.
    const int kind = row > kWmProcessRows ? 2 : 0;
    auto try_kind = [&](int k, int r, int c) {
      // The newest window is tried first, since the one attached last lies on top. The bounds are
      // inclusive. In a window 8 columns wide with its corner at 2,3, the cell 3,5 is character 1
      // * 8 + 2 = 10 of the text.
      for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
        const wnd* w = it->window;
        if (it->kind != k || r < w->top() || r > w->bottom || c < w->left() || c > w->right) continue;
        *ch = it->text[size_t((r - w->top()) * w->attach.columns + (c - w->left()))];
        const uint16_t a = w->id % 2 ? 0x0103 : 0x1100;
        *attr = w->flags & kWndInactive ? static_cast<uint16_t>(a & ~kInactiveAttrBits) : a;
        return true;
      }
      return false;
    };
    if (kind == 2) return void(try_kind(2, row - kWmProcessRows, col));
    // The pan is subtracted to get from screen to surface: with pan_row -1, screen row 1 looks up
    // surface row 2.
    if (!try_kind(0, row, col)) try_kind(1, row - surfaces[1]->pan_row, col - surfaces[1]->pan_col);
  };

  for (int step = 0; step < 300; ++step) {
    // Below three windows the step always attaches, and from ten on it never does, so the actions
    // that pick a window always find at least three to pick from.
    const int action = stack.size() < 3 ? 0 : stack.size() >= 10 ? 1 + pick(5) : pick(6);
    std::string what;
    if (action == 0) {
      const int kind = pick(5) == 0 ? 2 : pick(2);
      // Rows up to 24 and columns up to 84 go beyond the surfaces on purpose, so windows cut by an
      // edge or lying wholly outside are tried too.
      wnd* w = attach(surfaces[size_t(kind)], 1 + pick(24), 1 + pick(84), 1 + pick(6), 1 + pick(30));
      stack.push_back({w, kind, ""});
      rewrite(stack.back());
      what = "attach";
    } else if (action == 1) {
      const size_t i = size_t(pick(int(stack.size())));
      wm_detach(stack[i].window, true);
      stack.erase(stack.begin() + ptrdiff_t(i));
      what = "detach";
    } else if (action == 2) {
      const size_t i = size_t(pick(int(stack.size())));
      Shown moved = stack[i];
      ASSERT_TRUE(wm_reattach(moved.window, surfaces[size_t(moved.kind)], 1 + pick(24), 1 + pick(84)));
      // A reattached window comes out on top, so its entry moves to the end of the model's stack;
      // its text stays the same.
      stack.erase(stack.begin() + ptrdiff_t(i));
      stack.push_back(moved);
      what = "move";
    } else if (action == 3) {
      surfaces[1]->pan_row = -pick(6), surfaces[1]->pan_col = -pick(10);
      what = "pan";
    } else if (action == 4) {
      // New text does not change the stacking order, so the entry is rewritten where it stands.
      rewrite(stack[size_t(pick(int(stack.size())))]);
      what = "new text";
    } else {
      wnd* w = stack[size_t(pick(int(stack.size())))].window;
      // The model needs no change here: model_cell reads the inactive flag from the window itself.
      if (w->flags & kWndInactive) wm_actv(w); else wm_deactv(w);
      what = "activity";
    }
    ASSERT_TRUE(upd_scr(surfaces[0], surfaces[1]));
    for (int row = 1; row <= kScreenRows; ++row)
      for (int col = 1; col <= kScreenCols; ++col) {
        char ch;
        uint16_t attr;
        model_cell(row, col, &ch, &attr);
        ASSERT_EQ(char(tm_screen().ch(row - 1, col - 1)), ch) << "step " << step << " (" << what << ") at " << row
                                                               << "," << col;
        ASSERT_EQ(tm_screen().attr(row - 1, col - 1), attr) << "step " << step << " at " << row << "," << col;
      }
    recorder.forget();
    // A second update with nothing changed must send nothing; this catches change marks left
    // standing that the cell comparison cannot see. The message reads calls.front() only when the
    // assertion fails, and then there is a first call.
    ASSERT_TRUE(upd_scr(surfaces[0], surfaces[1]));
    ASSERT_TRUE(recorder.calls.empty()) << "step " << step << ": " << recorder.calls.front();
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Composition, StatusWindowShowsOnlyOnceAScreenIsUp) {
  srf* status = wm_create_srf(3, 80, 1);
  wm_composition().status_surface = status;
  // Before a screen has been shown the call returns null and leaves neither a window on the
  // surface nor a call in the recorder.
  EXPECT_EQ(wm_add_stat("Reorganising"), nullptr);
  EXPECT_TRUE(status->windows.empty());
  EXPECT_TRUE(recorder.calls.empty());

  set_screen_shown();
  wnd* w = wm_add_stat("Reorganising");
  ASSERT_NE(w, nullptr);
  // The 12 characters are centred in 80 columns, (80 - 12) / 2 = 34 blanks on each side, in the
  // last row. No upd_scr is needed here: adding and deleting a status window bring the screen up
  // to date themselves.
  EXPECT_EQ(screen_row(24), std::string(34, ' ') + "Reorganising" + std::string(34, ' '));
  EXPECT_EQ(screen_row(22), std::string(80, ' '));
  wm_del_stat(w);
  EXPECT_TRUE(status->windows.empty());
  EXPECT_EQ(screen_row(24), std::string(80, ' '));
  // A message longer than the row is cut to it.
  w = wm_add_stat(std::string(90, 'x') + "END");
  ASSERT_NE(w, nullptr);
  // Of the 93 characters the first 80 are shown, so END is lost and nothing runs on into another
  // row.
  EXPECT_EQ(screen_row(24), std::string(80, 'x'));
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
