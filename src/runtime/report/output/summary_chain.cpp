/*
 * Builds and rolls the summary totals of a process. op_bld_sum turns the process's summary
 * references, plus auto totals taken over from its children, into entries, and gives those that
 * accumulate one bucket per break level. Through the seam functions the interpreter finds the
 * bucket of the chain's current level, and op_roll_totals moves that level's totals one level down
 * in number, or from level 0 into an ancestor's entry. Since entries hold pointers into an
 * ancestor's chain, that chain has to be built first and must not be rebuilt while they are in
 * use.
 */
#include "runtime/report/output/summary_chain.h"

#include <algorithm>
#include <cstring>

#include "compiler/loader/compiled_process.h"
#include "core/error_report.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/frames/frame_records.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";

constexpr FieldLayout kSumNo = kSumRef.field("sum_no");
constexpr FieldLayout kAccumulates = kSumRef.field("total");
constexpr FieldLayout kIdentityAppl = kSumRef.field("application");
constexpr FieldLayout kIdentityArea = kSumRef.field("area");
constexpr FieldLayout kIdentityOffset = kSumRef.field("offset");

bool accumulates(const SumRefRecord& r) { return r[kAccumulates.offset] != 0; }

// Two references sum the same field when application, area and offset agree.
bool same_field(const SumRefRecord& a, const SumRefRecord& b) {
  return field_text(a.data(), kIdentityAppl) == field_text(b.data(), kIdentityAppl) &&
         get_uint(a.data(), kIdentityArea) == get_uint(b.data(), kIdentityArea) &&
         get_uint(a.data(), kIdentityOffset) == get_uint(b.data(), kIdentityOffset);
}

// The process's summary references, placed by their sum numbers. False
// after a reported failure.
bool read_sum_refs(ProcessControl& p, std::vector<SumRefRecord>& refs) {
  refs.clear();
  arb* sr = p.em ? compiled_of(p.em)->sub(SubFile::SR) : nullptr;
  if (!sr) return true;
  if (!start_at(sr, 0, nullptr, 0)) {
    // Not found at the start means that there are no references, which is no failure. After the
    // read loop the same status is the normal end.
    if (sr->status == kFmNotFound) return true;
    err_report(sr->status, "op_bld_sum() - Bad start of sum ", kModule, __LINE__);
    return false;
  }
  std::vector<SumRefRecord> read;
  SumRefRecord r{};
  uint16_t length = 0;
  while (read_next_into(sr, r.data(), r.size(), &length)) read.push_back(r);
  if (sr->status != kFmNotFound) {
    err_report(sr->status, "op_bld_sum() - em_sum_arb readnext failed ", kModule, __LINE__);
    return false;
  }
  // Sum numbers become indexes, so they must lie below the count: with 3 references, number 3 is
  // refused. The records are collected first because the count is known only after the last one.
  refs.resize(read.size());
  for (const SumRefRecord& each : read) {
    const uint64_t n = get_uint(each.data(), kSumNo);
    if (n >= refs.size()) {
      sys_err(kModule, __LINE__, "op_bld_sum() - sum number %llu beyond the %zu references",
              static_cast<unsigned long long>(n), refs.size());
      return false;
    }
    // When a number occurs twice the later record stays, and the index left over remains zeroed,
    // which accumulates() takes as not accumulating.
    refs[n] = each;
  }
  return true;
}

const SumRefRecord* find_by_field(const std::vector<SumRefRecord>& refs, const SumRefRecord& field) {
  for (const SumRefRecord& r : refs)
    if (same_field(r, field)) return &r;
  return nullptr;
}

// The auto totals of p's direct Output children whose fields p does not
// sum itself.
std::vector<AutoTotal> own_auto_totals(ProcessControl& p, const std::vector<SumRefRecord>& refs) {
  std::vector<AutoTotal> found;
  const OutputState& state = output_state(p);
  if ((p.proc_type() != kProcOutput && p.proc_type() != kProcInquiry) || !state.owner) return found;
  // A field already in refs gets no second entry here, so the process's own sum is the one that
  // children roll into.
  for (const AutoTotal& a : output_state(*state.owner).auto_totals)
    if (a.depth == state.depth + 1 && !find_by_field(refs, a.sum_ref)) found.push_back(a);
  return found;
}

