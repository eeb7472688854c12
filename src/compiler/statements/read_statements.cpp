// The compile functions of the statements that read: READ, READNEXT, BEG
// READ and END READ, and the key range of BEG AT and END AT
// (file_statements.h).
//
// The key a read goes by depends on the file's organisation:
//   3 keyed     a key field of the file, named at the statement; READ must
//               name one, READNEXT and BEG READ may (blank: none)
//   1 one record  no key; READNEXT and BEG READ refuse the file
//   other       records by number: READ takes the number from a constant or
//               a field into operand register 1; READNEXT and BEG READ name
//               no key
#include <cstring>
#include <iterator>
#include <span>

#include "compiler/context/compile_context.h"
#include "compiler/statements/condition_branches.h"
#include "compiler/statements/control_statements.h"
#include "compiler/context/compile_errors.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/file_statement_start.h"
#include "compiler/statements/file_statements.h"
#include "compiler/statements/operands.h"
#include "core/bytes.h"
#include "core/record_initialisers.h"
#include "core/file_description.h"

namespace vorn {

namespace {

constexpr size_t kHoldAt = 99;
constexpr size_t kRangeAt = 99;
constexpr size_t kOnErrorAt = 100;
constexpr size_t kReadKeyName = 101;     // READ, READNEXT
constexpr size_t kBegReadKeyName = 100;  // BEG READ
constexpr size_t kRangeKeyOperand = 100; // BEG AT, END AT
constexpr size_t kKeyNameLength = 22;
constexpr uint8_t kReadBit = 1;
constexpr uint8_t kNotAKey = 255;
constexpr uint8_t kRangeOptionInclusive = 7, kRangeOptionExclusive = 8;
constexpr uint8_t kTypeAlphaGroup = 2;  // an alpha group whose members are not contiguous
constexpr uint16_t kNumericWorkClass = 4;
constexpr uint8_t kNumericWorkDigits = 10;

bool numeric_key_type(uint8_t type) { return type == 5 || type == 8 || type == 12; }

bool blank_name(const sc& ctx, size_t at) {
  for (size_t i = 0; i < kKeyNameLength; ++i)
    if (ctx.stmt[at + i] != ' ') return false;
  return true;
}

// The access mode of a hold option 0-2; false (reported) for another.
bool hold_mode(sc& ctx, uint16_t& mode) {
  static constexpr uint16_t kModes[] = {kAccessNoHold, kAccessHold, kAccessHoldSecond};
  const uint8_t option = ctx.stmt[kHoldAt];
  if (option >= std::size(kModes)) return sc_report(ctx, kMsgHoldOption);
  mode = kModes[option];
  return true;
}

// A field operand {occurrence 1, a number, application, name} of a key
// field named at the statement; application blank makes it a constant.
std::array<uint8_t, kFieldOperandSize> key_operand(const sc& ctx, std::string_view appl, size_t name_at) {
  std::array<uint8_t, kFieldOperandSize> o;
  o.fill(' ');
  put_u16(o.data(), 0, 1);
  put_u16(o.data(), 2, 0);
  std::memcpy(o.data() + 4, appl.data(), 3);
  std::memcpy(o.data() + 7, ctx.stmt.data() + name_at, kKeyNameLength);
  return o;
}

// A numeric work element for a number the statement gives.
celem numeric_work_element() {
  celem e;
  mc_init_delem_num(e.data(), kNumericWorkClass, kNumericWorkDigits);
  return e;
}

// A key operand the parse refused, reported with the parse's message. The
// statement's own application is known, so no abort stands in for it.
bool key_refused(sc& ctx, uint32_t fallback) { return sc_report(ctx, ctx.message ? ctx.message : fallback); }

// The key field of a keyed file: it must be a key of the statement's file.
bool parse_key_field(sc& ctx, const StatementFile& f, size_t name_at, uint8_t reg, KeyOperand& key) {
  celem e;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, key_operand(ctx, std::string_view(f.appl, 3), name_at), e, reg, kind, 0))
    return key_refused(ctx, kMsgNotFileKey);
  if (e.num("key_kind") == kNotAKey || e.text("file_name") != std::string_view(f.name, 8))
    return sc_report(ctx, kMsgNotFileKey);
  key = KeyOperand::of(e);
  return true;
}

