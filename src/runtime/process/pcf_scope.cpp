/*
 * Turns what a request passes to a process into the chain of scope blocks for its primary control
 * file, and later puts the passed values back into records. bld_pcf_scb starts from an empty
 * scope, adds the passed values, links a saved sort in front, and last compares the source file,
 * which may leave the process's level. The blocks point into vectors of the same PcfScope, so
 * those vectors must not change while the chain is in use. pi_passed_fields delivers values and
 * targets in matching order, which pi_pass_back relies on.
 */
#include "runtime/process/pcf_scope.h"

#include <algorithm>
#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "files/status/file_status.h"
#include "session/messages.h"
#include "runtime/process/invocation.h"
#include "runtime/process/shared_areas.h"

namespace vorn {

namespace {

constexpr uint16_t kTargetSize = static_cast<uint16_t>(kPassedTarget.size);
constexpr uint32_t kCdbSizeHint = 20;
constexpr uint32_t kCdbCreate = 0x83;
constexpr uint8_t kFullAccess = 15;
constexpr uint32_t kSortAreaClass = 7;
constexpr uint32_t kNormalRun = 0;

bool blank(const uint8_t* text, size_t n) { return std::all_of(text, text + n, [](uint8_t c) { return c == ' '; }); }

uint32_t request_word(const ProcessControl& p, const char* field) {
  return get_u32(p.request, kInvocReq.field(field).offset);
}

// Copies the passed values (only the flagged ones in a cascade) and their
// targets into the scope; false when none is passed.
bool copy_passed_values(ProcessControl& p, std::vector<std::array<uint8_t, kPassedTarget.size>>& targets) {
  std::vector<uint8_t> flat;
  if (!pi_passed_fields(p, flat, p.pcf_scope.values)) return false;
  for (size_t at = 0; at + kTargetSize <= flat.size(); at += kTargetSize) {
    std::array<uint8_t, kPassedTarget.size> target{};
    std::memcpy(target.data(), flat.data() + at, kTargetSize);
    targets.push_back(target);
  }
  return !targets.empty();
}

void write_cdb(ProcessControl& p, const std::vector<std::array<uint8_t, kPassedTarget.size>>& targets) {
  fdb fd;
  kdb key;
  std::array<key_seg, 1> segs{};
  pi_cdb_fdb(fd, key, segs);
  fd.first_word = p.sub_pool_level;
  const bool made = fm_create(fd, fd.first_word, kCdbSizeHint, kCdbCreate, kFullAccess, kFullAccess);
  // A failed create leaves cdb null, yet the caller still builds the scope, so code that uses cdb
  // must test it first.
  if (!made) {
    fm_dump_fi(false, fd, "bld_pcf_scb - fm__create failed");
    return;
  }
  p.pcf_scope.cdb = fd.arb;
  // A field passed twice keeps its first target in the work file; the duplicate status is expected
  // and not reported. The scope's own target list still holds both.
  for (const auto& target : targets)
    if (!write_from(fd.arb, target.data(), kTargetSize) && fd.arb->status != kFmDuplicateKey)
      err_report(fd.arb->status, "cdb write failed", "PISHR", __LINE__);
}

void passed_field_scope(ProcessControl& p) {
  PcfScope& s = p.pcf_scope;
  std::vector<std::array<uint8_t, kPassedTarget.size>> targets;
  if (!copy_passed_values(p, targets)) {
    s.values.clear();
    return;
  }
  if (p.proc_type() == kProcInput && p.subtype() == kNormalRun) write_cdb(p, targets);
  for (const auto& t : targets)
    s.targets.push_back({get_u16(t.data(), 0), get_u16(t.data(), kPassedTarget.field("dest_offset").offset),
                         get_u16(t.data(), kPassedTarget.field("length").offset)});
  // Both vectors are complete before their addresses are taken; appending to either afterwards
  // could move its storage and leave the block pointing at freed memory.
  s.passed = scb{};
  s.passed.type = kScbConstFields;
  s.passed.const_length = static_cast<uint16_t>(s.values.size());
  s.passed.consts = s.values.data();
  s.passed.field_count = static_cast<uint16_t>(s.targets.size());
  s.passed.fields = s.targets.data();
  s.first = &s.passed;
}

void saved_sort_scope(ProcessControl& p) {
  const uint8_t* sort_appl = p.request + kInvocReq.field("sort_appl").offset;
  if (blank(sort_appl, 3) || p.subtype() != kNormalRun) return;
  PcfScope& s = p.pcf_scope;
  std::vector<uint8_t>& v = s.sort_values;
  // The query is laid out in 42 bytes: pool level at 0, sort application at 4, version at 7, sort
  // name at 9, query option at 39, the process type flag at 40 and query mode at 41.
  v.assign(4, 0);
  const ProcessControl* owner = pcb_of_serial(p.owners[kSortAreaClass]);
  // An owner whose pool level is 0, or a serial that finds no block, falls back to this process's
  // own pool level.
  put_u32(v.data(), 0, owner && owner->pool_level ? owner->pool_level : p.pool_level);
  v.insert(v.end(), sort_appl, sort_appl + 3);
  v.insert(v.end(), p.request + req::kVersion, p.request + req::kVersion + 2);
  const uint8_t* name = p.request + kInvocReq.field("sort_name").offset;
  v.insert(v.end(), name, name + 30);
  const uint8_t type = p.proc_type();
  v.push_back(p.request[kInvocReq.field("query_option").offset]);
  v.push_back(type == kProcOutput || type == kProcUpdate || type == kProcAction ? 1 : 0);
  v.push_back(p.request[kInvocReq.field("query_mode").offset]);
  s.saved_sort = scb{};
  s.saved_sort.type = kScbQuery;
  s.saved_sort.query_length = static_cast<uint32_t>(v.size());
  // The address is taken after the last push_back, because growth may move the bytes.
  s.saved_sort.query = v.data();
  // With no passed fields s.first is null here and the sort is the sole block, so this step has to
  // run after passed_field_scope.
  s.saved_sort.next = s.first;
  s.first = &s.saved_sort;
}

// Passed values taken from a record of another file than the PCF: the
// invoker hears of it and the process ends.
void check_source_file(ProcessControl& p) {
  const uint8_t* source_appl = p.request + kInvocReq.field("source_appl").offset;
  if (blank(source_appl, 3) || !p.em) return;
  const uint8_t* em = p.em->control;
  const bool same = std::memcmp(source_appl, em + kEmControl.field("primary_appl").offset, 3) == 0 &&
                    request_word(p, "source_area") == get_u32(em, kEmControl.field("primary_area").offset);
  if (same) return;
  // Only the message depends on an invoker with a message file; a mismatch leaves the level either
  // way.
  arb* told = p.parent ? p.parent->message_file : nullptr;
  if (told && !la_add_msg(told, kMsgPassedRecordMismatch, la_next_key(told)))
    err_report(told->status, "bld_pcf_scb() - can't add message", "PISHR", __LINE__);
  level_jump(result::kEnd);
}

}  // namespace

// The bytes of one passed value in the invoker; null (reported) when the
// value does not lie wholly inside its source.
const uint8_t* passed_source(const ProcessControl& invoker, const uint8_t* source) {
  const uint32_t from = get_u32(source, kPassedSource.field("source").offset);
  // The sum is made in 32 bits so that two 16-bit fields cannot wrap: 65535 + 65535 gives 131070,
  // not 65534. Offset 10 and length 4 end at 14, which fits a source of 14 bytes but not one of
  // 12.
  const uint32_t end = uint32_t{get_u16(source, kPassedSource.field("source_offset").offset)} +
                       get_u16(source, kPassedSource.field("length").offset);
  const uint8_t* base = nullptr;
  uint32_t size = 0;
  if (source[kPassedSource.field("source_is_field").offset]) {
    const CompiledProcess& em = *compiled_of(invoker.em);
    base = invoker.area(from);
    // An area without a data list entry keeps size 0, so a value with a nonzero end is refused.
    if (const uint8_t* e = em.data_list_entry(from); base && e) size = get_u32(e, kDlf.field("length").offset);
  } else if ((base = fm_resolve_addr(invoker.em, from))) {
    size = invoker.em->data_file->record_length;
  }
  if (!base) return nullptr;
  if (end > size) {
    sys_err("PISHR", __LINE__, "bld_pcf_scb() - a passed value of %u bytes lies beyond its source", end);
    return nullptr;
  }
  return base + get_u16(source, kPassedSource.field("source_offset").offset);
}

// A list of count entries of the invoker's constants; empty (reported)
// when the constant is shorter.
std::vector<uint8_t> passed_list(const ProcessControl& invoker, uint32_t constant, uint32_t count, size_t size) {
  const uint8_t* list = fm_resolve_addr(invoker.em, constant);
  if (!list) return {};
  // The record length is taken as that of the constant just resolved, so this check must follow
  // the resolve. Three targets of 6 bytes need 18.
  if (invoker.em->data_file->record_length < size_t{count} * size) {
    sys_err("PISHR", __LINE__, "bld_pcf_scb() - %u passed fields, a list of %u bytes", count,
            invoker.em->data_file->record_length);
    return {};
  }
  // The list is copied because the caller goes on to resolve further constants while still using
  // it.
  return {list, list + size_t{count} * size};
}


bool pi_passed_fields(const ProcessControl& p, std::vector<uint8_t>& targets, std::vector<uint8_t>& values) {
  targets.clear();
  values.clear();
  if (!p.carried_targets.empty()) {
    // A resumed process: its invoker was in the session it left.
    targets = p.carried_targets;
    values = p.carried_values;
    return true;
  }
  const uint32_t count = request_word(p, "passed_count");
  const ProcessControl* invoker = p.parent;
  if (!count || !invoker || !invoker->em) return false;
  const std::vector<uint8_t> wanted_targets =
      passed_list(*invoker, request_word(p, "passed_targets"), count, kPassedTarget.size);
  const std::vector<uint8_t> sources =
      passed_list(*invoker, request_word(p, "passed_sources"), count, kPassedSource.size);
  if (wanted_targets.empty() || sources.empty()) return false;
  // Entry i of both lists describes the same field. A skipped entry adds neither value nor target,
  // which keeps the outputs in step: in a cascade with flags 1, 0, 1, entries 0 and 2 give 12
  // target bytes and their two values back to back.
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* source = sources.data() + size_t{i} * kPassedSource.size;
    if (p.subtype() != kNormalRun && !source[kPassedSource.field("flag").offset]) continue;
    const uint16_t length = get_u16(source, kPassedSource.field("length").offset);
    const uint8_t* value = passed_source(*invoker, source);
    if (!value) continue;
    // The source's length decides how many bytes are added, while pi_pass_back steps by the
    // target's length, so the two lengths of an entry have to agree.
    values.insert(values.end(), value, value + length);
    const uint8_t* target = wanted_targets.data() + size_t{i} * kTargetSize;
    targets.insert(targets.end(), target, target + kTargetSize);
  }
  return !targets.empty();
}

