/*
 * Opens the files behind a statement editor, loads one event point's statements into its list and
 * writes the list back. Loading and saving both find the records through the prefix in e.key, so
 * the files must be open and the key set first. Each list node keeps the record as stored beside
 * the form shown, in which tokens are text, and saving picks between the two. A save replaces the
 * event point's records as a whole instead of updating them one by one.
 */
#include "editors/statement/statement_store.h"

#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "editors/statement_tokens.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr const char* kModule = "SE1";
constexpr uint8_t kFullAccess = 15;
constexpr char kMemoryStatements[] = "MSTMT   ";

using DesignBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);

// Design files as the process build opens them: no directory entry needed.
arb* open_design(DesignBuilder build, std::string_view appl, std::string_view ver, bool memory, uint32_t* status) {
  // An unsafe application id or a refused build is reported as file not found, which se_open_files
  // accepts for the token files.
  SysFileDesc d{};
  if (!appl_id_is_safe(appl) || !build(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver)) {
    *status = kFmFileNotFound;
    return nullptr;
  }
  if (memory) {
    std::memcpy(d.fd.name, kMemoryStatements, 8);
    d.fd.kind = kMemoryFile;
  }
  if (fm_open(d.fd, ctl.cur_level, fm_option::kSystemOwn, kFullAccess, kFullAccess)) return d.fd.arb;
  *status = d.fd.status;
  return nullptr;
}

std::string_view parm_text(const StatementEditor& e, const char* field) {
  return field_text(e.parm, kSeParm.field(field));
}

// Only the leading prefix is compared, so records that differ in statement number or content still
// belong together.
bool same_event_point(const dstmt& a, const dstmt& b) {
  return std::memcmp(a.bytes.data(), b.bytes.data(), kStmtPrefixSize) == 0;
}

bool is_token_verb(uint16_t verb) { return verb == kVerbIf || verb == kVerbAnd || verb == kVerbOr || verb == kVerbSet; }

}  // namespace

uint8_t se_open_files(StatementEditor& e) {
  const std::string_view appl = parm_text(e, "appl"), ver = parm_text(e, "ver");
  const bool memory = get_uint(e.parm, kSeParm.field("mode")) == 1;
  uint32_t status = 0;
  e.stmt_file = open_design(fd_stmt, appl, ver, memory, &status);
  // Zero would mean success to the caller, so a status whose low byte is zero becomes 10: 256
  // gives 10, 258 gives 2.
  if (!e.stmt_file) return static_cast<uint8_t>(status & 0xFF) ? static_cast<uint8_t>(status & 0xFF) : 10;
  struct Wanted {
    DesignBuilder build;
    std::string_view appl, ver;
    uint8_t failure;
    bool may_be_absent;
  };
  const Wanted wanted[4] = {{fd_element, appl, ver, 6, false},
                            {fd_element, "0LA", "00", 7, false},
                            {fd_token, appl, ver, 8, true},
                            {fd_token, "0LA", "00", 9, true}};
  for (int i = 0; i < 4; ++i) {
    e.dictionary_files[i] = open_design(wanted[i].build, wanted[i].appl, wanted[i].ver, false, &status);
    // Files opened before a failure stay in e, where se_close_files finds them. An absent token
    // file just leaves its slot null.
    if (!e.dictionary_files[i] && !(wanted[i].may_be_absent && status == kFmFileNotFound)) return wanted[i].failure;
  }
  e.dict = std::make_unique<FileStatementDictionary>(appl, ver);
  e.blk.dict = e.dict.get();
  return 0;
}

void se_close_files(StatementEditor& e) {
  for (arb*& a : e.dictionary_files) {
    if (a) fm_close_or_report(a, 0, kModule, __LINE__);
    a = nullptr;
  }
  if (e.stmt_file) fm_close_or_report(e.stmt_file, 1024, kModule, __LINE__);
  e.stmt_file = nullptr;
  // The show block only borrows the dictionary that e.dict owns, so its pointer goes first.
  e.blk.dict = nullptr;
  e.dict.reset();
}

