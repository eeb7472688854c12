// The cursor tests of AT FIELD (600-608) and the cursor moves of POSITION
// (610, 612, 646, 648) on the image the process shows.
//
// AT FIELD reads the items in key order from where its operands point and
// counts the items of one occurrence from 1: found, the process's cursor
// occurrence becomes {the item's occurrence, its count} and the test is
// true; not found, {0, 0} and false. An item the process has not reached
// ends the search.
#include <algorithm>
#include <optional>

#include "core/bytes.h"
#include "interpreter/image_items.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/operand_access.h"

namespace vorn {

namespace {

constexpr uint32_t kTrue = 1, kFalse = 2;

// What an AT FIELD searches: the whole image, one application, one field,
// one occurrence of it, or one item of that occurrence.
enum class Scope { image, application, field, occurrence, item };

struct AtFieldSearch {
  Scope scope = Scope::image;
  FieldName field;
  uint16_t occurrence = 0;  // Scope::occurrence and Scope::item
  uint32_t count = 0;       // Scope::item
};

bool in_scope(const AtFieldSearch& s, const ItemFacts& f) {
  const std::string_view application(s.field.application.data(), s.field.application.size());
  switch (s.scope) {
    case Scope::image: return true;
    case Scope::application: return f.application == application;
    case Scope::field: return same_field(f, s.field);
    case Scope::occurrence:
    case Scope::item: return same_field(f, s.field) && f.occurrence == s.occurrence;
  }
  return false;
}

void set_cursor_occurrence(ImageValues& values, uint16_t occurrence, uint16_t count) {
  values.cursor_occurrence[0] = occurrence;
  values.cursor_occurrence[1] = count;
}

// The search itself; the found item's {occurrence, count}.
std::optional<std::pair<uint16_t, uint16_t>> search(const ImageView& view, const AtFieldSearch& s, CursorPlace cursor) {
  uint32_t count = 0;
  const ItemFacts* previous = nullptr;
  ItemFacts last;
  for (const ImageItemRef& item : items_in_key_order(view)) {
    const ItemFacts f = item_facts(item);
    if (!in_scope(s, f)) continue;
    if (!item_eligible(view, item)) break;
    const bool same_group = previous && previous->application == f.application && previous->name == f.name &&
                            previous->occurrence == f.occurrence;
    count = same_group ? count + 1 : 1;
    last = f;
    previous = &last;
    if (s.scope == Scope::item && count != s.count) continue;
    if (f.holds(cursor)) return std::pair{f.occurrence, static_cast<uint16_t>(count)};
  }
  return std::nullopt;
}

template <typename Inst>
void at_field_test(ep_ctx& ctx, ii_blk& blk, Scope scope) {
  const Inst i = operands_of<Inst>(blk);
  const std::optional<ImageView> view = current_image(ctx);
  if (!view) return advance(blk, Inst::kSize);
  AtFieldSearch s;
  s.scope = scope;
  s.field = field_of(i);
  // The occurrence and the item's count are the operand lengths 1 and 2.
  s.occurrence = blk.len[0];
  s.count = blk.len[1];
  std::optional<std::pair<uint16_t, uint16_t>> found;
  bool scroll_row = false;
  // The rows of a scroll region that is not the current window are no
  // items of this image.
  if (!view->scroll_region || view->scroll_is_current) {
    const auto cursor_of = image_instruction_seams.cursor;
    const CursorPlace cursor = cursor_of ? cursor_of(ctx.process) : CursorPlace{};
    if (cursor.row != 0) found = search(*view, s, cursor);
    scroll_row = !found && scope == Scope::image && view->scroll_region;
  }
  set_cursor_occurrence(*view->values, found ? found->first : 0, found ? found->second : 0);
  ii_cond_set(blk, found || scroll_row ? kTrue : kFalse, i.width);
  advance(blk, Inst::kSize);
}

// POSITION to an item: the count-th item of the field's occurrence. Its
// first row and column become the targets (the last screen row or column
// when the item starts beyond the screen), and the cursor stands there.
void position_on_item(ep_ctx& ctx, ii_blk& blk, const inst::position_item& i) {
  pcb* process = ctx.process;
  const std::optional<ImageView> view = current_image(ctx);
  if (!view) return;
  if (image_instruction_seams.set_cursor) image_instruction_seams.set_cursor(process, {});
  const std::optional<ImageItemRef> item =
      find_citm(*view, field_of(i), blk.len[0], blk.len[1]);
  if (!item) return;
  const ItemFacts f = item_facts(*item);
  CursorPlace& target = view->values->target;
  CursorPlace cursor;
  target.row = f.row <= view->screen_rows ? f.row : view->screen_rows;
  target.column = f.column <= view->screen_columns ? f.column : view->screen_columns;
  if (f.row <= view->screen_rows) cursor.row = f.row;
  if (f.column <= view->screen_columns) cursor.column = f.column;
  if (image_instruction_seams.set_cursor) image_instruction_seams.set_cursor(process, cursor);
  if (const auto request = image_instruction_seams.request_cursor) request(process, image_cursor::kToItem, target);
}

}  // namespace

}  // namespace vorn

namespace vorn::handlers {

void at_field_any(ep_ctx& ctx, ii_blk& blk) { at_field_test<inst::at_field_any>(ctx, blk, Scope::image); }
void at_field_appl(ep_ctx& ctx, ii_blk& blk) { at_field_test<inst::at_field_appl>(ctx, blk, Scope::application); }
void at_field(ep_ctx& ctx, ii_blk& blk) { at_field_test<inst::at_field>(ctx, blk, Scope::field); }
void at_field_occ(ep_ctx& ctx, ii_blk& blk) { at_field_test<inst::at_field_occ>(ctx, blk, Scope::occurrence); }
void at_field_item(ep_ctx& ctx, ii_blk& blk) { at_field_test<inst::at_field_item>(ctx, blk, Scope::item); }

// POSITION without operands: to the process's target row and column,
// clipped to the screen and stored back. The cursor stands there only
// when an item of the image starts exactly there.
void position_xy(ep_ctx& ctx, ii_blk& blk) {
  pcb* process = ctx.process;
  const std::optional<ImageView> view = current_image(ctx);
  if (view) {
    CursorPlace& stored = view->values->target;
    stored.row = std::clamp<int32_t>(stored.row, 1, std::max<int32_t>(1, view->screen_rows));
    stored.column = std::clamp<int32_t>(stored.column, 1, std::max<int32_t>(1, view->screen_columns));
    const CursorPlace target = stored;
    if (const auto request = image_instruction_seams.request_cursor) request(process, image_cursor::kToPosition, target);
    const bool on_item = std::any_of(view->items.begin(), view->items.end(), [&](const ImageItemRef& item) {
      return item_facts(item).starts_at(target.row, target.column);
    });
    if (const auto set = image_instruction_seams.set_cursor) set(process, on_item ? target : CursorPlace{});
  }
  advance(blk, inst::position_xy::kSize);
}

void position_item(ep_ctx& ctx, ii_blk& blk) {
  position_on_item(ctx, blk, operands_of<inst::position_item>(blk));
  advance(blk, inst::position_item::kSize);
}

// POSITION to a field, or to one occurrence of it: the first item of its
// first occurrence, or of the given one; the register an operand leaves
// out is set to 1 and the instruction goes on as the fuller form.
void position_field(ep_ctx& ctx, ii_blk& blk) {
  blk.len[0] = 1;
  position_occ(ctx, blk);
}
void position_occ(ep_ctx& ctx, ii_blk& blk) {
  blk.len[1] = 1;
  position_item(ctx, blk);
}

}  // namespace vorn::handlers
