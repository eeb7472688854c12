/*
 * Gives the file instructions their shared steps: finding a file's compiled record, reaching its
 * open access block, filtering records by security class and reporting failures. A file number
 * leads through the process's EM to a record that is read by key once and then kept there, and
 * file_ref pairs that record with the control area. The security filter works from this pair: a
 * RecordAreaCopy has to be built before the read, so that put_back can restore the area when
 * record_visible refuses the new record. Outcomes end in file_outcome, which sets the condition
 * and passes failures to file_failure.
 */
#include "interpreter/file_statements.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "core/control_block.h"
#include "core/option_codes.h"
#include "session/messages.h"
#include "core/process_blocks.h"
#include "compiled/code_blocks.h"
#include "core/text_utils.h"
#include "files/front/record_access.h"
#include "interpreter/interpreter.h"
#include "interpreter/mini_screen.h"
#include "interpreter/operand_access.h"
#include "interpreter/process_messages.h"

namespace vorn {

namespace {

constexpr size_t kMessageWidth = 79;
constexpr uint8_t kCfiFileNumberKey = 1;
// Looked up once here: every READ and WRITE asks for it, and a search of the
// layout's names by text at each call cost more than the check itself.
constexpr uint32_t kCfiSecurityOffset = kCfi.field("offset_172").offset;

}  // namespace

const uint8_t* pi_cfi_lookup(const pcb* process, uint16_t file_no) {
  EM* em = process ? process->em : nullptr;
  arb* files = em ? em->file_records : nullptr;
  if (!files) return nullptr;
  // Records kept from another file_records block are dropped before the search; otherwise a file
  // number could be answered with the record of an earlier linking.
  if (em->kept_from != files) em->forget_file_records();
  for (const EM::KeptFileRecord& kept : em->kept_file_records)
    if (kept.file_no == file_no) {
      em->last_kept = &kept;
      return kept.bytes.get();
    }
  auto bytes = std::make_unique<uint8_t[]>(kCfi.size);
  uint8_t key[2];
  put_u16(key, 0, file_no);
  // A miss is not kept, so asking again for an unknown number reads again. The buffer is freed on
  // this return.
  if (!read_by_key(files, kCfiFileNumberKey, key, sizeof key, bytes.get(), kCfi.size)) return nullptr;
  em->kept_from = files;
  // The list's blocks stay where they are when it grows: only the entries
  // move, so last_kept is set again after the push.
  em->kept_file_records.push_back({file_no, std::move(bytes)});
  em->last_kept = &em->kept_file_records.back();
  return em->last_kept->bytes.get();
}

bool pi_get_cfi(const pcb* process, uint16_t file_no, CfiRecord& out) {
  const uint8_t* kept = pi_cfi(process, file_no);
  if (!kept) return false;
  std::memcpy(out.data(), kept, out.size());
  return true;
}

uint8_t* named_area(ep_ctx& ctx, ii_blk& blk, uint32_t ira) {
  uint8_t* area = slot_content(ctx, ira);
  if (!area) ii_fail(ctx, blk, __LINE__, "file instruction names no data area");
  return area;
}

FileRef file_ref(ep_ctx& ctx, ii_blk& blk, uint32_t ira) {
  FileRef f{FileControl(named_area(ctx, blk, ira)), nullptr};
  f.cfi = pi_cfi(ctx.process, f.area.file_number());
  if (!f.cfi) ii_fail(ctx, blk, __LINE__, "file instruction names a file the process does not have");
  return f;
}

arb* open_access(ep_ctx& ctx, ii_blk& blk, const FileRef& file) {
  arb* access = file.area.main();
  if (access) return access;
  ii_raise(blk, ctx, kMsgFileNotOpen);
  ii_fail(ctx, blk, __LINE__, "file not open");  // ii_raise does not return for this message
}

namespace {

// The record offset of the file's security class; -1 when the file has no
// security field or the process no profile, and nothing is filtered.
int32_t security_offset(const pcb* process, const FileRef& file) {
  // The stored offset is unsigned; read as signed, a value with the top bit set turns negative and
  // means no security field.
  const int32_t offset = static_cast<int32_t>(get_u32(file.cfi, kCfiSecurityOffset));
  return offset < 0 || !process || !process->security_map ? -1 : offset;
}

}  // namespace

bool record_visible(const pcb* process, const FileRef& file, const arb* access) {
  constexpr size_t kClassWidth = 4;
  const int32_t offset = security_offset(process, file);
  if (offset < 0) return true;
  // A record too short to hold the field cannot show a class: refused.
  const size_t length = access->record_length ? access->record_length : access->buffer_size;
  // The four class bytes must fit entirely: at offset 20 the length has to be at least 24.
  if (!access->record || static_cast<size_t>(offset) + kClassWidth > length) return false;
  const int c = ut_atoi4(reinterpret_cast<const char*>(access->record + offset));
  if (c < 0) return true;
  // The map holds one bit per class, lowest bit first: class 10 is byte 1, bit 2. The size test
  // comes first, so the shift never reads past the map.
  const uint32_t byte = static_cast<uint32_t>(c) / 8;
  return byte < process->security_map_size && (process->security_map[byte] >> (c % 8) & 1);
}

RecordAreaCopy::RecordAreaCopy(const pcb* process, const FileRef& file, const arb* access) {
  // The whole buffer is copied, not only the record length, because a read may overwrite any part
  // of it.
  if (security_offset(process, file) >= 0 && access->record)
    bytes_.assign(access->record, access->record + access->buffer_size);
}

void RecordAreaCopy::put_back(arb* access) const {
  if (!bytes_.empty() && access->record) std::memcpy(access->record, bytes_.data(), bytes_.size());
}

bool lock_status(uint32_t status) {
  return status == kMsgFileBusy || status == 200520 || status == 200530;
}

void file_failure(ep_ctx& ctx, ii_blk& blk, uint32_t width, uint32_t status, uint8_t on_error,
                  const uint8_t* description) {
  ii_cond_set(blk, 2, width);
  pcb* process = ctx.process;
  // The status is stored before the mode is looked at, so it is set even when nothing is reported
  // and before a cancel leaves the level.
  if (process) process->file_status = status;
  if (on_error == kOnErrorCancel) {
    mini_scr(ctx, status, description);
    if (process) process->option_code = kOptCancel;
    ii_leave(ctx, blk, kLeaveExitSubprocess);
  }
  if (on_error != kOnErrorWarning && on_error != kOnErrorError) return;
  txt_desc text;
  la_xlate(status, &text);
  std::string line(kMessageWidth, ' ');
  if (text.text) std::memcpy(line.data(), text.text, std::min<size_t>(text.len, kMessageWidth));
  // For an all-blank line the search gives npos, and adding 1 wraps to 0, so the line becomes
  // empty.
  line.erase(line.find_last_not_of(' ') + 1);
  add_wrn_err(process, line, on_error == kOnErrorWarning ? kMessageWarning : kMessageError);
}

void file_outcome(ep_ctx& ctx, ii_blk& blk, bool ok, uint32_t width, uint32_t status, uint8_t on_error,
                  const uint8_t* description) {
  if (ok) return ii_cond_set(blk, 1, width);
  file_failure(ctx, blk, width, status, on_error, description);
}

CodePosition position_of(const ep_ctx& ctx, const uint8_t* ip) {
  const LoadedTables* t = tables_of(ctx);
  for (uint16_t b = 0; t && b < t->code_block_count; ++b) {
    const uint8_t* block = t->code_blocks[b];
    if (block && ip >= block && ip < block + kCodeBlockSize)
      return {static_cast<uint16_t>(b + 1), static_cast<uint16_t>(ip - block)};
  }
  return kNoPosition;
}

}  // namespace vorn