bool se_load_stmts(StatementEditor& e) {
  e.list.clear();
  dstmt record = e.key;
  bool ok = start_at(e.stmt_file, 0, e.key.bytes.data(), kStmtPrefixSize);
  uint16_t length = 0;
  bool after_stamp = false;
  while (ok && read_next_into(e.stmt_file, record.bytes.data(), kStmtLen, &length)) {
    after_stamp = false;
    if (!same_event_point(record, e.key)) break;
    if (is_stamp_line(record)) {
      e.stamp_line = record;
      after_stamp = true;
      continue;
    }
    // Only the shown copy is translated and renumbered 1, 2, 3 and so on; stored stays as read,
    // for saving an untouched statement.
    StatementNode node{record, record, false};
    if (is_token_verb(node.shown.verb()) && e.dict) se_xlate_token(node.shown, *e.dict, token_direction::kToText);
    node.shown.set_number(static_cast<uint32_t>(e.list.size() + 1));
    e.list.push_back(node);
  }
  // Set only when the read right after a stamp line ended the loop; running out of records there
  // is normal, any other status is an error.
  if (after_stamp && !fm_absent(e.stmt_file->status))
    sys_err(kModule, __LINE__, "process_stmts() - dstmt read failed");
  if (!e.list.empty()) e.loaded_empty = false;
  e.view.count = static_cast<int32_t>(e.list.size());
  // Stored numbers run in hundreds, so a cursor_stmt of 300 places the cursor at statement 3.
  se_place_target(e.view, static_cast<uint32_t>(get_uint(e.parm, kSeParm.field("cursor_stmt")) / 100));
  return true;
}

bool se_save_stmts(StatementEditor& e) {
  // Every record first: a token that no longer translates stops the save
  // before anything on disk changed.
  std::vector<dstmt> records;
  records.reserve(e.list.size() + 1);
  if (!e.list.empty() && e.loaded_empty) {
    dstmt stamp = e.list.front().stored;
    stamp.set_verb(kVerbDebug);
    stamp.set_number(0);
    char text[50];
    std::memset(text, ' ', sizeof text);
    if (statement_editor_seams.stamp_text) statement_editor_seams.stamp_text(e.parm, text);
    std::memcpy(stamp.operands(), text, sizeof text);
    records.push_back(stamp);
  }
  for (size_t i = 0; i < e.list.size(); ++i) {
    StatementNode& n = e.list[i];
    // An untouched statement goes back from its stored bytes, without a round trip through the
    // token translation; just its number is set anew.
    dstmt out = n.stored;
    if (n.touched) {
      out = n.shown;
      if (is_token_verb(out.verb()) && e.dict && !se_xlate_token(out, *e.dict, token_direction::kToNumber))
        return false;
    }
    // Numbers follow list position, so inserted, moved or deleted statements leave no gaps: the
    // first gets 100, the third 300.
    out.set_number(static_cast<uint32_t>((i + 1) * 100));
    records.push_back(out);
  }
  // Then the event point's records give way to them.
  dstmt old = e.key;
  uint16_t length = 0;
  // Each pass positions at the prefix again and takes the first record still there, held for the
  // delete, until none is left or another event point's record turns up.
  while (start_at(e.stmt_file, 0, e.key.bytes.data(), kStmtPrefixSize) &&
         read_next_into(e.stmt_file, old.bytes.data(), kStmtLen, &length, arb_mode::kHold) &&
         same_event_point(old, e.key)) {
    if (!fm_del(e.stmt_file)) {
      sys_err("SE3", __LINE__, "save() - fm_del");
      return false;
    }
  }
  // The read that ended the loop may hold the next event point's first
  // record; with nothing held the release has nothing to do.
  (void)release_held(e.stmt_file);
  for (const dstmt& r : records) {
    if (!write_from(e.stmt_file, r.bytes.data(), kStmtLen)) {
      sys_err("SE3", __LINE__, "special() - fm_write");
      return false;
    }
  }
  return true;
}

}  // namespace vorn
