// `SE_EDIT`: the full-screen statement editor of one event point, called
// by name from a design process with the process and a 64-byte se_parm
// (editors/statement_record.h). It loads the event point's statements,
// runs its command loop until END or CANCEL and on END writes them back.
//
// Returns 1 when the user left the editor with END or CANCEL, 0 when the
// set-up failed (the set-up status in se_parm byte 55); byte 53 tells the
// caller whether anything was changed.
//
// The editing commands (change, insert, ranges, search and replace,
// external copy) are the editing layer's: until it is installed in
// `statement_edit_commands` they beep.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compiled/call_args.h"
#include "editors/statement/editor_state.h"

namespace vorn {

// The editing layer's commands. Each gets the editor with the command in
// its show block; true when the list may have changed.
struct StatementEditCommands {
  bool (*change)(StatementEditor& e) = nullptr;        // 103
  bool (*range_start)(StatementEditor& e) = nullptr;   // 104
  bool (*range_step)(StatementEditor& e) = nullptr;    // 105, 101, 102
  bool (*insert)(StatementEditor& e) = nullptr;        // 107
  bool (*search)(StatementEditor& e) = nullptr;        // 4
  bool (*replace)(StatementEditor& e) = nullptr;       // 5
  bool (*xcopy)(StatementEditor& e) = nullptr;         // 6
  bool (*respecify)(StatementEditor& e) = nullptr;     // 108
  bool (*pick)(StatementEditor& e) = nullptr;          // 106, in a nested editor
};
extern StatementEditCommands statement_edit_commands;

// Runs a design process of "0AD" ("ILF EDITOR (HELP)", "(TOOLBOX)") over
// the editor's screen at a level of its own; the cursor stays.
void se_run_editor_process(StatementEditor& e, const char* name);

// The editor as a routine: se_parm is the caller's 64 bytes.
uint32_t se_edit(pcb* caller, uint8_t* se_parm);

// A nested editor in pick mode over the outer editor's screen, on the
// event point parm names: true when the designer picked a range, which is
// then in picked. It never saves; CANCEL leaves it with nothing picked.
bool se_edit_nested(StatementEditor& outer, uint8_t* parm, std::vector<StatementNode>& picked);

// The CALL routine: the se_parm is the first argument (64 bytes).
uint32_t SE_EDIT(pcb* caller, std::span<const CallArg> args);

// Installs SE_EDIT among the internal functions.
void register_statement_editor();

}  // namespace vorn