// An ancestor passes totals down only while it runs a detail frame's child
// whose word at 12 (its image) is 0.
bool runs_detail_child(const ProcessControl& a) {
  if (!a.frame.child || get_u32(a.frame.child, 12) != 0) return false;
  if (a.frame.frame >= a.tables.frames.size() || a.tables.frames[a.frame.frame].record.empty()) return false;
  return FrameView{a.tables.frames[a.frame.frame].record.data()}.type() == 0;
}

// The ancestor entry a total of `field` rolls into at level 0.
SumEntry* find_target(ProcessControl& p, const SumRefRecord& field) {
  // The search begins at the parent and ends once the owner has been looked at. For the owner
  // itself the loop does not run, so it has no target.
  ProcessControl* owner = output_state(p).owner;
  for (ProcessControl* at = &p; at != owner;) {
    ProcessControl* ancestor = at->parent;
    if (!ancestor) {
      // A process outside any report stops at the top of its family.
      if (owner) sys_err(kModule, __LINE__, "NULL ancestor pcb pointer");
      return nullptr;
    }
    if (!runs_detail_child(*ancestor)) return nullptr;
    SummaryChain& chain = output_state(*ancestor).sums;
    std::vector<SumRefRecord> refs;
    if (!read_sum_refs(*ancestor, refs)) return nullptr;
    if (const SumRefRecord* r = find_by_field(refs, field)) {
      const uint64_t n = get_uint(r->data(), kSumNo);
      // The nearest ancestor that references the field decides: if its reference does not
      // accumulate, the answer is null and no higher ancestor is tried.
      return accumulates(*r) && n < chain.entries.size() ? &chain.entries[n] : nullptr;
    }
    if (chain.auto_count > 0) {
      SumEntry& first_auto = chain.entries[chain.own_count];
      if (first_auto.child && same_field(first_auto.child->sum_ref, field)) return &first_auto;
    }
    at = ancestor;
  }
  return nullptr;
}

// levels must be at least 1, or top_level would wrap; op_bld_sum sees to that. With 3 levels the
// buckets are 0 to 2 and top_level is 2.
void give_buckets(SumEntry& e, size_t levels) {
  e.buckets.assign(levels, Bucket{});
  for (Bucket& b : e.buckets) clear_bucket(b.data());
  e.top_level = static_cast<uint16_t>(levels - 1);
}

// Turns a slot address back into its entry. Slots and entries have the same count and order, so
// the distance from the first slot divided by the slot size is the entry's index. An address
// before the first slot, inside a slot or past the last one gives null.
SumEntry* entry_of_slot(ProcessControl& p, const uint8_t* slot) {
  OutputState* state = find_output_state(p);
  if (!state) return nullptr;
  SummaryChain& chain = state->sums;
  if (chain.slots.empty()) return nullptr;
  const uint8_t* base = chain.slots.front().data();
  if (slot < base) return nullptr;
  const size_t offset = static_cast<size_t>(slot - base);
  if (offset % kSumEntrySlotSize != 0 || offset / kSumEntrySlotSize >= chain.entries.size()) return nullptr;
  return &chain.entries[offset / kSumEntrySlotSize];
}

// The address given out here is what sum_accumulator_seam takes back; it holds only until
// op_bld_sum replaces the slots.
uint8_t* sum_entry_seam(pcb* process, uint32_t index) {
  ProcessControl* p = as_process(process);
  OutputState* state = p ? find_output_state(*p) : nullptr;
  if (!state || index >= state->sums.slots.size()) return nullptr;
  return state->sums.slots[index].data();
}

