#include "editors/statement/key_mapping.h"

#include "core/option_codes.h"
#include "editors/editor_block.h"
#include "editors/statement/editor_commands.h"

namespace vorn {

namespace {

// In a range step only the scroll keys, search, respecify, CANCEL, HELP and
// ENTER mean anything; ENTER completes a move or copy in its to-where step.
uint32_t range_step_code(uint32_t code, uint16_t mode) {
  if (is_scroll_option(code) || code == se_opt::kSearch) return code;
  if (code == se_opt::kRespecify || code == kOptCancel || code == kOptHelpOnOption) return code;
  if (code == kOptEnter) {
    if (mode == sel_mode::kMoveTo) return se_cmd::kMoveHere;
    if (mode == sel_mode::kCopyTo) return se_cmd::kCopyHere;
    return code;
  }
  return se_cmd::kRefused;
}

bool nested_refuses(uint32_t code) {
  return code == se_opt::kMove || code == se_opt::kCopy || code == se_opt::kReplace || code == se_opt::kXcopy ||
         code == kOptAddMode || code == kOptDeleteMode || code == kOptChangeMode;
}

uint16_t range_mode_of(uint32_t code) {
  if (code == kOptDeleteMode) return sel_mode::kDelete;
  if (code == se_opt::kMove) return sel_mode::kMoveThrough;
  return sel_mode::kCopyThrough;
}

}  // namespace

void se_map_key(KeyMapState& k) {
  uint32_t code = k.code == kOptHelpOnItem ? kOptHelpOnOption : k.code;
  // The editor's own command codes never come from a keymap.
  if (code >= se_cmd::kRefused && code <= se_cmd::kRespecify) code = se_cmd::kRefused;
  const uint16_t mode = k.sel_mode;
  if (sel_mode::is_range_step(mode)) {
    code = range_step_code(code, mode);
  } else if (k.nested && nested_refuses(code)) {
    code = se_cmd::kRefused;
  }
  const bool in_region = k.cursor_row >= 1 && k.cursor_row <= k.region_rows + 2;
  if (code == kOptChangeMode && k.statements > 0 && mode != sel_mode::kMoveTo && mode != sel_mode::kCopyTo) {
    code = se_cmd::kChange;
  } else if ((code == kOptDeleteMode || code == se_opt::kMove || code == se_opt::kCopy) && k.statements > 0 &&
             in_region) {
    // A range may only be armed where the editor will go on to run it.
    if (!k.inquire) k.sel_mode = range_mode_of(code);
    code = se_cmd::kRangeStart;
  } else if (code == kOptEnter) {
    if (mode == sel_mode::kDelete || mode == sel_mode::kMoveThrough || mode == sel_mode::kCopyThrough)
      code = se_cmd::kRangeStep;
    else if (k.nested)
      code = se_cmd::kPick;
  } else if (code == kOptCancel && k.nested) {
    code = se_cmd::kPick;
  } else if (code == kOptAddMode && k.cursor_row >= 2 && k.cursor_row <= k.region_rows + 1) {
    code = se_cmd::kInsert;
  } else if (code == se_opt::kRespecify && (mode == sel_mode::kMoveTo || mode == sel_mode::kCopyTo)) {
    code = se_cmd::kRespecify;
  }
  k.code = code;
}

}  // namespace vorn
