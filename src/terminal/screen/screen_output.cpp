/*
 * Sends the changed part of the screen image to the backend and passes on caret and beep calls.
 * tm_flush hands each changed row's span to put_row, resets the spans and then flushes the
 * backend. Without a backend nothing is sent and the spans are kept for a later flush.
 */
#include "terminal/screen/screen_output.h"

#include "terminal/screen/attributes.h"
#include "terminal/screen/frame_lines.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {

namespace {

// Puts columns first..last of a row into the backend.
void put_row(TermBackend* backend, int row, int first, int last) {
  uint8_t chars[kScreenCols];
  CellStyle styles[kScreenCols];
  FrameCell frame[kScreenCols];
  const ScreenImage& screen = tm_screen();
  // Both ends count, so columns 3 to 5 are three cells. The arrays have room for a full row and
  // are filled from index 0.
  const int n = last - first + 1;
  tm_frame_cells(row, first, n, frame);
  tm_shown_chars(row, first, n, frame, chars);
  for (int i = 0; i < n; ++i) {
    styles[i] = attr_style(screen.attr(row, first + i));
    // An underline from either the attribute or the frame is enough; neither cancels the other.
    styles[i].underline = styles[i].underline || frame[i].underline;
    styles[i].frame = frame[i].glyph;
    styles[i].button = frame[i].button;
  }
  backend->put_cells(row, first, chars, styles, n);
}

}  // namespace

void tm_flush() {
  TermBackend* backend = tm_backend();
  if (!backend) return;
  DirtyRow* dirty = tm_dirty_rows();
  for (int r = 0; r < kScreenRows; ++r)
    if (dirty[r].first <= dirty[r].last) put_row(backend, r, dirty[r].first, dirty[r].last);
  tm_clear_dirty();
  backend->flush();
}

void tm_repaint() {
  tm_inval_cells(0, 0, kScreenRows, kScreenCols);
  tm_flush();
}

void tm_set_caret(int row, int col, bool visible) {
  if (TermBackend* backend = tm_backend()) backend->set_caret(row, col, visible);
}

void tm_beep() {
  if (TermBackend* backend = tm_backend()) backend->beep();
}

}  // namespace vorn
