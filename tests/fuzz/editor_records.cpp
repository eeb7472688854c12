// What the statement editor reads besides the statement lines: the 64-byte
// parameter block a design process hands it (the title line, the key
// template), and the audit stamps of stored STMT records shown through a
// date mask (the control block's, as an application without its own gives
// it). The input: 64 bytes of se_parm, 152 of a STMT record, then the mask.
// The title is always one line of the width asked for; an audit text never
// exceeds its 64 columns; the field under every column is found or not.
#include <cstring>
#include <string>

#include "core/control_block.h"
#include "editors/statement/editor_commands.h"
#include "editors/statement/scan_popups.h"
#include "editors/statement/statement_audit.h"
#include "editors/statement/title_line.h"
#include "editors/statement_record.h"
#include "fuzz_support.h"

using namespace vorn;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_engine();
  fuzz::Input in(data, size);
  uint8_t parm[64] = {};
  const std::string_view p = in.take(sizeof parm);
  std::memcpy(parm, p.data(), p.size());
  for (int width : {80, 132}) {
    if (se_fmt_title(parm, width).size() != static_cast<size_t>(width)) __builtin_trap();
  }
  const dstmt key = stmt_key_template(parm);
  if (key.number() != 0) __builtin_trap();

  dstmt s = blank_statement();
  const std::string_view rec = in.take(kStmtLen);
  std::memcpy(s.bytes.data(), rec.data(), rec.size());
  const std::string_view mask = in.take(sizeof ctl.date_mask);
  std::memset(ctl.date_mask, ' ', sizeof ctl.date_mask);
  std::memcpy(ctl.date_mask, mask.data(), mask.size());
  // An application no dictionary knows: the control block's mask applies.
  const AuditDateText date = se_audit_date_writer("ZZZ", "01");
  for (uint16_t mode : {sel_mode::kAuditAdded, sel_mode::kAuditChanged}) {
    std::string text;
    se_audit_str(mode, s, date, 64, text);
    if (text.size() > 64) __builtin_trap();
  }
  const std::string line(80, ' ');
  for (int column = 0; column <= 81; ++column) {
    const FieldUnderCursor f = get_xme_type(s, line, column);
    if (f.type != 0 && (f.column == 0 || f.appl.size() > 3)) __builtin_trap();
  }
  return 0;
}
