// Deleting, moving and copying ranges of whole statements. DELETE, option
// 2 (Move) or option 3 (Copy) starts a range on the cursor's statement;
// ENTER on another statement ends it. A delete of several statements asks
// for confirmation first; a move or copy puts the range into the copy
// buffer and asks where it goes, and ENTER there pastes it before the
// statement on the cursor row. Pasted statements carry this run's
// addition stamps. A move into its own range is refused with the bell.
//
// Statement numbers here are list positions from 1.
#pragma once

#include "editors/statement/editor_state.h"

namespace vorn {

// `del_move_copy`: starts a range in the selection mode the key set (16
// delete, 32 move, 128 copy). True.
bool se_range_start(StatementEditor& e);

// `exec`: ends the range at the cursor row and does the first half of the
// command. True when statements were deleted.
bool se_range_exec(StatementEditor& e);

// `use_buf`: pastes the copy buffer at the cursor row (command 101 copy,
// 102 move). True; false when a move into its own range was refused.
bool se_use_buf(StatementEditor& e);

// The range step's ENTER: `exec` in the through steps, `use_buf` in the
// to-where steps.
bool se_range_step(StatementEditor& e);

// Respecify (command 108): back to where the range was started, with the
// range reduced to its first statement. False: nothing changed.
bool se_respecify(StatementEditor& e);

// Inserts statements before a list entry (or at the end for entry -1),
// each with the run's addition stamps; the list is renumbered.
void se_paste_statements(StatementEditor& e, const std::vector<StatementNode>& nodes, int32_t entry);

}  // namespace vorn
