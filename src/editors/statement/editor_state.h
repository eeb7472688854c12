// One statement-editor instance: the list of statements it edits, the
// view of them, its windows and files, and what the calling design process
// handed it. The display lines' part of the block (line buffer, width,
// BOLD, selection mode, toggle, dictionary) is the `se_blk` the display and
// parse routines share.
//
// A nested editor (the external copy) works on its own copy of the state of
// the one it runs inside; the windows, surfaces and files it would find in
// that copy belong to the outer editor, which alone releases them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/process_blocks.h"
#include "editors/editor_block.h"
#include "editors/statement/statement_audit.h"
#include "editors/statement/statement_view.h"
#include "editors/statement_dictionary.h"
#include "editors/statement_record.h"
#include "files/driver_interface/access_block.h"
#include "terminal/window_manager/window_manager.h"

namespace vorn {

// One statement of the list: as the editor shows it (token constants as
// their texts) and as it was stored. A statement the edit did not touch is
// saved from its stored bytes, so a load and a save never change what the
// editor's display could not show exactly.
struct StatementNode {
  dstmt shown;
  dstmt stored;
  bool touched = false;
};

// What the editor asks of the run time, which lives above it. The program's
// wiring fills these; a test installs its own.
struct EditorProcessCall {
  std::string appl, ver;
  uint8_t proc_type = 0;
  std::string name;
  uint8_t invoc_type = 0;        // 0 subprocess
  bool first_frame_exit = false;
  // The application and version the process works on (its "0AD" design
  // files are that application's); blank: the caller's.
  std::string work_appl, work_ver;
  srf* front = nullptr;          // the editor's surfaces, on which the process shows
  srf* back = nullptr;
};
struct StatementEditorSeams {
  // Runs a system process at a recovery level of its own (released when it
  // ends) and returns the level's result; null: the process cannot run.
  uint32_t (*run_process)(pcb* caller, const EditorProcessCall& call) = nullptr;
  // The calling process's default mode (1-4; 3 inquire), 0 when unknown.
  uint8_t (*default_mode)(pcb* caller) = nullptr;
  // The calling process's user id (3 characters).
  void (*user_id)(pcb* caller, char out[3]) = nullptr;
  // The process's stamp text (50 characters) for the stamp line; false for
  // none.
  bool (*stamp_text)(const uint8_t* se_parm, char out[50]) = nullptr;
};
extern StatementEditorSeams statement_editor_seams;

// A marked range of statements (list positions from 1; 0, 0 none) and
// where it was started, kept so that Respecify can go back there.
struct MarkedRange {
  uint32_t first = 0, last = 0;
  int32_t start_first_shown = 0;
  uint32_t start_number = 0;
  int32_t start_row = 2;
};

struct StatementEditor {
  se_blk blk;
  pcb* caller = nullptr;
  uint8_t* parm = nullptr;     // the caller's 64-byte se_parm
  dstmt key;                   // the event point's key template
  std::vector<StatementNode> list;
  StatementView view;
  bool changed = false;
  bool loaded_empty = false;   // the event point had no statements when it was loaded
  bool inquire = false;
  bool beep = false;
  dstmt stamp_line;            // the stamp line the load set aside
  AuditStamp run;
  AuditDateText date_text;
  std::unique_ptr<FileStatementDictionary> dict;
  std::string prompts[2];
  uint32_t prompt_attribute = 256;
  uint32_t first_message = 0;

  // Screen.
  srf* front = nullptr;
  srf* back = nullptr;
  wnd* title = nullptr;
  wnd* statements = nullptr;
  wnd* prompt_window = nullptr;
  wnd* audit_menu = nullptr;
  ShowBlock show;

  // The editing commands.
  MarkedRange range;
  std::vector<StatementNode> copy_buffer;  // the statements a range or an external copy put aside
  int32_t input_entry = -1;        // the one list entry typed into (insert, mending a replacement)
  bool force = false;              // option 88: the next line counts as accepted
  bool warning_shown = false;      // the warning window was shown for `warned`
  dstmt warned;
  wnd* popup_line = nullptr;       // a warning, help or search line over the first statement row
  std::vector<char> field_values;  // the values of the input fields on the statement rows
  std::vector<char> popup_values;  // ... and on the search line
  std::string search_text = std::string(30, ' ');
  std::string new_text = std::string(30, ' ');
  uint8_t nested = 0;              // a nested pick editor: 1 its first statement, 2 its last, 3 picked

  // Files.
  arb* stmt_file = nullptr;
  arb* dictionary_files[4] = {};  // ELEMENT and TOKEN of the edited application and of "0LA"
};

}  // namespace vorn
