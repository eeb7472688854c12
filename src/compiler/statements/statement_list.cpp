/*
 * Lists the statements of one event point from the STMT file as fixed-length text lines. The
 * internal function checks its arguments and finds the output file, sc_stmt_list opens the
 * statement file and owns the status byte, and list_statements reads the records and writes the
 * lines. The parameter record is both input, as the source of the key, and output, through its
 * status byte.
 */
#include "compiler/statements/statement_list.h"

#include <cstring>
#include <string>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/pool_memory.h"
#include "core/statement_verbs.h"
#include "core/system_files.h"
#include "editors/display_line.h"
#include "editors/statement_dictionary.h"
#include "editors/statement_record.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/front/record_access.h"

namespace vorn {

StatementListSeams statement_list_seams;

namespace {

// Eleven characters and the closing zero; the assertion catches a blank lost in editing.
constexpr char kScPoolName[] = " SC_POOL   ";
static_assert(sizeof kScPoolName == 12);
constexpr uint8_t kOutputProcess = 3;
constexpr size_t kLineLength = 80;

bool shows_tokens(uint16_t verb) {
  return verb == kVerbIf || verb == kVerbAnd || verb == kVerbOr || verb == kVerbSet;
}

void list_statements(uint8_t* parm, arb* stmts, arb* output) {
  const std::string_view appl(reinterpret_cast<const char*>(parm + kSeParm.field("appl").offset), 3);
  const std::string_view ver(reinterpret_cast<const char*>(parm + kSeParm.field("ver").offset), 2);
  const bool bold = parm[kSeParm.field("proc_type").offset] == kOutputProcess;
  const dstmt key = stmt_key_template(parm);
  if (!start_at(stmts, 0, key.bytes.data(), kStmtPrefixSize)) return;
  FileStatementDictionary dict(appl, ver);
  dstmt s;
  uint16_t length = 0;
  while (read_next_into(stmts, s.bytes.data(), kStmtLen, &length)) {
    // Records come in key order, so the first one with another prefix ends the event point.
    if (std::memcmp(s.bytes.data(), key.bytes.data(), kStmtPrefixSize) != 0) break;
    if (is_stamp_line(s)) continue;
    std::string line = shows_tokens(s.verb()) ? se_stmt_text(s, bold, dict) : se_stmt_text(s, bold);
    // Pads or cuts to the record length: a text of 50 characters gains 30 blanks, one of 95 loses
    // its last 15.
    line.resize(kLineLength, ' ');
    if (!write_from(output, reinterpret_cast<const uint8_t*>(line.data()), kLineLength)) {
      err_report(output->status, "SC_STMT_LIST() - list write failed", "SC", __LINE__);
      return;
    }
  }
}

}  // namespace

void sc_init() {
  mm_get_pool(kScPoolName, ctl.sys_level);
}

uint8_t sc_stmt_list(uint8_t* parm, arb* output) {
  uint8_t& result = parm[kSeParm.field("status").offset];
  // Cleared before anything can fail, so the early return below answers 0.
  result = 0;
  const std::string_view appl(reinterpret_cast<const char*>(parm + kSeParm.field("appl").offset), 3);
  const std::string_view ver(reinterpret_cast<const char*>(parm + kSeParm.field("ver").offset), 2);
  SysFileDesc desc;
  // The tests run left to right: the open needs the descriptor that fd_stmt fills.
  if (!output || !fd_stmt(desc.fd, KeyArray(desc.keys), SegArray(desc.segs), appl, ver) ||
      !fm_open(desc.fd, ctl.family_level, fm_option::kSystemOwn, 1, 15))
    return result;
  list_statements(parm, desc.fd.arb, output);
  fm_close_or_report(desc.fd.arb, 0, "SC", __LINE__);
  result = 1;
  return result;
}

uint32_t SC_STMT_LIST(pcb* process, std::span<const CallArg> args) {
  // The parameter record must hold the whole layout; the output file must
  // be an open file of the caller.
  if (args.size() < 2 || args[0].length < kSeParm.size || !args[0].address) return 0;
  arb* output = statement_list_seams.output_file ? statement_list_seams.output_file(process, args[1]) : nullptr;
  if (!output) {
    // The length check above guarantees that the status byte lies inside the caller's record.
    args[0].address[kSeParm.field("status").offset] = 0;
    return 0;
  }
  return sc_stmt_list(args[0].address, output);
}

}  // namespace vorn