// The record number of a READ of a file of numbered records into register
// 1: a constant number, else a field of the statement's application.
bool parse_record_number(sc& ctx, const StatementFile& f, KeyOperand& key) {
  // A blank number would be the null value of the work element, which is
  // no record number.
  if (blank_name(ctx, kReadKeyName)) return sc_report(ctx, kMsgNotNumeric);
  celem e = numeric_work_element();
  uint8_t kind = 0;
  if (sc_parse_opnd(ctx, key_operand(ctx, "   ", kReadKeyName), e, 1, kind, 0)) {
    if (!numeric_key_type(e.type())) return sc_report(ctx, kMsgNotNumeric);
    key = KeyOperand::of(e);
    return true;
  }
  e = celem{};
  if (!sc_parse_opnd(ctx, key_operand(ctx, std::string_view(f.appl, 3), kReadKeyName), e, 1, kind, 0))
    return key_refused(ctx, kMsgRead);
  key = KeyOperand::of(e);
  return true;
}

// READ and READNEXT: the hold option, the on-error mode, the storage kind.
bool read_options(sc& ctx, const StatementFile& f, uint16_t& mode, uint8_t& on_error) {
  return hold_mode(ctx, mode) && sc_check_on_error(ctx, kOnErrorAt, on_error) && sc_check_storage_kind(ctx, f);
}

bool note_read(sc& ctx, StatementFile& f, uint32_t message) {
  f.add_access(kReadBit);
  return f.save(*ctx.process) || sc_report(ctx, message);
}

}  // namespace

bool cmpl_read(sc& ctx) {
  return sc_file_statement(ctx, kMsgRead, [&](StatementFile& f) {
    uint16_t mode = 0;
    uint8_t on_error = 0;
    if (!read_options(ctx, f, mode, on_error)) return false;
    KeyOperand key;
    switch (f.organisation()) {
      case kOrgKeyed:
        if (!parse_key_field(ctx, f, kReadKeyName, 0, key)) return false;
        break;
      case kOrgSingle:
        if (!blank_name(ctx, kReadKeyName)) return sc_report(ctx, kMsgKeyOnSingleRecord);
        break;
      default:
        if (!parse_record_number(ctx, f, key)) return false;
    }
    ctx.message = kMsgRead;
    return note_read(ctx, f, kMsgRead) && sc_built(ctx, bld_fi_562(ctx, f.target(), key, mode, on_error));
  });
}

bool cmpl_readnext(sc& ctx) {
  return sc_file_statement(ctx, kMsgReadNext, [&](StatementFile& f) {
    uint16_t mode = 0;
    uint8_t on_error = 0;
    if (!read_options(ctx, f, mode, on_error)) return false;
    KeyOperand key;
    const bool named = !blank_name(ctx, kReadKeyName);
    switch (f.organisation()) {
      case kOrgKeyed:
        if (named && !parse_key_field(ctx, f, kReadKeyName, 0, key)) return false;
        break;
      case kOrgSingle: return sc_report(ctx, kMsgSingleRecordFile);
      default:
        if (named) return sc_report(ctx, kMsgKeyOnNumbered);
    }
    ctx.message = kMsgReadNext;
    return note_read(ctx, f, kMsgReadNext) && sc_built(ctx, bld_fi_554(ctx, f.target(), key, mode, on_error));
  });
}

bool cmpl_beg_read(sc& ctx) {
  return sc_file_statement(ctx, kMsgBegRead, [&](StatementFile& f) {
    const uint8_t org = f.organisation();
    const bool named = !blank_name(ctx, kBegReadKeyName);
    if (org == kOrgPlain && named) return sc_report(ctx, kMsgKeyOnNumbered);
    if (org != kOrgPlain && org != kOrgKeyed) return sc_report(ctx, kMsgReadLoopOrganisation);
    uint16_t mode = 0;
    if (!hold_mode(ctx, mode) || !sc_check_storage_kind(ctx, f)) return false;
    KeyOperand key;
    if (named && !parse_key_field(ctx, f, kBegReadKeyName, 1, key)) return false;
    ctx.message = kMsgBegRead;
    if (!note_read(ctx, f, kMsgBegRead)) return false;
    const FileTarget target = f.target();
    return sc_built(ctx, bld_fi_556(ctx, target, key) && bld_fi_558(ctx, target, mode));
  });
}

bool cmpl_end_read(sc& ctx) {
  return sc_file_statement(ctx, kMsgEndRead, [&](StatementFile& f) {
    const uint8_t org = f.organisation();
    if (org != kOrgPlain && org != kOrgKeyed) return sc_report(ctx, kMsgReadLoopOrganisation);
    if (!sc_check_storage_kind(ctx, f)) return false;
    return sc_built(ctx, bld_fi_560(ctx, f.target()));
  });
}

