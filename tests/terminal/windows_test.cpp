// Windows on a surface: placement, and the rect file's bookkeeping under
// attach, detach and reattach, checked against the windows' stacking order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "support/front_fixture.h"
#include "terminal/window_manager/rect_file.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/windows.h"

namespace vorn::test {
namespace {

// Both sides are widened before the multiplication, so a background piece that runs to kPlaneEnd
// both ways is multiplied in 64 bits.
uint64_t area(const RectPiece& p) { return uint64_t(p.rows()) * uint64_t(p.columns()); }

// Edges are inclusive, so a piece equal to outer counts as inside it.
bool inside(const RectPiece& inner, const RectPiece& outer) {
  return inner.top >= outer.top && inner.left >= outer.left && inner.bottom <= outer.bottom &&
         inner.right <= outer.right;
}

RectPiece rectangle_of(const wnd* w) {
  RectPiece r;
  r.owner = w->id;
  r.top = w->top(), r.left = w->left(), r.bottom = w->bottom, r.right = w->right;
  return r;
}

// Only the far edges are set; top, left and owner come from RectPiece's defaults, so a change to
// those defaults changes what the cover checks measure.
RectPiece whole_plane() {
  RectPiece r;
  r.bottom = r.right = kPlaneEnd;
  return r;
}

// Pieces that are pairwise disjoint, inside `outer` and as large together
// as it is cover it exactly.
void expect_cover(const std::vector<RectPiece>& pieces, const RectPiece& outer, const std::string& what) {
  uint64_t total = 0;
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_TRUE(inside(pieces[i], outer)) << what;
    total += area(pieces[i]);
    // Starting j past i compares each pair once and keeps a piece from being tested against
    // itself.
    for (size_t j = i + 1; j < pieces.size(); ++j) EXPECT_FALSE(rect_overlap(pieces[i], pieces[j], nullptr)) << what;
  }
  // Equal areas alone could hide a gap balanced by an overlap; with overlaps ruled out above, a
  // matching sum leaves no room for a gap.
  EXPECT_EQ(total, area(outer)) << what;
}

// Every invariant of the rect file against the surface's stacking order.
void check_surface(srf* s) {
  const std::vector<RectPiece> all = rect_all(s->rect_file);
  // hidden_under 0 marks a visible piece: 0 is the id of the background, which lies lowest and so
  // can hide nothing.
  std::vector<RectPiece> visible;
  for (const RectPiece& p : all)
    if (p.hidden_under == 0) visible.push_back(p);
  expect_cover(visible, whole_plane(), "visible pieces");
  // In bands: pieces that start on one row end on one row, and no piece
  // starts inside the rows of another.
  for (const RectPiece& a : visible)
    for (const RectPiece& b : visible) {
      if (a.top == b.top) {
        EXPECT_EQ(a.bottom, b.bottom) << "band at row " << a.top;
      }
      EXPECT_FALSE(a.top < b.top && b.top <= a.bottom) << "piece at row " << b.top << " inside the band at " << a.top;
      // A piece ending at column 19 and one of the same owner starting at 20 in the same band must
      // have been stored as one. The 64-bit sum keeps right + 1 from overflowing at the plane's
      // edge.
      EXPECT_FALSE(a.top == b.top && a.owner == b.owner && int64_t{a.right} + 1 == b.left) << "neighbours not joined";
    }

  std::vector<uint32_t> order = {0};  // the background lies under everything
  // s->windows runs from bottom to top, so a larger index in order means closer to the viewer.
  order.insert(order.end(), s->windows.begin(), s->windows.end());
  // An id that is not in the stack yields order.size(), which the assertion on the owner below
  // relies on.
  auto place = [&](uint32_t id) { return std::find(order.begin(), order.end(), id) - order.begin(); };
  for (uint32_t id : order) {
    std::vector<RectPiece> own;
    for (const RectPiece& p : all)
      if (p.owner == id) own.push_back(p);
    expect_cover(own, id == 0 ? whole_plane() : rectangle_of(wm_window(id)), "pieces of window " + std::to_string(id));
  }
  // A piece is hidden under the first window above its owner that covers
  // it, and only if there is one.
  for (const RectPiece& p : all) {
    ASSERT_LT(size_t(place(p.owner)), order.size()) << "piece of a window not on the surface";
    const auto above_from = place(p.owner) + 1;
    // A visible piece gets the index one past the top, so the loop below tests every window above
    // its owner. With order {0, a, b, c}, a piece of a hidden under c gives above_from 2 and
    // cover_at 3, so only b is tested; a visible one gives cover_at 4, so b and c are.
    const auto cover_at = p.hidden_under == 0 ? ptrdiff_t(order.size()) : place(p.hidden_under);
    ASSERT_LT(size_t(cover_at), order.size() + 1);
    ASSERT_GE(cover_at, above_from) << "hidden under a window below its owner";
    // Not even one shared cell is allowed here: where a window in between covers part of a piece,
    // the piece must have been split along that window's edge.
    for (auto i = above_from; i < cover_at; ++i) {
      EXPECT_FALSE(rect_overlap(p, rectangle_of(wm_window(order[size_t(i)])), nullptr))
          << "window " << order[size_t(i)] << " lies between piece of " << p.owner << " and its cover";
    }
    if (p.hidden_under != 0) {
      EXPECT_TRUE(inside(p, rectangle_of(wm_window(p.hidden_under))));
    }
  }
}

// The helpers check with EXPECT because they return values, and gtest's ASSERT macros work only in
// functions returning void. A failed call is recorded and the test goes on with whatever pointer
// came back.
class Windows : public FrontTest {
 protected:
  srf* surface(int32_t rows = 24, int32_t columns = 80) {
    srf* s = wm_create_srf(rows, columns, 1);
    EXPECT_NE(s, nullptr);
    return s;
  }
  wnd* attach(srf* s, int32_t row, int32_t column, int32_t rows, int32_t columns) {
    wm_attach_block block;
    block.row = row, block.column = column, block.rows = rows, block.columns = columns;
    EXPECT_TRUE(wm_attach(&block, s, 1)) << block.status;
    return block.window;
  }
  static std::vector<RectPiece> visible_of(srf* s, uint32_t owner) {
    std::vector<RectPiece> out;
    for (const RectPiece& p : rect_hidden_under(s->rect_file, 0))
      if (p.owner == owner) out.push_back(p);
    return out;
  }
};

// Each case goes through wm_place alone and then through a real attach, which must agree. Per
// axis, 0 centres, a negative value aligns to the far edge and a positive one is taken as it is.
// Aligning 5 rows on 21 gives 21 - 5 + 1 = 17; aligning 30 rows gives 21 - 30 + 1 = -8.
TEST_F(Windows, CentringAndAlignment) {
  struct Case {
    int32_t row, column, rows, columns, surface_rows, surface_columns;
    int32_t top, left;
  } cases[] = {
      {0, 0, 5, 20, 21, 80, 9, 31},    // 21/2 - 5/2 + 1, 80/2 - 20/2 + 1
      {0, 0, 4, 21, 21, 80, 9, 31},   // integer halves: 40 - 10 + 1
      {0, 0, 1, 1, 1, 1, 1, 1},
      {-1, -1, 5, 20, 21, 80, 17, 61},  // bottom and right edges
      {-7, -300, 5, 20, 21, 80, 17, 61},  // any negative value aligns alike
      {3, 4, 5, 20, 21, 80, 3, 4},
      {20, 70, 5, 20, 21, 80, 20, 70},  // may reach past the edge
      {-1, 1, 30, 20, 21, 80, -8, 1},   // taller than the surface: cannot be placed
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.row << "," << c.column << " " << c.rows << "x" << c.columns);
    EXPECT_EQ(wm_place(c.row, c.column, c.rows, c.columns, c.surface_rows, c.surface_columns),
              std::make_pair(c.top, c.left));
    srf* s = surface(c.surface_rows, c.surface_columns);
    wm_attach_block block;
    block.row = c.row, block.column = c.column, block.rows = c.rows, block.columns = c.columns;
    const bool placed = wm_attach(&block, s, 1);
    // wm_place returns a position below 1 as computed; it is wm_attach that turns it into a
    // refusal.
    EXPECT_EQ(placed, c.top >= 1 && c.left >= 1);
    if (placed) {
      EXPECT_EQ(block.window->top(), c.top);
      EXPECT_EQ(block.window->left(), c.left);
      EXPECT_EQ(block.window->bottom, c.top + c.rows - 1);
      check_surface(s);
    } else {
      EXPECT_EQ(block.status, kStatusCannotPlace);
      EXPECT_EQ(block.window, nullptr);
      // A refused attach leaves the rect file as it was, with the background as its single piece.
      EXPECT_EQ(rect_all(s->rect_file).size(), 1u);
    }
    wm_destroy_srf(s);
  }
  // A window that does not fit is answered by the status alone; unlike a malformed block, it makes
  // no report.
  EXPECT_EQ(reports.count(), 0u);
}

