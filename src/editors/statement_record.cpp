/*
 * Reads and writes the statement record through fixed byte offsets and sets up the editor's pool
 * and scan context. blank_statement builds the empty record, and stmt_key_template starts from it
 * and fills in the key fields of a parameter block. get_num3 and put_num3 handle the four-byte
 * value and kind pairs of the operand area.
 */
#include "editors/statement_record.h"

#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/pool_memory.h"

namespace vorn {

uint8_t se_scan_context[kScanContextLen];

uint16_t dstmt::verb() const { return get_u16(bytes.data(), kStmtVerbOffset); }
void dstmt::set_verb(uint16_t code) { put_u16(bytes.data(), kStmtVerbOffset, code); }
uint32_t dstmt::number() const { return get_u32(bytes.data(), kStmtNumberOffset); }
void dstmt::set_number(uint32_t n) { put_u32(bytes.data(), kStmtNumberOffset, n); }

dstmt blank_statement() {
  dstmt s;
  uint8_t* r = s.bytes.data();
  // A repeated field is blanked over all its count elements, not just the first.
  for (const FieldLayout& f : kStmt.fields)
    if (f.kind == FieldKind::text) std::memset(r + f.offset, ' ', f.length * f.count);
  std::memset(r + kStmt.field("reserved").offset, ' ', 4);
  std::memset(r + kStmt.field("padding").offset, ' ', 2);
  std::memset(s.operands(), ' ', kStmt.field("operands").length);
  // No audit stamps: the date words read -1.
  put_u32(r, kStmt.field("added").offset, 0xFFFFFFFFu);
  put_u32(r, kStmt.field("changed").offset, 0xFFFFFFFFu);
  s.set_verb(kVerbNone);
  return s;
}

// The number 0 tells a stamp line from other statements with the debug verb.
bool is_stamp_line(const dstmt& s) { return s.verb() == kVerbDebug && s.number() == 0; }

num3 get_num3(const uint8_t* operands, uint16_t offset) {
  return {get_i16(operands, offset), get_i16(operands, offset + 2u)};
}

void put_num3(uint8_t* operands, uint16_t offset, num3 v) {
  put_i16(operands, offset, v.value);
  put_i16(operands, offset + 2u, v.kind);
}

dstmt stmt_key_template(const uint8_t* parm) {
  dstmt s = blank_statement();
  uint8_t* r = s.bytes.data();
  // The length is that of the target field, so the field of the same name in parm has to be at
  // least as long.
  auto copy = [&](const char* to, const char* from) {
    const FieldLayout& t = kStmt.field(to);
    std::memcpy(r + t.offset, parm + kSeParm.field(from).offset, t.length);
  };
  copy("proc_type", "proc_type");
  copy("proc_name", "proc_name");
  copy("frame_part1", "frame_part1");
  copy("frame_part2", "frame_part2");
  copy("owner_part1", "owner_part1");
  copy("owner_part2", "owner_part2");
  copy("owner_part4", "owner_part4");
  copy("event_point", "event_point");
  s.set_number(0);
  return s;
}

void se_init() {
  mm_get_pool(kSePoolName, ctl.sys_level);
  // The fill covers byte 0 too, so the zero has to be set after it.
  std::memset(se_scan_context, ' ', sizeof se_scan_context);
  se_scan_context[0] = 0;
}

}  // namespace vorn