bool sc_end_read_loops(sc& ctx) {
  std::list<ReadLoopNode>& loops = ctx.branches.read_loops;
  const bool none = loops.empty();
  for (ReadLoopNode& n : loops) {
    for (CodePosition exit : n.exits) sc_put_target(ctx, exit, kUndefinedTarget);
    if (ctx.process)
      pc_add_cmpl_err(*ctx.process, static_cast<uint16_t>(CmplErrKind::statement), n.statement, kMsgBegRead);
  }
  loops.clear();
  if (!none) ctx.failed = true;
  return none;
}

// ---- BEG AT and END AT

namespace {

struct RangeKey {
  std::vector<KeySegment> segments;
  uint16_t length = 0;
};

// The key of a group whose members lie apart in the record: register 1
// gets the address of the record area of the group's file, and the key is
// made of the members' bytes there.
FileStart group_key(sc& ctx, const celem& group, RangeKey& key) {
  pc& p = *ctx.process;
  StatementFile file;
  const auto* operand = reinterpret_cast<const char*>(ctx.stmt.data()) + kRangeKeyOperand;
  const FileStart start = sc_resolve_file(ctx, std::string_view(operand + 4, 3), group.text("file_name"), file);
  if (start != FileStart::resolved) return start;
  const uint32_t record = pc_get_ira(p, std::string_view(file.appl, 3),
                                     get_u32(file.cfi.data(), kCfi.field("record_area").offset), kDlfShared, 0);
  if (!record || !bld_ld_addr(&ctx, record, 1)) return sc_report(ctx, ctx.message), FileStart::failed;
  key.segments = bld_fi_keypath(p, std::string_view(file.appl, 3), group, group.bytes[kElement.field("fld_no").offset]);
  key.length = group.length();
  return FileStart::resolved;
}

// The key operand: a group key, or the operand's value as one segment.
FileStart range_key(sc& ctx, const StatementFile& f, RangeKey& key) {
  const std::span<const uint8_t> operand = sc_operand_at(ctx, kRangeKeyOperand);
  celem e = numeric_work_element();
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, e, 0, kind, 0)) {
    if (ctx.message != kMsgNoApplication) return sc_report(ctx, ctx.message), FileStart::failed;
    return bld_abort(&ctx, kMsgUnknownApplication) ? FileStart::aborted : (sc_report(ctx, ctx.message), FileStart::failed);
  }
  if (e.type() == kTypeAlphaGroup) {
    const FileStart start = group_key(ctx, e, key);
    if (start != FileStart::resolved) return start;
  } else {
    e = numeric_work_element();
    if (!sc_parse_opnd(ctx, operand, e, 1, kind, 0)) return key_refused(ctx, kMsgNotNumeric), FileStart::failed;
    key.length = e.length();
    key.segments = {KeySegment{0, key.length}};
  }
  if (f.organisation() == kOrgPlain && !numeric_key_type(e.type()))
    return sc_report(ctx, kMsgNotNumeric), FileStart::failed;
  return FileStart::resolved;
}

using RangeBuilder = bool (*)(sc&, const FileTarget&, const std::vector<KeySegment>&, uint16_t, uint8_t);

bool cmpl_range(sc& ctx, uint32_t message, RangeBuilder build) {
  return sc_file_statement(ctx, message, [&](StatementFile& f) {
    const uint8_t option = ctx.stmt[kRangeAt];
    if (option != kRangeOptionInclusive && option != kRangeOptionExclusive) return sc_report(ctx, kMsgRangeOption);
    if (f.organisation() == kOrgSingle) return sc_report(ctx, kMsgSingleRecordFile);
    if (!sc_check_storage_kind(ctx, f)) return false;
    RangeKey key;
    const FileStart keyed = range_key(ctx, f, key);
    if (keyed != FileStart::resolved) return keyed == FileStart::aborted;
    ctx.message = message;
    const uint8_t mode = option == kRangeOptionExclusive ? kRangeExclusive : kRangeInclusive;
    return sc_built(ctx, build(ctx, f.target(), key.segments, key.length, mode));
  });
}

}  // namespace

bool cmpl_beg_at(sc& ctx) { return cmpl_range(ctx, kMsgBegAt, bld_fi_550); }
bool cmpl_end_at(sc& ctx) { return cmpl_range(ctx, kMsgEndAt, bld_fi_552); }

}  // namespace vorn
