/*
 * Runs the editing loop of one open image on its memory copy, turning keys into changes or into
 * requests to the design process. edit shows the screen, acts on the returned key and leaves the
 * loop only with an EditResult; the next call completes a put, range or cursor request through
 * put_item, write_range or rewrite_cursor. Changes go to design_ first, and rebuild then derives
 * chars_ from it, so both must stay in step before the next show. beep_ and messages_ gather what
 * that show reports, and are cleared after it.
 */
#include "editors/image/image_session.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/option_codes.h"
#include "core/text_utils.h"
#include "editors/image/characteristic_ranges.h"
#include "editors/image/cursor_records.h"
#include "editors/image/design_files.h"
#include "editors/image/item_operations.h"
#include "editors/image/row_operations.h"
#include "session/messages.h"

namespace vorn::image_editor {

namespace {

constexpr uint16_t kOptionMovePrompt = 12;

bool is_enter(uint16_t code) { return code == kOptEnter || code == kOptNextRecord; }

// The item's field as its messages name it: application id and field name.
std::string field_parameter(const ItemBytes& item) {
  auto trimmed = [&](std::string_view name) {
    const std::string_view text = field_text(item.data(), kMemItem.field(name));
    return std::string(text.substr(0, static_cast<size_t>(ut_trim_len(text.data(), static_cast<int>(text.size())))));
  };
  return trimmed("field_appl") + " " + trimmed("field_name");
}

}  // namespace

// reporting_lookup runs here before messages_ is constructed. That works because it only captures
// this; the list is first touched when the look-up is called. chars_ stays default until the owner
// calls rebuild.
ImageSession::ImageSession(ImageDesign design, std::string appl, std::string ver, bool editable, bool output_image,
                           ElementDisplayLookup lookup)
    : design_(std::move(design)),
      appl_(std::move(appl)),
      ver_(std::move(ver)),
      editable_(editable),
      output_image_(output_image),
      lookup_(reporting_lookup(std::move(lookup))) {}

// A field whose screen conversion does not compile shows as one cell: the
// designer is told which item it is and why, each time the item is sized.
ElementDisplayLookup ImageSession::reporting_lookup(ElementDisplayLookup inner) {
  return [this, inner = std::move(inner)](const MemItem& item) -> std::optional<ElementDisplay> {
    std::optional<ElementDisplay> display = inner ? inner(item) : std::nullopt;
    if (display && display->conversion_status != 0) {
      // Without a message text the status's number says what failed.
      std::string reason = la_plain_text(display->conversion_status);
      if (reason.empty()) reason = std::to_string(display->conversion_status);
      // An item sized twice before a show (a refused move) is named once.
      QueuedMessage message{kMsgItemNotShown, {field_parameter(item.bytes), std::move(reason)}};
      if (std::find(messages_.begin(), messages_.end(), message) == messages_.end()) messages_.push_back(std::move(message));
    }
    return display;
  };
}

void ImageSession::rebuild() {
  chars_ = ie_bld_lchr(design_, editable_, lookup_);
  if (chars_.fits) return;
  editable_ = false;
  // Shown protected, without the records that do not fit.
  ImageDesign shown = design_;
  // Only the copy loses its items and ranges, design_ keeps them. The second build describes that
  // copy, so fits is set back to false afterwards to describe the real design.
  shown.items().clear();
  shown.chrs().clear();
  chars_ = ie_bld_lchr(shown, false, lookup_);
  chars_.fits = false;
}

void ImageSession::put_item(const ItemBytes& buffer) {
  MemItem item;
  item.bytes = buffer;
  // The member hides the free function of the same name, hence the qualification. A dropped item
  // gives no beep: CHANGE MODE has already taken it out of the design, so returning it with a
  // blank field name deletes it.
  if (!editable_ || image_editor::put_item(design_, item, lookup_) == PutResult::refused) beep_ = true;
  rebuild();
}

void ImageSession::write_range(const ChrBytes& buffer) {
  MemChr range;
  range.bytes = buffer;
  if (!editable_ || !image_editor::write_range(design_, range)) beep_ = true;
  rebuild();
}

void ImageSession::rewrite_cursor(const CursorBytes& buffer) { rewrite_cursor_record(design_, buffer); }

bool ImageSession::save(uint8_t* image_record) {
  if (!editable_) return false;
  // The IMAGE record goes back with the design, so that its cursor
  // positions name the items just written; the caller's copy changes only
  // when the write succeeded.
  std::array<uint8_t, kImage.size> updated;
  std::memcpy(updated.data(), image_record, kImage.size);
  store_cursor_positions(design_, updated.data());
  if (!write_design(design_, updated.data(), appl_, ver_)) return false;
  // Never reset: after one successful write, every later end except option 11 reports the image as
  // saved.
  saved_ = true;
  std::memcpy(image_record, updated.data(), kImage.size);
  return true;
}

KeyPress ImageSession::show(EditorScreen& screen, Cell cursor, Prompt prompt) {
  // While a prompt is up the screen is told the image is not editable, whatever editable_ says.
  const ShowRequest request{design_, chars_, editable_ && prompt == Prompt::none, cursor, prompt, prompt_low_, beep_,
                            messages_};
  KeyPress k = screen.show(request);
  beep_ = false;
  messages_.clear();
  return k;
}

EditResult ImageSession::end(EditorScreen& screen, uint8_t mode) {
  screen.finish(design_);
  EditResult r;
  // The mode passed in matters only for option 11, which keeps its own value even after an earlier
  // write. Otherwise saved_ decides, so END and cancel can both pass kEndedUnsaved and still
  // return kEndedSaved.
  r.mode = mode == mode::kEndedOption11 ? mode : saved_ ? mode::kEndedSaved : mode::kEndedUnsaved;
  return r;
}

// False means only that no item was under the cursor; a cancelled move returns true, so the caller
// does not beep for it. The item is out of the design during the loop, so its old place cannot
// block a move that overlaps it.
bool ImageSession::move_item(EditorScreen& screen, Cell cursor) {
  std::optional<MemItem> item = take_item(design_, cursor);
  if (!item) return false;
  const Cell home{item->row(), item->col()};
  rebuild();
  prompt_low_ = cursor.row < 11;
  for (;;) {
    const KeyPress k = show(screen, cursor, Prompt::move_item);
    cursor = k.cursor;
    if (k.code == kOptionMovePrompt) {
      prompt_low_ = !prompt_low_;
    } else if (is_enter(k.code) && design_.inside(cursor)) {
      if (item_fits_at(design_, *item, cursor)) {
        item->set_cell(cursor);
        break;
      }
      beep_ = true;
    } else if (is_enter(k.code) || k.code == kOptCancel || k.code == kOptEnd) {
      // Enter gets here only with the cursor outside the image, and then counts as a cancel. On a
      // cell inside that does not fit, it beeps and asks again.
      item->set_cell(home);
      break;
    } else {
      beep_ = true;
    }
  }
  // This also puts a cancelled item back. item_fits_at measured with the size worked out at the
  // old column, while put_item sizes the item again at the new one; if that reaches outside the
  // image, the item goes home.
  if (image_editor::put_item(design_, *item, lookup_) == PutResult::refused) {
    item->set_cell(home);
    image_editor::put_item(design_, *item, lookup_);
    beep_ = true;
  }
  rebuild();
  return true;
}

// An empty result, as from cancel or END, makes edit resume its loop without a beep.
std::optional<MemChr> ImageSession::mark_range(EditorScreen& screen, Cell start) {
  prompt_low_ = start.row < 11;
  Cell cursor = start;
  for (;;) {
    const KeyPress k = show(screen, cursor, Prompt::define_chr);
    cursor = k.cursor;
    if (k.code == kOptionMovePrompt) {
      prompt_low_ = !prompt_low_;
    } else if (is_enter(k.code)) {
      return define_range(design_, start, cursor);
    } else if (k.code == kOptCancel || k.code == kOptEnd) {
      return std::nullopt;
    } else {
      beep_ = true;
    }
  }
}

// Works in two prompts, first the last row of the block, then its target. Cancel and END only beep
// in both, and a target that place_rows rejects is asked for again, so the block is never
// abandoned between the two steps.
void ImageSession::move_lines(EditorScreen& screen, Cell start) {
  prompt_low_ = start.row < 11;
  Cell cursor = start;
  RowBlocks block;
  for (;;) {
    const KeyPress k = show(screen, cursor, Prompt::move_lines_last);
    cursor = k.cursor;
    if (k.code == kOptionMovePrompt) {
      prompt_low_ = !prompt_low_;
    } else if (is_enter(k.code)) {
      block = take_rows(design_, start.row, cursor.row);
      break;
    } else {
      beep_ = true;
    }
  }
  rebuild();
  for (;;) {
    const KeyPress k = show(screen, cursor, Prompt::move_lines_target);
    cursor = k.cursor;
    if (k.code == kOptionMovePrompt) {
      prompt_low_ = !prompt_low_;
    } else if (is_enter(k.code) && place_rows(design_, cursor.row, block)) {
      break;
    } else {
      beep_ = true;
    }
  }
  rebuild();
}

EditResult ImageSession::edit(EditorScreen& screen, Cell cursor, uint32_t message, uint8_t* image_record,
                              const ItemBytes& item_buffer) {
  if (message != 0) messages_.push_back({message, {}});
  Prompt prompt = Prompt::none;
  for (;;) {
    // A prompt lasts for one show. It is reset before the switch, and this flag remembers it so
    // that the enter key answering it does not also move the cursor down a row.
    const bool prompted = prompt != Prompt::none;
    const KeyPress k = show(screen, cursor, prompt);
    prompt = Prompt::none;
    cursor = k.cursor;
    EditResult r;
    r.cursor = cursor;
    // A change that needs an editable image: refused (a beep) otherwise.
    auto change = [&](bool done) {
      // Arguments are evaluated before this test runs, so callers whose operation alters the
      // design check editable_ first and rely on short-circuiting to leave a protected image
      // untouched.
      if (!editable_ || !done) {
        beep_ = true;
        return;
      }
      rebuild();
    };
    switch (k.code) {
      case 0: r.mode = mode::kOption0; return r;
      case 1:
      case 2: change(editable_ && shift_row(design_, cursor.row, cursor.col, k.code == 1)); break;
      case 3: prompt = Prompt::row_col; break;
      case 4:
        r.cursor_record = cursor_record_at(design_, cursor);
        if (!r.cursor_record) {
          beep_ = true;
          break;
        }
        r.mode = mode::kCursorRecord;
        return r;
      case 5:
        if (editable_ && design_.inside(cursor)) centre_row(design_, cursor.row);
        change(design_.inside(cursor));
        break;
      case 6:
        if (editable_ && design_.inside(cursor)) delete_row(design_, cursor.row);
        change(design_.inside(cursor));
        break;
      case 7: change(editable_ && design_.inside(cursor) && insert_row(design_, cursor.row)); break;
      case 8:
        if (!editable_ || !design_.inside(cursor)) {
          beep_ = true;
          break;
        }
        move_lines(screen, cursor);
        break;
      case 9:
        if (!editable_ || !move_item(screen, cursor)) beep_ = true;
        break;
      case 13:
        if (!design_.inside(cursor)) {
          beep_ = true;
          break;
        }
        r.range = mark_range(screen, cursor);
        if (!r.range) break;
        r.mode = mode::kWriteRange;
        return r;
      case 15:
        if (output_image_) {
          messages_.push_back({kMsgNotForOutput, {field_parameter(item_buffer)}});
          break;
        }
        r.mode = mode::kOption15;
        return r;
      case 16:
        if (!save(image_record)) beep_ = true;
        break;
      case 11: return end(screen, mode::kEndedOption11);
      case kOptNextRecord:
      case kOptEnter:
        // Goes to column 1 of the next row and wraps at the end: with 20 rows, row 19 leads to 20
        // and row 20 to 1.
        if (!prompted) cursor = {cursor.row < design_.rows() ? cursor.row + 1 : 1, 1};
        break;
      case kOptAddMode:
      case kOptChangeMode:
        r.item = pick_item(design_, cursor, k.code == kOptAddMode ? PickKind::add : PickKind::change);
        if (!r.item) break;
        r.mode = mode::kPutItem;
        // A protected image only shows the item's definition: it stays.
        if (k.code == kOptChangeMode && !editable_) design_.items()[{r.item->row(), r.item->col()}] = *r.item;
        // CHANGE MODE on an editable image has taken the item out, and it stays out until put_item
        // returns it on the next call. ADD MODE removed nothing, so the lists still match.
        if (k.code == kOptChangeMode) rebuild();
        return r;
      case kOptDeleteMode: change(editable_ && take_item(design_, cursor).has_value()); break;
      case kOptInquireMode:
        r.mode = mode::kInquire;
        r.store_cursor = false;
        return r;
      case kOptEnd:
        if (editable_) save(image_record);
        return end(screen, mode::kEndedUnsaved);
      case kOptHelpOnItem: r.mode = mode::kHelpOnItem; return r;
      case kOptCancel: return end(screen, mode::kEndedUnsaved);
      default: break;
    }
  }
}

}  // namespace vorn::image_editor
