/*
 * Runs the marked child processes when a PCF record is changed or deleted. A change goes over the
 * children twice: the first pass keeps the new passed values in each child's save area, and the
 * second, with the before image back in the record area, runs the children whose flagged values
 * differ. Within such a child's run cascade_pass_back finds that save area through the parent's
 * current child and copies the new values into the child's record. A delete needs one pass and no
 * saved values. change_cascade must be called with the new values in the record area and the old
 * ones in the before image.
 */
#include "runtime/files/record_cascades.h"

#include <cstring>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/pool_memory.h"
#include "runtime/process/invocation.h"
#include "runtime/process/runtime_environment.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/process/process_tables.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/process/shared_areas.h"

namespace vorn {

namespace {

constexpr uint16_t kPreInvocation = 61, kPostInvocation = 62;
constexpr uint8_t kSubtypeNormal = 0, kSubtypeChange = 1, kSubtypeDelete = 2;
constexpr uint32_t kMsgRecordLocked = 200860;
constexpr uint32_t kMsgTraceDeleteCascade = 603200, kMsgTraceChangeCascade = 603300,
                   kMsgTraceChangeSave = 603400, kMsgTraceChangeCompare = 603500;

// The request lies inside the child record, so this offset counts from the start of the record;
// the req:: offsets in run_cascade_child count from the start of the request.
size_t request_at(std::string_view field) { return cchld_at::kRequest + kInvocReq.field(field).offset; }

// The current child, frame and image of the process, put back when the
// cascade ends, also when a child's run leaves by a jump.
class SavedCurrent {
 public:
  explicit SavedCurrent(ProcessControl& p)
      : p_(p), frame_(p.frame.frame), frame_record_(p.frame_record), image_(p.frame.image), child_(p.frame.child) {}
  ~SavedCurrent() {
    p_.frame.frame = frame_;
    p_.frame_record = frame_record_;
    p_.frame.image = image_;
    p_.frame.child = child_;
  }
  // A copy would put the saved state back a second time, when it is destroyed itself.
  SavedCurrent(const SavedCurrent&) = delete;
  SavedCurrent& operator=(const SavedCurrent&) = delete;

