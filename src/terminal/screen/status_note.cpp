/*
 * Writes a note over the last row of the screen image and keeps the covered row in g_saved. The
 * kept flag tells whether that copy is valid, and so whether a note is up. Showing and clearing
 * only mark the row as changed; the next flush brings it to the terminal.
 */
#include "terminal/screen/status_note.h"

#include <cstring>

#include "terminal/screen/attributes.h"
#include "terminal/screen/screen_image.h"

namespace vorn {

namespace {

constexpr int kNoteRow = kScreenRows - 1;

struct SavedRow {
  bool kept = false;
  uint8_t chars[kScreenCols];
  uint16_t attrs[kScreenCols];
};
SavedRow g_saved;

}  // namespace

void tm_show_note(std::string_view text, bool alert) {
  ScreenImage& screen = tm_screen();
  // A second note must not save again, or clearing would bring back the first note instead of the
  // row beneath it.
  if (!g_saved.kept) {
    std::memcpy(g_saved.chars, &screen.ch(kNoteRow, 0), sizeof g_saved.chars);
    std::memcpy(g_saved.attrs, &screen.attr(kNoteRow, 0), sizeof g_saved.attrs);
    g_saved.kept = true;
  }
  for (int col = 0; col < kScreenCols; ++col) {
    const auto at = static_cast<size_t>(col);
    // Blanks fill the rest of the row, so a short note leaves nothing of a longer one.
    screen.ch(kNoteRow, col) = at < text.size() ? static_cast<uint8_t>(text[at]) : ' ';
    // Never an input cell: the caret does not stop on a note.
    screen.attr(kNoteRow, col) = alert ? kClassAlert : 0;
  }
  tm_inval_cells(kNoteRow, 0, 1, kScreenCols);
}

void tm_clear_note() {
  if (!g_saved.kept) return;
  ScreenImage& screen = tm_screen();
  std::memcpy(&screen.ch(kNoteRow, 0), g_saved.chars, sizeof g_saved.chars);
  std::memcpy(&screen.attr(kNoteRow, 0), g_saved.attrs, sizeof g_saved.attrs);
  g_saved.kept = false;
  tm_inval_cells(kNoteRow, 0, 1, kScreenCols);
}

bool tm_note_shown() { return g_saved.kept; }

}  // namespace vorn