uint8_t* sum_accumulator_seam(pcb* process, uint8_t* slot) {
  ProcessControl* p = as_process(process);
  SumEntry* e = p ? entry_of_slot(*p, slot) : nullptr;
  if (!e) return nullptr;
  const uint16_t level = find_output_state(*p)->sums.level;
  // An entry without buckets of its own answers with the top-level bucket of its target, so its
  // amounts go straight to the ancestor. With neither, the answer is null.
  if (!e->buckets.empty()) return level < e->buckets.size() ? e->buckets[level].data() : nullptr;
  SumEntry* t = e->target;
  return t && !t->buckets.empty() ? t->buckets[t->top_level].data() : nullptr;
}

}  // namespace

void op_bld_sum(ProcessControl& p) {
  if (p.subtype() != 0 && p.subtype() != 3) return;
  SummaryChain& chain = output_state(p).sums;
  chain = SummaryChain{};
  std::vector<SumRefRecord> refs;
  if (!read_sum_refs(p, refs)) return;
  const std::vector<AutoTotal> autos = own_auto_totals(p, refs);
  if (refs.empty() && autos.empty()) return;
  // A process without breaks still gets level 0.
  const size_t levels = std::max<size_t>(p.breaks.size(), 1);
  chain.own_count = static_cast<uint16_t>(refs.size());
  chain.auto_count = static_cast<uint16_t>(autos.size());
  chain.entries.resize(refs.size() + autos.size());
  chain.slots.assign(chain.entries.size(), SumEntrySlot{});
  // Own references come first, so a sum number is also its index in entries, which summary_bucket
  // relies on; auto totals follow from own_count on.
  for (size_t i = 0; i < chain.entries.size(); ++i) {
    SumEntry& e = chain.entries[i];
    if (i >= refs.size()) e.child = autos[i - refs.size()];
    const SumRefRecord& r = e.child ? e.child->sum_ref : refs[i];
    // The target is looked up even for an entry that gets no buckets, because sum_accumulator_seam
    // then works on the target directly.
    e.target = find_target(p, r);
    if (accumulates(r)) give_buckets(e, levels);
    put_u32(chain.slots[i].data(), 0, static_cast<uint32_t>(i));  // for a reader of the slot: its entry
  }
}

// The chain's level must be set to the level that ended before the call. With 3 levels, a roll at
// level 2 adds bucket 2 to bucket 1 and clears bucket 2. A roll at level 0 adds to the target's
// top-level bucket, so the total of a whole child run enters the ancestor's innermost group.
void op_roll_totals(ProcessControl& p) {
  OutputState* state = find_output_state(p);
  if (!state) return;
  SummaryChain& chain = state->sums;
  const uint16_t level = chain.level;
  for (SumEntry& e : chain.entries) {
    // This also passes over entries without buckets, as their size is 0.
    if (level >= e.buckets.size()) continue;
    uint8_t* source = e.buckets[level].data();
    uint8_t* destination = nullptr;
    if (level > 0) destination = e.buckets[level - 1].data();
    else if (e.target && !e.target->buckets.empty()) destination = e.target->buckets[e.target->top_level].data();
    if (destination && add_bucket(destination, source) == RollOutcome::kOverflow)
      err_report(kMsgTotalOverflow, "op_roll_totals() - total beyond 15 digits", kModule, __LINE__);
    // The source is cleared in each case, also without a destination or after an overflow, so that
    // the next group starts from zero.
    clear_bucket(source);
  }
}

uint8_t* summary_bucket(ProcessControl& p, uint16_t index, uint16_t level) {
  OutputState* state = find_output_state(p);
  if (!state || index >= state->sums.entries.size()) return nullptr;
  SumEntry& e = state->sums.entries[index];
  return level < e.buckets.size() ? e.buckets[level].data() : nullptr;
}

// The seam functions find the chain through the process passed to them and keep no state of their
// own, so a repeated call changes nothing.
void install_summary_seams() {
  process_seams.sum_entry = sum_entry_seam;
  process_seams.sum_accumulator = sum_accumulator_seam;
}

}  // namespace vorn
