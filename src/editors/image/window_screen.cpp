/*
 * Shows an image design in windows, waits for the designer's key and brings the typed text back
 * into the design. The first show opens two surfaces and a background window; each show then
 * builds the image window and the prompt again from the request, hands both surfaces to wm_show
 * and copies the region's text back. The surfaces and windows stay between shows until leave()
 * releases them, and a later show opens them anew. A failed step makes show() answer with a cancel
 * and the cursor it was given.
 */
#include "editors/image/window_screen.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/characteristic_bits.h"
#include "core/control_block.h"
#include "core/option_codes.h"
#include "core/error_report.h"
#include "session/messages.h"
#include "terminal/editing/edit_block.h"
#include "terminal/window_manager/call_wrappers.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/items.h"
#include "terminal/window_manager/region.h"
#include "terminal/window_manager/regions.h"
#include "terminal/window_manager/surface.h"
#include "terminal/window_manager/window_manager.h"
#include "terminal/window_manager/windows.h"

namespace vorn::image_editor {

namespace {

constexpr const char* kModule = "IE";
constexpr uint32_t kAllBits = 0xFFFFFFFF;
// The bits of the editor's attribute words the screen draws and obeys;
// the item marks above them are the editor's own.
constexpr uint32_t kShownBits = 0x3FF;
constexpr uint32_t kPromptTitle = 0xC0;
constexpr uint32_t kProtected = 0x2;
constexpr uint16_t kMessageWidth = 80;

struct PromptText {
  int32_t columns;
  std::array<const char*, 4> rows;
  std::array<int32_t, 4> at;  // the column each row's text starts in
};

// The five prompt windows, by number (Prompt).
const PromptText kPrompts[] = {
    {11, {"  Row/Col  ", "", " Row = ", " Col = "}, {1, 1, 1, 1}},
    {37, {"              Move Item              ", "", " Position cursor to desired location ", "and press RETURN"},
     {1, 1, 1, 10}},
    {37, {"Move Lines", "", " Position cursor to last row to move ", "and press RETURN"}, {13, 1, 1, 10}},
    {33, {"Move Lines", "", " Position cursor to desired row ", "and press RETURN"}, {11, 1, 1, 8}},
    {48,
     {"Define Characteristics", "", " Position cursor to end of characteristic range ", "and press RETURN"},
     {12, 1, 1, 16}},
};

// Builds the four rows as one string without separators, the form wm_write_reg gets. The prompt
// must not be Prompt::none, since its number less one is the index. For row_col the cursor is
// appended to the last two rows, giving " Row = 12" for row 12.
std::string prompt_text(Prompt prompt, Cell cursor) {
  const PromptText& p = kPrompts[static_cast<size_t>(prompt) - 1];
  std::string text(static_cast<size_t>(4 * p.columns), ' ');
  for (size_t r = 0; r < 4; ++r) {
    std::string line = p.rows[r];
    if (prompt == Prompt::row_col && r >= 2) line += std::to_string(r == 2 ? cursor.row : cursor.col);
    const size_t at = static_cast<size_t>(p.at[r] - 1);
    text.replace(r * size_t(p.columns) + at, std::min(line.size(), size_t(p.columns) - at), line);
  }
  return text;
}

class WindowScreen : public EditorScreen {
 public:
  ~WindowScreen() override { leave(); }

  KeyPress show(const ShowRequest& r) override {
    if (!open(r.design) || !draw(r)) return {kOptCancel, r.cursor};
    ShowBlock show;
    show.front = front_;
    show.back = back_;
    show.flags = static_cast<uint8_t>(kEditRepaint | kEditInput | (r.beep ? kEditBeep : 0));
    // The cursor goes in and comes back in back surface positions. The image window is attached
    // there at row 1, column 1, so these are also the image's rows and columns.
    show.cursor_mode = kCursorBack;
    show.cursor.back_row = r.cursor.row;
    show.cursor.back_col = r.cursor.col;
    arb* messages = message_file(r.messages);
    wm_show(&show, messages);
    if (messages) la_empty_fi(messages);
    // Runs whatever key ended the input, so the design holds the typed text before the caller acts
    // on the option.
    take_typing(r.design);
    return {static_cast<uint16_t>(show.option), {show.cursor.back_row, show.cursor.back_col}};
  }

