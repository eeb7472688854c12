// Field instructions that move text: APPEND (250), the substring of SET
// TEMP (406), the code text of a token number (410/411) and the move of a
// converted packed value back into its field (300). Operand register 1 is
// the destination, 2 the source.
#include <algorithm>
#include <cstring>

#include "compiled/compiled_records.h"
#include "conversions/packed_decimal.h"
#include "session/token_cache.h"
#include "core/bytes.h"
#include "core/process_blocks.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn::handlers {

namespace {

constexpr uint32_t kMsgBadSubstring = 300170;

uint8_t* destination(ii_blk& blk) { return blk.opnd[0]; }
const uint8_t* source(const ii_blk& blk) { return blk.opnd[1]; }

// A token number of 1, 2 or 4 bytes; the shorter ones are signed.
int32_t token_number(const uint8_t* p, uint16_t length) {
  switch (length) {
    case 1: return static_cast<int8_t>(p[0]);
    case 2: return static_cast<int16_t>(get_u16(p, 0));
    default: return static_cast<int32_t>(get_u32(p, 0));
  }
}

}  // namespace

// After the last non-blank byte of the destination (or at its start when it
// is all blanks), `blanks` positions on, the source as far as it fits;
// nothing changes when the blanks alone do not fit.
void append(ep_ctx&, ii_blk& blk) {
  const inst::append i = operands_of<inst::append>(blk);
  uint8_t* d = destination(blk);
  uint16_t used = i.length;
  while (used > 0 && d[used - 1] == ' ') --used;
  const uint32_t room = i.length - used;
  if (room >= i.blanks) {
    const uint32_t n = std::min<uint32_t>(i.source_length, room - i.blanks);
    std::memmove(d + used + i.blanks, source(blk), n);
  }
  advance(blk, inst::append::kSize);
}

// Operand lengths 1 and 2 are the 1-based start positions in destination
// and source, 3 the number of characters; what the source cannot give is
// blank, up to the number asked for and the destination's end. They are
// counts up to 65535: a count of 32768 and more (a blank count is 32768)
// asks for as many characters as fit, a position there lies past the end.
void substring(ep_ctx& ctx, ii_blk& blk) {
  const inst::substring i = operands_of<inst::substring>(blk);
  const int into = int{blk.len[0]} - 1, from = int{blk.len[1]} - 1;
  const int wanted = blk.len[2];
  if (into < 0 || from < 0) return void(ii_raise(blk, ctx, kMsgBadSubstring));
  const int count = std::min({int{i.length} - into, int{i.source_length} - from, wanted});
  if (count < 0) return void(ii_raise(blk, ctx, kMsgBadSubstring));
  std::memmove(destination(blk) + into, source(blk) + from, static_cast<size_t>(count));
  const int fill = std::min(wanted, int{i.length} - into) - count;
  if (fill > 0) std::memset(destination(blk) + into + count, ' ', static_cast<size_t>(fill));
  advance(blk, inst::substring::kSize);
}

// 410 loads the token group named in the instruction, keeps its handle
// there and becomes 411, which looks the source's number up: its text at
// the start of the blank destination, or "?" throughout for an unknown
// number.
void code_text(ep_ctx& ctx, ii_blk& blk) {
  if (get_u16(blk.ip, 0) == inst::code_text::kOpcode) {
    const auto* name = reinterpret_cast<const char*>(blk.ip);
    char version[2];
    std::memcpy(version, process_version(ctx).data(), 2);
    const uint16_t handle = cv_load_token(name + kCodeTextAppl, version, blk.ip[kCodeTextKind], name + kCodeTextDomain);
    inst::code_text resolved = operands_of<inst::code_text>(blk);
    resolved.token_group = handle;
    encode(blk.ip, resolved);  // the names before the handle stay as they are
    put_u16(blk.ip, 0, inst::code_text::kOpcode + 1);
  }
  const inst::code_text i = operands_of<inst::code_text>(blk);
  uint8_t* d = destination(blk);
  const token_entry* found = cv_token_text(i.token_group, nullptr, token_number(source(blk), i.source_length), true);
  if (found) {
    std::memset(d, ' ', i.length);
    std::memcpy(d, found->text, std::min<size_t>(i.length, kTokenTextLen));
  } else {
    std::memset(d, '?', i.length);
  }
  advance(blk, inst::code_text::kSize);
}

void unexpand(ep_ctx& ctx, ii_blk& blk) {
  const inst::unexpand i = operands_of<inst::unexpand>(blk);
  if (i.length < 1 || i.length > kPdWorkLen) ii_fail(ctx, blk, __LINE__, "inst_unexpand() - bad length");
  if (!pd_set(destination(blk), i.length, blk.work[0], kPdWorkLen)) return void(ii_raise(blk, ctx, kRunError));
  advance(blk, inst::unexpand::kSize);
}

}  // namespace vorn::handlers