// A null surface is acceptable in itself, as other tests here attach without one, so each refusal
// comes from the block.
TEST_F(Windows, BadBlocksAreReportedAndMakeNothing) {
  const size_t windows_before = wm_all_windows().size();
  EXPECT_FALSE(wm_attach(nullptr, nullptr, 1));
  wm_attach_block empty;
  EXPECT_FALSE(wm_attach(&empty, nullptr, 1));
  wm_attach_block bad_region;
  // The size is valid, so that the negative region is the only fault left to find.
  bad_region.rows = 5, bad_region.columns = 5, bad_region.region_rows = -2;
  EXPECT_FALSE(wm_attach(&bad_region, nullptr, 1));
  EXPECT_TRUE(reports.contains("wm_attach() - bad wnd"));
  EXPECT_TRUE(reports.contains("wm_attach() - invalid window size"));
  EXPECT_TRUE(reports.contains("wm_attach() - invalid region size"));
  EXPECT_EQ(wm_all_windows().size(), windows_before);
}

TEST_F(Windows, OneCellWindowSplitsTheBackgroundRightAndBelow) {
  srf* s = surface();
  wnd* w = attach(s, 1, 1, 1, 1);
  std::vector<RectPiece> background = visible_of(s, 0);
  ASSERT_EQ(background.size(), 2u);
  // Sorted by row so that the test does not depend on the order in which the rect file returns
  // pieces.
  std::sort(background.begin(), background.end(), [](auto& a, auto& b) { return a.top < b.top; });
  EXPECT_EQ(std::make_tuple(background[0].top, background[0].left, background[0].bottom, background[0].right),
            std::make_tuple(1, 2, 1, kPlaneEnd));
  EXPECT_EQ(std::make_tuple(background[1].top, background[1].left, background[1].bottom, background[1].right),
            std::make_tuple(2, 1, kPlaneEnd, kPlaneEnd));
  RectPiece found;
  ASSERT_TRUE(find_rect(s->rect_file, 1, 1, &found));
  EXPECT_EQ(found.owner, w->id);
  ASSERT_TRUE(find_rect(s->rect_file, 1, 5, &found));
  EXPECT_EQ(found.owner, 0u);
}