  void finish(const ImageDesign& design) override {
    if (!front_) return;
    ShowBlock show;
    show.front = front_;
    show.back = back_;
    show.flags = kEditShowOnly;
    wm_show(&show, nullptr);
  }

  void leave() override {
    // Windows go before the surfaces they are attached to. Every pointer is cleared even when a
    // detach fails, so a second call, such as the destructor's, finds nothing to do.
    for (wnd** w : {&prompt_, &image_, &background_}) {
      if (*w && !wm_detach(*w, true)) sys_err(kModule, __LINE__, "Bad wm_detach ");
      *w = nullptr;
    }
    for (srf** s : {&back_, &front_}) {
      if (*s) wm_destroy_srf(*s);
      *s = nullptr;
    }
    rows_.clear();
  }

 private:
  bool open(const ImageDesign& design) {
    if (front_) return true;
    // Three screen rows are left out of the front surface, so a screen of 24 rows gives 21; the
    // lower limits keep at least one row and one column.
    const int32_t rows = std::max<int32_t>(ctl.screen_rows, 4) - 3, cols = std::max<int32_t>(ctl.screen_cols, 1);
    front_ = wm_create_srf(rows, cols, ctl.cur_level);
    // The back surface is at least as large as both the front one and the design. A failed step
    // leaves null for the steps after it, so the single test of background_ covers them all, and
    // leave() releases what was already made.
    back_ = front_ ? wm_create_srf(std::max(rows, design.rows()), std::max(cols, design.cols()), ctl.cur_level)
                   : nullptr;
    background_ = back_ ? attach(back_, 1, 1, rows, cols) : nullptr;
    if (!background_ || !wm_write_reg(background_, nullptr, nullptr)) {
      sys_err(kModule, __LINE__, "Bad wm_attach ");
      leave();
      return false;
    }
    return true;
  }

  static wnd* attach(srf* surface, int32_t row, int32_t col, int32_t rows, int32_t cols) {
    wm_attach_block b;
    b.row = row, b.column = col, b.rows = rows, b.columns = cols;
    return wm_attach_p(&b, surface, ctl.cur_level);
  }

  // The image window made again from the design: its text, one field per
  // row while the designer may type (not under a prompt), and the
  // characteristic display over it.
  bool draw(const ShowRequest& r) {
    const ImageDesign& d = r.design;
    if (image_ && !wm_detach(image_, true)) sys_err(kModule, __LINE__, "Bad wm_detach ");
    image_ = attach(back_, 1, 1, d.rows(), d.cols());
    if (!image_) {
      sys_err(kModule, __LINE__, "Bad wm_attach ");
      return false;
    }
    std::string text;
    // The fields inserted below get pointers into these strings, so rows_ is a member that
    // outlives this call and is refilled only after the old image window has been detached.
    // Nothing may resize it while the fields are in use.
    rows_.assign(static_cast<size_t>(d.rows()), std::string());
    for (int32_t row = 1; row <= d.rows(); ++row) {
      rows_[static_cast<size_t>(row - 1)] = d.text(row).substr(0, size_t(d.cols()));
      text += rows_[static_cast<size_t>(row - 1)];
    }
    if (!wm_write_reg(image_, text.data(), nullptr)) return false;
    if (r.editable) {
      for (int32_t row = 1; row <= d.rows(); ++row) {
        ItemImage item = wm_alpha_item(1, rows_[static_cast<size_t>(row - 1)].data(), static_cast<uint16_t>(d.cols()));
        item.row = row;
        item.convert = true;
        // A row's text is shown and taken back in its own columns: justified,
        // its leading blanks would go and the saved row would move left.
        item.conversion.alpha.justification = kJustAsIs;
        if (!wm_insert_itm(image_, &item, chr::kInput, kAllBits, 0)) return false;
      }
    }
    for (const AttributeRun& run : r.characteristics.runs) {
      // Under a prompt, bit 0x1 is cleared and 0x2 set: a word of 0x401 is applied as 0x1 while
      // editable and as 0x2 otherwise. The runs come after the fields, so their words are set
      // last.
      const uint32_t word = r.editable ? run.attributes & kShownBits : (run.attributes & kShownBits & ~0x1u) | kProtected;
      const Chr c{run.row, run.col, 1, run.length, word, 0, 0, 0};
      if (!wm_upd_chr(image_, &c, kAllBits)) return false;
    }
    return draw_prompt(r);
  }

