// The record statements: READ, READNEXT, BEG AT, END AT, BEG READ (set-up
// and loop head), END READ, WRITE, REWRITE and DELETE (opcodes 550-569).
//
// They work through the file control area of the file (file_control_area.h):
// the main access block the file was opened with, the key range BEG AT and
// END AT leave for the next READNEXT or BEG READ, and the access block of
// the last record read with a hold, which REWRITE and DELETE use. A BEG
// READ loop reads through an access block of its own, attached to the main
// one with the pending key range as its scope, into the file's record area.
#include <cstring>

#include "core/control_block.h"
#include "core/file_description.h"
#include "core/object_handles.h"
#include "core/process_blocks.h"
#include "files/front/access_keys.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_operations.h"
#include "files/keys/record_scopes.h"
#include "interpreter/file_statements.h"
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"
#include "interpreter/operand_access.h"

namespace vorn {

namespace {

constexpr uint16_t kHoldBits = arb_mode::kHold | arb_mode::kShareable;
constexpr uint8_t kRangeAfter = 0x10;
constexpr uint8_t kTypeBinary = 5;

// The record number of a READ of a file without keys: operand register 1
// holds a 4- or 2-byte binary, or else a one-byte number.
uint32_t record_number(const ii_blk& blk, const inst::read_rec& i) {
  const uint8_t* v = blk.opnd[0];
  if (!v) return 0;
  if (i.key_type == kTypeBinary && i.key_length == 4) return get_u32(v, 0);
  if (i.key_type == kTypeBinary && i.key_length == 2) return get_u16(v, 0);
  return v[0];
}

// A read that met a record held elsewhere goes to the TIMEOUT target when
// one is set; any other outcome goes on after the instruction.
void after_read(ii_blk& blk, bool ok, uint32_t status, uint32_t size) {
  if (!ok && lock_status(status) && blk.timeout_target) blk.ip = blk.timeout_target;
  else advance(blk, size);
}

// The length over which a BEG AT or END AT value is handed to the file
// manager for key key_number: at most the key's own. The value's length is
// that of the operand it was taken from, which may be longer than the key
// it is used on; on a disk file the bytes past the key would be compared
// with what the index keeps after a key that allows duplicates (the
// record's primary key), and the range would start or end at the wrong
// record. A shorter value stays a leading part of the key.
uint16_t within_key(const arb* access, uint8_t key_number, uint16_t length) {
  const uint16_t full = full_key_length(access, key_number);
  return full && length > full ? full : length;
}

// Whether the record just read lies past the active END AT limit.
bool past_end_key(FileControl& area, arb* access) {
  access->key_number = area.key_number();
  access->key = area.end_key();
  access->key_length = within_key(access, area.key_number(), area.active_end_length());
  const int32_t cmp = access->key ? fm_key_cmp(access) : 0;
  access->key = nullptr;
  return cmp > 0 || (cmp == 0 && area.active_end_mode() == kRangeAfter);
}

// Positions the stream before a READNEXT: at a pending BEG AT key, or at the
// first record of another key while an END AT limit is in force. The start's
// outcome shows in the read that follows.
void position_for_readnext(FileControl& area, arb* access, uint8_t key_number) {
  if (area.start_length()) {
    access->key_number = key_number;
    access->key = area.start_key();
    access->key_length = within_key(access, key_number, area.start_length());
    access->mode = static_cast<uint16_t>(area.start_mode() | arb_mode::kKeyFromBuffer | arb_mode::kStartMustFind);
    fm_start(access);
    access->key = nullptr;
    area.set_start_length(0);
    area.set_key_number(key_number);
  } else if (key_number != area.key_number() && area.active_end_length()) {
    access->mode = arb_mode::kFirst;
    access->key_number = key_number;
    fm_start(access);
    area.set_key_number(key_number);
  }
}

// The next record the user may see; false with the status at the end of
// the file or of the END AT range, or on a failure.
// A refused record does not stay in the record area when no visible record
// follows it; its hold goes with the next read.
bool read_next_visible(ep_ctx& ctx, ii_blk& blk, const FileRef& file, FileControl& area, arb* access,
                       uint16_t mode, uint32_t& status) {
  const RecordAreaCopy before(ctx.process, file, access);
  bool refused = false;  // the record in the area is one the user may not see
  for (;;) {
    access->mode = mode;
    access->lock_wait = wait_limit(blk);
    if (!fm_rdnxt(access)) {
      status = access->status;
      if (refused) before.put_back(access);
      return false;
    }
    const bool past_end = area.active_end_length() && past_end_key(area, access);
    refused = !record_visible(ctx.process, file, access);
    if (past_end) {
      if (mode & kHoldBits) fm_release(access);
      if (refused) before.put_back(access);
      status = kFmNotFound;
      return false;
    }
    if (!refused) return true;
  }
}

// BEG AT and END AT: the key gathered from the segments into the start- or
// end-key buffer. A single segment is the whole key from operand register
// 1; several are fields of the record area there, one after another.
void gather_key(ep_ctx& ctx, ii_blk& blk, uint8_t* buffer, uint16_t key_length,
                const std::vector<KeySegment>& segments) {
  const uint8_t* from = blk.opnd[0];
  if (!buffer || !from) ii_fail(ctx, blk, __LINE__, "key range has no buffer or no key");
  if (key_length > kKeyBufferSize) ii_fail(ctx, blk, __LINE__, "key range longer than 255");
  if (segments.size() <= 1) {
    std::memcpy(buffer, from, key_length);
    return;
  }
  size_t at = 0;
  for (const KeySegment& s : segments) {
    if (at + s.length > kKeyBufferSize) ii_fail(ctx, blk, __LINE__, "key range longer than 255");
    std::memcpy(buffer + at, from + s.offset, s.length);
    at += s.length;
  }
}

// Ends a BEG READ loop's access block: the hold through it is forgotten.
void end_loop_access(FileControl& area, LoopArea& loop) {
  const uint32_t handle = loop.access_handle();
  if (arb* access = loop.access()) fm_detach_or_report(access, "II", __LINE__);
  if (handle && area.held_handle() == handle) area.clear_held();
  oh_release(handle);
  loop.set_access(0);
}

// The scope of a BEG READ loop: the pending BEG AT and END AT keys.
bool pending_range(FileControl& area, uint8_t key_number, scb& scope) {
  if (!area.start_length() && !area.end_length()) return false;
  const arb* main = area.main();
  scope.type = kScbKeyRange;
  scope.key_number = key_number;
  if (area.start_length()) {
    scope.flags = static_cast<uint8_t>(area.start_mode() & kRangeLowExclusive);
    scope.low = area.start_key();
    scope.low_length = scope.low ? within_key(main, key_number, area.start_length()) : 0;
  }
  if (area.end_length()) {
    scope.high_flags = static_cast<uint8_t>(area.end_mode() & kRangeHighExclusive);
    scope.high = area.end_key();
    scope.high_length = scope.high ? within_key(main, key_number, area.end_length()) : 0;
  }
  return true;
}

void clear_ranges(FileControl& area) {
  area.set_start_length(0);
  area.set_end_length(0);
  area.set_active_end_length(0);
}

}  // namespace

}  // namespace vorn