bool pi_cdb_fdb(fdb& fd, kdb& key, std::array<key_seg, 1>& segs) {
  kd_set_seg(segs[0], 1, 0, 2, kSegBinary, '+');
  kd_init(key, 0, '+', 0, segs.data(), 1);
  fd_init(fd, kMemoryFile, kTargetSize, 0, &key, 1);
  fd_name_work(fd, "PI", "CD", kDirData);
  return true;
}

void pcf_scope_clear(ProcessControl& p) { p.pcf_scope = PcfScope{}; }

void pi_pass_back(const ProcessControl& p, uint8_t* record, size_t record_length) {
  const PcfScope& s = p.pcf_scope;
  if (!record || s.passed.type != kScbConstFields) return;
  size_t from = 0;
  for (const ScopeField& target : s.targets) {
    // A value that is cut short ends the loop, since later ones would start no earlier.
    if (from + target.length > s.values.size()) break;
    // The end may equal the record length: 96 + 4 fits a record of 100 bytes, 98 + 4 does not.
    if (size_t{target.offset} + target.length <= record_length) {
      std::memcpy(record + target.offset, s.values.data() + from, target.length);
    } else {
      sys_err("PISHR", __LINE__, "pi_pass_back() - field %u at %u (%u bytes) lies beyond the record of %zu bytes",
              target.field_number, target.offset, target.length, record_length);
    }
    // This advances even past a target that was left out: with lengths 2 and 4, the second value
    // starts at byte 2 whether or not the first was written.
    from += target.length;
  }
}

void bld_pcf_scb(ProcessControl& p) {
  pcf_scope_clear(p);
  passed_field_scope(p);
  saved_sort_scope(p);
  check_source_file(p);
}

}  // namespace vorn