  bool draw_prompt(const ShowRequest& r) {
    // The old prompt is removed first even when none is wanted, which is how it disappears once
    // its step is over.
    if (prompt_ && !wm_detach(prompt_, true)) sys_err(kModule, __LINE__, "Bad wm_dettach ");
    prompt_ = nullptr;
    if (r.prompt == Prompt::none) return true;
    const PromptText& p = kPrompts[static_cast<size_t>(r.prompt) - 1];
    const int32_t cols = ctl.screen_cols;
    // On 80 columns the windows begin at column 24, or at 23 for the one wider than 40, which then
    // ends at column 70.
    int32_t row = r.prompt_low ? 15 : 5, col = std::max(1, cols / 2 - (p.columns > 40 ? 17 : 16));
    if (r.prompt == Prompt::row_col) {
      row = std::max(1, (ctl.screen_rows - 3) / 2);
      // The window goes to the side away from the cursor: with 80 columns on both screen and
      // image, a cursor in column 50 puts it at column 5, and one in column 40 puts it at 45.
      col = r.cursor.col > r.design.cols() / 2 ? 5 : cols / 2 + 5;
    }
    prompt_ = attach(front_, row, col, 4, p.columns);
    if (!prompt_) return false;
    const std::string text = prompt_text(r.prompt, r.cursor);
    const Chr title{1, 1, 1, p.columns, kPromptTitle, 0, 0, 0};
    return wm_write_reg(prompt_, text.data(), nullptr) && wm_upd_chr(prompt_, &title, kAllBits);
  }

  // The region's text holds each row as typed, in its columns (the fields'
  // own values are the typed text justified, which would move it).
  void take_typing(ImageDesign& d) {
    const reg* region = image_ ? image_->current_region : nullptr;
    // A region smaller than the design is not read, since the copy below would run past its text.
    // The region's own width is the step from row to row, and design text beyond the image's
    // columns is kept.
    if (!region || region->rows < d.rows() || region->columns < d.cols()) return;
    for (int32_t row = 1; row <= d.rows(); ++row)
      d.text(row).replace(0, size_t(d.cols()), region->text.data() + size_t(row - 1) * size_t(region->columns),
                          size_t(d.cols()));
  }

  arb* message_file(const std::vector<QueuedMessage>& queued) {
    if (queued.empty()) return nullptr;
    // The file is made once and emptied by show() after each use, so the keys can start at 1 again
    // and keep the messages in queue order. If it cannot be made, the screen is shown without
    // messages.
    if (!messages_) messages_ = la_create_fi(kMessageWidth, ctl.cur_level);
    if (!messages_) {
      sys_err(kModule, __LINE__, "No msg file ");
      return nullptr;
    }
    uint32_t key = 1;
    for (const QueuedMessage& m : queued) {
      std::vector<txt_desc> parms;
      for (const std::string& text : m.parameters) parms.push_back({static_cast<uint16_t>(text.size()), text.data()});
      std::vector<const txt_desc*> refs;
      // The pointers are taken only once parms is complete, because adding to it could move its
      // elements.
      for (const txt_desc& parm : parms) refs.push_back(&parm);
      la_add_msg(messages_, m.number, key++, refs);
    }
    return messages_;
  }

  srf* front_ = nullptr;
  srf* back_ = nullptr;
  wnd* background_ = nullptr;
  wnd* image_ = nullptr;
  wnd* prompt_ = nullptr;
  arb* messages_ = nullptr;
  std::vector<std::string> rows_;
};

}  // namespace

std::unique_ptr<EditorScreen> make_window_screen() { return std::make_unique<WindowScreen>(); }

}  // namespace vorn::image_editor