namespace vorn::handlers {

void read_rec(ep_ctx& ctx, ii_blk& blk) {
  const inst::read_rec i = operands_of<inst::read_rec>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  arb* access = open_access(ctx, blk, file);
  access->mode = static_cast<uint16_t>(i.access_mode | arb_mode::kKeyEqual);
  switch (file.organisation()) {
    case kOrgSingle: access->record_address = 1; break;
    case kOrgKeyed:
      // The key is the key field in the record area, where the code put it.
      access->key_number = i.key_number;
      file.area.set_key_number(i.key_number);
      break;
    default: access->record_address = record_number(blk, i); break;
  }
  access->lock_wait = wait_limit(blk);
  const RecordAreaCopy before(ctx.process, file, access);
  bool ok = fm_read(access);
  uint32_t status = access->status;
  if (ok && !record_visible(ctx.process, file, access)) {
    if (i.access_mode & kHoldBits) fm_release(access);
    before.put_back(access);
    ok = false;
    status = kFmKeyNotFound;
  }
  if (ok && (i.access_mode & kHoldBits)) file.area.set_held(file.area.main_handle());
  after_read(blk, ok, status, inst::read_rec::kSize);
  file_outcome(ctx, blk, ok, i.width, status, i.on_error, file.description());
}

void read_next(ep_ctx& ctx, ii_blk& blk) {
  const inst::read_next i = operands_of<inst::read_next>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  arb* access = open_access(ctx, blk, file);
  FileControl& area = file.area;
  if (area.end_length()) {
    area.set_active_end_length(area.end_length());
    area.set_active_end_mode(area.end_mode());
    area.set_end_length(0);
  }
  position_for_readnext(area, access, i.key_number);
  uint32_t status = 0;
  const bool ok = read_next_visible(ctx, blk, file, area, access, i.access_mode, status);
  if (!ok) area.set_active_end_length(0);
  if (ok && (i.access_mode & kHoldBits)) area.set_held(area.main_handle());
  after_read(blk, ok, status, inst::read_next::kSize);
  file_outcome(ctx, blk, ok, i.width, status, i.on_error, file.description());
}

void beg_at(ep_ctx& ctx, ii_blk& blk) {
  const inst::beg_at i = operands_of<inst::beg_at>(blk);
  FileControl area(named_area(ctx, blk, i.file));
  gather_key(ctx, blk, area.start_key(), i.key_length, i.segments);
  area.set_start_mode(i.range_mode);
  area.set_start_length(i.key_length);
  area.set_end_length(0);
  area.set_active_end_length(0);
  advance(blk, instruction_size(*instruction_layout(inst::beg_at::kOpcode), blk.ip));
}

void end_at(ep_ctx& ctx, ii_blk& blk) {
  const inst::end_at i = operands_of<inst::end_at>(blk);
  FileControl area(named_area(ctx, blk, i.file));
  gather_key(ctx, blk, area.end_key(), i.key_length, i.segments);
  area.set_active_end_length(0);
  area.set_end_mode(i.range_mode);
  area.set_end_length(i.key_length);
  advance(blk, instruction_size(*instruction_layout(inst::end_at::kOpcode), blk.ip));
}

void beg_read(ep_ctx& ctx, ii_blk& blk) {
  const inst::beg_read i = operands_of<inst::beg_read>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  LoopArea loop(named_area(ctx, blk, i.loop));
  FileControl& area = file.area;
  scb scope;
  const bool scoped = pending_range(area, i.key_number, scope);
  end_loop_access(area, loop);
  arb* main = area.main();
  AttachRequest request{scoped ? &scope : nullptr, nullptr};
  arb* access = main ? fm_attach(main, &request, ctl.family_level) : nullptr;
  if (!access) {
    ii_raise(blk, ctx, kMsgFileNotOpen);
    return;
  }
  loop.set_access(oh_register(HandleKind::access_block, access, ctl.family_level, area.main_handle()));
  // The loop reads into the file's record area.
  access->buffer_size = main->buffer_size;
  access->record = main->record;
  access->mode = arb_mode::kFirst;
  access->key_number = i.key_number;
  fm_start(access);
  clear_ranges(area);
  advance(blk, inst::beg_read::kSize);
  ii_add_pending(blk, loop.head_word());
  loop.set_head(position_of(ctx, blk.ip));
}

void read_loop(ep_ctx& ctx, ii_blk& blk) {
  const inst::read_loop i = operands_of<inst::read_loop>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  LoopArea loop(named_area(ctx, blk, i.loop));
  arb* access = loop.access();
  if (!access) {
    ii_raise(blk, ctx, kMsgFileNotOpen);
    return;
  }
  uint32_t status = 0;
  if (read_next_visible(ctx, blk, file, file.area, access, i.access_mode, status)) {
    if (i.access_mode & kHoldBits) file.area.set_held(loop.access_handle());
    return advance(blk, inst::read_loop::kSize);
  }
  // A record held elsewhere waits at the TIMEOUT target with the loop as
  // it is; anything else (the end of the range included) leaves the loop.
  if (lock_status(status) && blk.timeout_target) {
    blk.ip = blk.timeout_target;
    return;
  }
  jump_to(ctx, blk, i.exit);
  loop.clear_head();
  end_loop_access(file.area, loop);
}

void end_read(ep_ctx& ctx, ii_blk& blk) {
  const inst::end_read i = operands_of<inst::end_read>(blk);
  LoopArea loop(named_area(ctx, blk, i.loop));
  if (!loop.running()) {
    ii_raise(blk, ctx, kMsgNoReadLoop);
    return;
  }
  jump_to(ctx, blk, loop.head());
}

void write_rec(ep_ctx& ctx, ii_blk& blk) {
  const inst::write_rec i = operands_of<inst::write_rec>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  arb* access = open_access(ctx, blk, file);
  access->record_length = file.write_length();
  access->mode = 0;
  const bool ok = fm_write(access);
  file.area.clear_held();
  advance(blk, inst::write_rec::kSize);
  file_outcome(ctx, blk, ok, i.width, access->status, i.on_error, file.description());
}

void rewrite_rec(ep_ctx& ctx, ii_blk& blk) {
  const inst::rewrite_rec i = operands_of<inst::rewrite_rec>(blk);
  FileRef file = file_ref(ctx, blk, i.file);
  arb* held = file.area.held();
  if (!held) {
    ii_raise(blk, ctx, kFmNotHeld);
    return;
  }
  held->record_length = file.write_length();
  held->mode = 0;
  const bool ok = fm_rewrite(held);
  file.area.clear_held();
  if (!ok && held->status == kFmNotHeld) {
    ii_raise(blk, ctx, kFmNotHeld);
    return;
  }
  advance(blk, inst::rewrite_rec::kSize);
  file_outcome(ctx, blk, ok, i.width, held->status, i.on_error, file.description());
}

void delete_rec(ep_ctx& ctx, ii_blk& blk) {
  const inst::delete_rec i = operands_of<inst::delete_rec>(blk);
  FileControl area(named_area(ctx, blk, i.file));
  arb* held = area.held();
  area.clear_held();
  if (!held) {
    ii_raise(blk, ctx, kFmNotHeld);
    return;
  }
  held->lock_wait = wait_limit(blk);
  held->mode = 0;
  if (!fm_del(held)) {
    ii_raise(blk, ctx, held->status);
    return;
  }
  advance(blk, inst::delete_rec::kSize);
}

}  // namespace vorn::handlers