 private:
  ProcessControl& p_;
  uint32_t frame_;
  decltype(ProcessControl::frame_record) frame_record_;
  uint32_t image_;
  const uint8_t* child_;
};

// The pointers lead into p.tables.children, so the entries must stay in place until the cascade
// ends. A record shorter than kCchld.size is passed over, which keeps the read of its marker byte
// within bounds.
std::vector<ChildEntry*> marked_children(ProcessControl& p, size_t byte, bool (*marked)(uint8_t)) {
  std::vector<ChildEntry*> out;
  for (ChildEntry& c : p.tables.children)
    if (c.record.size() >= kCchld.size && marked(c.record[byte])) out.push_back(&c);
  return out;
}

// Nothing is read back from the context, so the code at event points 61 and 62 reports no failure
// to the cascade through it.
void run_child_event(ProcessControl& p, const ChildEntry& c, uint16_t n) {
  ep_ctx ctx;
  mc_exec_ep_arr(&p, c.record.data(), n, &ctx);
}

// The passed fields of a child, as its request names them in the
// process's constants: the source entries (kPassedSource).
std::vector<uint8_t> passed_sources(const ProcessControl& p, const ChildEntry& c) {
  const uint8_t* r = c.record.data();
  const uint32_t count = get_u32(r, request_at("passed_count"));
  if (count == 0) return {};
  return passed_list(p, get_u32(r, request_at("passed_sources")), count, kPassedSource.size);
}

// Walks whole entries only; an incomplete one at the end is ignored. The offset handed on is the
// value's place in the save area, not in a record.
template <typename Each>
void each_source(const std::vector<uint8_t>& sources, Each each) {
  for (size_t at = 0; at + kPassedSource.size <= sources.size(); at += kPassedSource.size) {
    const uint8_t* s = sources.data() + at;
    each(s, get_u16(s, kPassedSource.field("passed_offset").offset), get_u16(s, kPassedSource.field("length").offset));
  }
}

// The child's save area, made once from the process pool.
uint8_t* save_area(ProcessControl& p, ChildEntry& c) {
  if (c.save_area) return c.save_area;
  const uint32_t size = get_u32(c.record.data(), request_at("passed_length"));
  // A passed length of 0 still asks for one byte. The area is kept with the child entry and used
  // again by later cascades, each of which saves over it.
  c.save_area = static_cast<uint8_t*>(mm_alloc(mm_get_pool(kProcessPoolName, p.pool_level), size ? size : 1));
  if (!c.save_area) sys_err("PIPCF", __LINE__, "pi_rewrite() - no memory for a child's save area");
  return c.save_area;
}

// Saves the values of the child's passed fields as they are now.
void save_passed(ProcessControl& p, ChildEntry& c) {
  // A value is saved only when it fits the area: with a passed length of 10, offset 6 and length 4
  // fit exactly, offset 8 and length 4 are left out.
  uint8_t* area = save_area(p, c);
  const uint32_t size = get_u32(c.record.data(), request_at("passed_length"));
  if (!area) return;
  each_source(passed_sources(p, c), [&](const uint8_t* s, uint16_t offset, uint16_t length) {
    const uint8_t* value = passed_source(p, s);
    if (value && size_t{offset} + length <= size) std::memcpy(area + offset, value, length);
  });
}

// Whether a compared passed field of the child differs from its saved value.
bool passed_changed(const ProcessControl& p, const ChildEntry& c) {
  // Only entries with a flag are compared, and the first difference settles the answer. A source
  // without a value, a range outside the area or a missing save area counts as unchanged, so none
  // of them starts a child.
  const uint32_t size = get_u32(c.record.data(), request_at("passed_length"));
  bool changed = false;
  if (!c.save_area) return false;
  each_source(passed_sources(p, c), [&](const uint8_t* s, uint16_t offset, uint16_t length) {
    if (changed || !s[kPassedSource.field("flag").offset] || size_t{offset} + length > size) return;
    const uint8_t* value = passed_source(p, s);
    changed = value && std::memcmp(value, c.save_area + offset, length) != 0;
  });
  return changed;
}

void make_current(ProcessControl& p, const ChildEntry& c) {
  const uint8_t* r = c.record.data();
  // This must be the address of the entry's own record data: cascade_pass_back recognises the
  // child by comparing this pointer.
  p.frame.child = r;
  fp_set_frame(p, get_u32(r, cchld_at::kFrame));
  // An image of 0 names none, and the current image then stays as it is after the frame is set.
  if (const uint32_t image = get_u32(r, cchld_at::kImage)) p.frame.image = image;
}

// Runs the child as a cascade of the given subtype; false when it ended on
// a locked record.
bool run_cascade_child(ProcessControl& p, ChildEntry& c, uint8_t subtype) {
  uint8_t* request = c.record.data() + cchld_at::kRequest;
  request[req::kSubtype] = subtype;
  put_u32(request, req::kParent, p.handle);
  runtime_services_in_use().run_process(request);
  // The request is part of the child's record and outlives this run, so the subtype goes back to
  // normal for later uses of it.
  request[req::kSubtype] = kSubtypeNormal;
  // Any result other than kAbort counts as success here. The lock failure is reported like a file
  // error of this process: a status in the access block and result 32.
  if (get_u32(request, req::kResult) != result::kAbort) return true;
  if (p.pcf_access) p.pcf_access->status = kMsgRecordLocked;
  p.set_result(pcf_result::kFileFailed);
  return false;
}

}  // namespace

bool change_cascade(ProcessControl& p) {
  const std::vector<ChildEntry*> children =
      marked_children(p, cascade_byte::kChange, [](uint8_t b) { return b == cascade_byte::kChangeMarked; });
  if (children.empty()) return true;
  const SavedCurrent saved(p);
  trace_pcf(p, pcf_trace::kCascade, kMsgTraceChangeCascade);
  trace_pcf(p, pcf_trace::kCascadeStep, kMsgTraceChangeSave);
  for (ChildEntry* c : children) {
    p.frame.child = c->record.data();
    // The event runs before the save, so that passed values set by its code are saved too. This
    // pass must end for all children before the record area goes back to the old values.
    run_child_event(p, *c, kPreInvocation);
    save_passed(p, *c);
  }
  trace_pcf(p, pcf_trace::kCascadeEnd, kMsgTraceChangeCompare);
  // The children see the record as it was before the change.
  if (p.pcf_access && p.before_image()) std::memcpy(p.pcf_access->record, p.before_image(), pcf_record_length(p));
  // Values that the code at event point 11 derives from the record are worked out again from the
  // old contents; its outcome is not checked here.
  run_pcf_event(p, pcf_event::kExtendedValues);
  for (ChildEntry* c : children) {
    make_current(p, *c);
    run_child_event(p, *c, kPreInvocation);
    // If a flagged field went from 12 to 15, the save area holds 15 and the field now reads 12, so
    // the child runs. If only other fields changed, both sides are equal and the child is skipped,
    // without event point 62.
    if (!passed_changed(p, *c)) continue;
    if (!run_cascade_child(p, *c, kSubtypeChange)) return false;
    run_child_event(p, *c, kPostInvocation);
  }
  // The record area still holds the before image here; pi_rewrite copies the after image back once
  // this has answered true.
  return true;
}

bool delete_cascade(ProcessControl& p) {
  const std::vector<ChildEntry*> children = marked_children(p, cascade_byte::kDelete, [](uint8_t b) { return b != 0; });
  if (children.empty()) return true;
  const SavedCurrent saved(p);
  trace_pcf(p, pcf_trace::kCascade, kMsgTraceDeleteCascade);
  for (ChildEntry* c : children) {
    make_current(p, *c);
    run_child_event(p, *c, kPreInvocation);
    if (!run_cascade_child(p, *c, kSubtypeDelete)) return false;
    run_child_event(p, *c, kPostInvocation);
    // The child's run may have moved or changed the record: it is read
    // again where it lies.
    if (p.pcf_access && !pi_read(p, arb_mode::kByAddress)) return false;
  }
  trace_pcf(p, pcf_trace::kCascadeEnd, 0);
  return true;
}

void cascade_pass_back(const ProcessControl& p, uint8_t* record, size_t record_length) {
  const ProcessControl* parent = p.parent;
  if (p.subtype() != kSubtypeChange || !parent || !parent->frame.child || !record) return;
  const ChildEntry* child = nullptr;
  for (const ChildEntry& c : parent->tables.children)
    if (c.record.data() == parent->frame.child) child = &c;
  if (!child || !child->save_area) return;
  const uint8_t* r = child->record.data();
  const uint32_t count = get_u32(r, request_at("passed_count"));
  const std::vector<uint8_t> targets = passed_list(*parent, get_u32(r, request_at("passed_targets")), count,
                                                   kPassedTarget.size);
  const std::vector<uint8_t> sources = passed_sources(*parent, *child);
  const uint32_t size = get_u32(r, request_at("passed_length"));
  // Sources and targets belong together by index, so lists of different lengths cannot be paired
  // and nothing is copied.
  if (targets.size() / kPassedTarget.size != sources.size() / kPassedSource.size) return;
  for (uint32_t i = 0; i < count && (i + 1) * kPassedSource.size <= sources.size(); ++i) {
    const uint8_t* s = sources.data() + size_t{i} * kPassedSource.size;
    const uint8_t* t = targets.data() + size_t{i} * kPassedTarget.size;
    if (!s[kPassedSource.field("flag").offset]) continue;
    const uint16_t from = get_u16(s, kPassedSource.field("passed_offset").offset);
    const uint16_t to = get_u16(t, kPassedTarget.field("dest_offset").offset);
    const uint16_t length = get_u16(t, kPassedTarget.field("length").offset);
    // Both ends are checked: from 4 with length 6 needs a passed length of at least 10, and to 20
    // with that length needs a record of at least 26 bytes.
    if (size_t{from} + length > size || size_t{to} + length > record_length) continue;
    std::memcpy(record + to, child->save_area + from, length);
  }
}

}  // namespace vorn