TEST_F(Windows, DetachShowsWhatTheWindowHidAndMergesItBack) {
  srf* s = surface();
  wnd* a = attach(s, 2, 2, 10, 40);
  wnd* b = attach(s, 5, 20, 10, 40);
  // b covers rows 5 to 14 and columns 20 to 59, which cuts the lower right corner off a. What
  // stays visible of a is rows 2 to 4 at full width and rows 5 to 11 up to column 19.
  EXPECT_GT(visible_of(s, a->id).size(), 1u);
  // Clear the changed marks, as drawing does, to see which pieces come back.
  for (RectPiece p : rect_all(s->rect_file)) {
    // p is a copy, so the cleared mark takes effect only through rect_rewrite.
    p.changed = false;
    ASSERT_TRUE(rect_rewrite(s->rect_file, p));
  }
  // The id is saved first because wm_detach with true destroys the window, after which b must not
  // be read.
  const uint32_t b_id = b->id;
  wm_detach(b, true);
  check_surface(s);
  const std::vector<RectPiece> pieces = visible_of(s, a->id);
  ASSERT_EQ(pieces.size(), 1u);
  // Only the corner was uncovered, yet the joined piece must carry the mark as a whole, or the
  // corner would not be redrawn.
  EXPECT_TRUE(pieces[0].changed);
  EXPECT_EQ(wm_window(b_id), nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Windows, DetachingAMiddleWindowHandsItsHiddenPiecesToTheOneAbove) {
  srf* s = surface();
  wnd* a = attach(s, 1, 1, 10, 10);
  wnd* b = attach(s, 3, 3, 10, 10);
  wnd* c = attach(s, 1, 1, 20, 20);
  // With false the window survives off the surface, so b can be attached again below. Until now
  // a's cells from row 3, column 3 on were hidden under b, the first window above them, and the
  // rest under c.
  wm_detach(b, false);
  check_surface(s);
  for (const RectPiece& p : rect_owned_by(s->rect_file, a->id)) EXPECT_EQ(p.hidden_under, c->id);
  // Attached again it lies on top.
  ASSERT_TRUE(wm_reattach(b, s, 3, 3));
  EXPECT_EQ(s->windows.back(), b->id);
  check_surface(s);
  EXPECT_EQ(reports.count(), 0u);
}

// Activating a window that is already active must leave its flags alone; only a real change of
// state sets kWndLayoutChanged. The flags are set by hand so that nothing left by the attach
// enters the comparison.
TEST_F(Windows, ActiveAndInactive) {
  wm_attach_block block;
  block.rows = 2, block.columns = 2;
  ASSERT_TRUE(wm_attach(&block, nullptr, 1));
  wnd* w = block.window;
  w->flags = 0;
  wm_actv(w);
  EXPECT_EQ(w->flags, 0);
  wm_deactv(w);
  EXPECT_EQ(w->flags, kWndInactive | kWndLayoutChanged);
  w->flags = kWndInactive;
  wm_actv(w);
  EXPECT_EQ(w->flags, kWndLayoutChanged);
}

// By index into ids, the list grows as 0; 1 0; 1 2 0; 3 1 2 0; 3 1 2 4 0, so among equal levels
// the newest comes first.
TEST_F(Windows, WindowsAreListedByLevelHighestFirst) {
  const uint32_t levels[] = {1, 3, 2, 3, 1};
  std::vector<uint32_t> ids;
  for (uint32_t level : levels) {
    wm_attach_block block;
    block.rows = block.columns = 1;
    ASSERT_TRUE(wm_attach(&block, nullptr, level));
    ids.push_back(block.window->id);
  }
  // Filtered by id, since the global list may hold windows that this test did not make.
  std::vector<uint32_t> listed;
  for (wnd* w : wm_all_windows())
    if (std::find(ids.begin(), ids.end(), w->id) != ids.end()) listed.push_back(w->id);
  // A new window goes before the first one whose level is not higher.
  EXPECT_EQ(listed, (std::vector<uint32_t>{ids[3], ids[1], ids[2], ids[4], ids[0]}));
}

// Random attach, detach, reattach and destroy of up to ten windows; after
// every step the rect file must agree with the stacking order.
TEST_F(Windows, RandomAttachDetachKeepsTheInvariants) {
  srf* s = surface();
  // The fixed seed repeats the same steps on each run with the same standard library, so a failing
  // step number can be found again.
  std::mt19937 rng(29);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  // One draw in ten centres and one in ten aligns to the far edge. The largest window, 12 x 40, is
  // smaller than the surface, so each of these positions can be placed.
  auto position = [&](int room) { const int k = pick(0, 9); return k == 0 ? 0 : k == 1 ? -1 : pick(1, room); };
  std::vector<wnd*> windows;
  for (int step = 0; step < 300; ++step) {
    SCOPED_TRACE(step);
    const int action = pick(0, 9);
    // Detached windows count towards the ten as well. At ten, the actions below 4 fall through to
    // reattach.
    if (windows.size() < 10 && (windows.empty() || action < 4)) {
      wm_attach_block block;
      block.rows = pick(1, 12), block.columns = pick(1, 40);
      block.row = position(24), block.column = position(80);
      ASSERT_TRUE(wm_attach(&block, s, 1));
      windows.push_back(block.window);
    } else if (action < 6) {
      // The window picked may be on the surface or off it, so this covers moving an attached
      // window as well as bringing one back.
      wnd* w = windows[size_t(pick(0, int(windows.size()) - 1))];
      ASSERT_TRUE(wm_reattach(w, s, position(24), position(80)));
    } else if (action < 8) {
      wm_detach(windows[size_t(pick(0, int(windows.size()) - 1))], false);
    } else {
      const size_t i = size_t(pick(0, int(windows.size()) - 1));
      wm_detach(windows[i], true);
      // The window is gone, so its pointer must leave the list before a later step can pick it.
      windows.erase(windows.begin() + ptrdiff_t(i));
    }
    check_surface(s);
    // A failed ASSERT inside check_surface returns only from that function, so the test has to
    // stop itself.
    if (HasFatalFailure()) return;
    for (int probe = 0; probe < 4; ++probe) {
      // Probes go past the 24 x 80 surface on purpose: the pieces tile the whole plane, so a
      // visible one must be found there too.
      const int32_t row = pick(1, 30), col = pick(1, 90);
      RectPiece found;
      ASSERT_TRUE(find_rect(s->rect_file, row, col, &found));
      EXPECT_TRUE(found.contains(row, col));
      EXPECT_EQ(found.hidden_under, 0u);
    }
  }
  EXPECT_EQ(reports.count(), 0u);
  // Destroying the surface destroys the windows on it; the detached ones stay.
  std::vector<std::pair<uint32_t, bool>> kept;
  // Ids and states are copied beforehand, because the pointers of windows on the surface are dead
  // once it is destroyed.
  for (wnd* w : windows) kept.emplace_back(w->id, w->surface == nullptr);
  wm_destroy_srf(s);
  for (auto [id, off_surface] : kept) EXPECT_EQ(wm_window(id) != nullptr, off_surface) << id;
}

}  // namespace
}  // namespace vorn::test
