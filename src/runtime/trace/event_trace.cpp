#include "runtime/trace/event_trace.h"

#include <array>
#include <cstring>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/file_description.h"
#include "core/object_handles.h"
#include "core/system_services.h"
#include "files/front/record_access.h"
#include "runtime/process/process_control.h"
#include "runtime/trace/system_fields.h"
#include "runtime/trace/trace_record.h"

namespace vorn {

namespace {

struct StackEntry {
  uint32_t scope = 0;     // the sequence number of the record that opened it
  uint8_t proc_type = 0;  // of the process that opened it
  std::array<uint8_t, kTrackedFields> tracked{};
};

// The stack grows by this many entries at a time.
constexpr size_t kStackGrowth = 100;

struct TraceState {
  uint32_t file = 0;     // handle of the trace file's access block; 0 while off
  uint32_t counter = 0;  // the sequence number of the next record
  std::vector<StackEntry> stack;
};
TraceState state;

// The runtime's block of a process that has its data areas; null for
// others (a file event process, a test's bare pcb).
const ProcessControl* runtime_of(const pcb* process) {
  const ProcessControl* p = as_process(const_cast<pcb*>(process));
  return p && p->data_areas ? p : nullptr;
}

bool tracked_for(TrackedWhen when, uint8_t proc_type) {
  switch (when) {
    case TrackedWhen::always: return true;
    case TrackedWhen::input: return proc_type == kProcInput;
    case TrackedWhen::input_or_inquiry: return proc_type == kProcInput || proc_type == kProcInquiry;
  }
  return false;
}

// Compares the process's tracked fields with the top entry and traces each
// that changed (a kind-9 record), keeping its new value in the entry.
// control: the three fields compared for every process type; by_type: the
// others, by the entry's process type.
void check_tracked(const pcb* process, bool control, bool by_type) {
  const ProcessControl* p = runtime_of(process);
  if (!p) return;
  const auto& fields = tracked_fields();
  for (size_t i = 0; i < fields.size() && !state.stack.empty(); ++i) {
    StackEntry& top = state.stack.back();
    const bool always = fields[i].when == TrackedWhen::always;
    if (!(always ? control : by_type) || !tracked_for(fields[i].when, top.proc_type)) continue;
    uint8_t* value = system_field_address(*p, *fields[i].field);
    if (!value || *value == top.tracked[i]) continue;
    top.tracked[i] = *value;
    rt_trace_if(trace_kind::kField, 0, 0, process, value);
  }
}

// The identification class of an event point: 1 a process's, 2 a frame's,
// 3 an image's, 4 or 5 a child's (with or without a current image).
uint8_t class_of_event_point(uint16_t event_point, const ProcessControl* p) {
  if (event_point <= 11) return trace_kind::kProcess;
  if (event_point <= 25) return trace_kind::kFrame;
  if (event_point <= 46) return trace_kind::kImage;
  return p && p->frame.image ? trace_kind::kChildImage : trace_kind::kChild;
}

const uint8_t* table_record(const std::vector<uint8_t>& record, size_t size) {
  return record.size() >= size ? record.data() : nullptr;
}

// The process's current frame, image and child records, each null when
// there is none.
struct CurrentRecords {
  const uint8_t* frame = nullptr;
  const uint8_t* image = nullptr;
  const uint8_t* child = nullptr;
};

CurrentRecords current_records(const pcb* process) {
  CurrentRecords c;
  c.frame = process->frame_record;
  const ProcessControl* p = runtime_of(process);
  if (!p) return c;
  const FrameState& f = p->frame;
  const ProcessTables& t = p->tables;
  if (f.frame && f.frame < t.frames.size()) c.frame = table_record(t.frames[f.frame].record, kCfrm.size);
  if (f.image && f.image < t.images.size()) c.image = table_record(t.images[f.image].record, kCimg.size);
  c.child = f.child;
  return c;
}

// Fills the identification of a class: the process, then as the class
// asks the current frame, image and child.
void identify(uint8_t* record, uint8_t cls, const pcb* process) {
  std::memcpy(record + kTraceRecord.field("application").offset, process->request + req::kApplication, 3);
  put_uint(record, kTraceRecord.field("proc_type"), process->request[req::kType]);
  std::memcpy(record + kTraceRecord.field("proc_name").offset, process->request + req::kName, 30);
  const CurrentRecords current = current_records(process);
  if (cls >= trace_kind::kFrame && current.frame) {
    put_uint(record, kTraceRecord.field("frame_class"), get_uint(current.frame, kCfrm.field("frame_class")));
    put_uint(record, kTraceRecord.field("frame_no"), get_uint(current.frame, kCfrm.field("frame_no")));
  }
  if (cls >= trace_kind::kImage && cls != trace_kind::kChild && current.image)
    put_uint(record, kTraceRecord.field("image_no"), get_uint(current.image, kCimg.field("image_no")));
  if (cls >= trace_kind::kChildImage && current.child) {
    put_uint(record, kTraceRecord.field("option"), get_uint(current.child, kCchld.field("option")));
    put_uint(record, kTraceRecord.field("child_no"), get_uint(current.child, kCchld.field("frame_child_no")));
  }
}

// A record with the blanks and the -1 of an unstamped record.
std::array<uint8_t, kTraceRecord.size> blank_record() {
  std::array<uint8_t, kTraceRecord.size> r{};
  for (const char* name : {"file_name", "field_name", "field_value", "blanks_122", "blanks_129"}) {
    const FieldLayout f = kTraceRecord.field(name);
    std::memset(r.data() + f.offset, ' ', f.length);
  }
  put_uint(r.data(), kTraceRecord.field("time"), 0xFFFFFFFFu);
  return r;
}

uint32_t time_of_day() {
  uint32_t day = 0, hundredths = 0;
  ss_now(&day, &hundredths);
  return hundredths;
}

// Fills what the kind identifies; false (reported) when the kind's data
// cannot be traced.
bool describe(uint8_t* record, uint8_t kind, const pcb* process, const void* data) {
  switch (kind) {
    case trace_kind::kProcess:
    case trace_kind::kFrame:
    case trace_kind::kImage:
    case trace_kind::kChildImage:
    case trace_kind::kChild:
      if (process) identify(record, kind, process);
      return true;
    case trace_kind::kCodeStart:
    case trace_kind::kCodeEnd: {
      const uint16_t point = data ? static_cast<const ep_ctx*>(data)->event_point : 0;
      if (point > kLastTracedEventPoint) {
        sys_err("RT", __LINE__, "rt_trace() - invalid event point");
        return false;
      }
      put_uint(record, kTraceRecord.field("event_point"), point);
      if (process) identify(record, class_of_event_point(point, runtime_of(process)), process);
      return true;
    }
    case trace_kind::kFile:
      if (const auto* identity = static_cast<const uint8_t*>(data)) {
        std::memcpy(record + kTraceRecord.field("application").offset, identity + kFdbImage.field("appl").offset, 3);
        std::memcpy(record + kTraceRecord.field("file_name").offset, identity + kFdbImage.field("name").offset, 8);
      }
      return true;
    case trace_kind::kField: {
      const ProcessControl* p = runtime_of(process);
      const SystemField* field = p ? system_field_at(*p, data) : nullptr;
      if (!field) {
        sys_err("RT", __LINE__, "rt_trace() - unsupported PDF");
        return false;
      }
      std::memcpy(record + kTraceRecord.field("application").offset, "---", 3);
      show_system_field(*field, static_cast<const uint8_t*>(data), record);
      return true;
    }
    default: return true;
  }
}

}  // namespace

bool rt_start_trace(const pcb* process, uint32_t file_handle) {
  if (!oh_get<arb>(file_handle, HandleKind::access_block)) return false;
  state.file = file_handle;
  state.counter = 1;
  std::vector<StackEntry>().swap(state.stack);
  state.stack.reserve(kStackGrowth);
  push_trace(process);
  trace_hooks.rt_trace = rt_trace;
  return true;
}

void rt_stop_trace() {
  if (trace_hooks.rt_trace == rt_trace) trace_hooks.rt_trace = nullptr;
  state.file = 0;
  std::vector<StackEntry>().swap(state.stack);
}

bool rt_trace_on() { return state.file != 0; }

void push_trace(const pcb* process) {
  if (state.stack.size() == state.stack.capacity()) state.stack.reserve(state.stack.capacity() + kStackGrowth);
  StackEntry e;
  e.scope = state.counter - 1;
  if (process) e.proc_type = process->request[req::kType];
  if (const ProcessControl* p = runtime_of(process)) {
    const auto& fields = tracked_fields();
    for (size_t i = 0; i < fields.size(); ++i)
      if (const uint8_t* value = system_field_address(*p, *fields[i].field)) e.tracked[i] = *value;
  }
  state.stack.push_back(e);
}

void pop_trace(uint32_t scope, const pcb* process) {
  if (state.stack.empty()) return;
  if (scope == 0) scope = state.stack.back().scope;
  // The bottom entry stays: a scope whose opening record fell before the
  // trace started (its caller holds 0) has nothing left to close.
  while (state.stack.size() > 1 && scope <= state.stack.back().scope) {
    check_tracked(process, true, true);
    if (state.stack.size() <= 1) break;
    state.stack.pop_back();
  }
}

uint32_t rt_trace(uint32_t word, uint32_t scope, uint32_t event, const pcb* process, const void* data) {
  if (!state.file) {
    sys_err("RT", __LINE__, "rt_trace() - trace file is not open");
    return 0;
  }
  // A file that was closed, or whose level ended, ends the trace.
  if (!oh_get<arb>(state.file, HandleKind::access_block)) {
    rt_stop_trace();
    return 0;
  }
  const uint8_t kind = static_cast<uint8_t>(word & 0xFF);
  if (word & trace_flag::kCloseBefore) pop_trace(scope, process);
  if (process && kind != trace_kind::kField && runtime_of(process)) {
    // A process's start compares only what it was started with: a
    // DETACHED process brings no control fields from its caller.
    const bool start = event == kTraceProcessStart;
    check_tracked(process, !(start && process->request[req::kInvocType] == kInvocDetached), !start);
  }
  if (kind == trace_kind::kNone && event == 0) return 0;
  arb* file = oh_get<arb>(state.file, HandleKind::access_block);
  if (!file) return 0;  // a change's record found the file gone

  std::array<uint8_t, kTraceRecord.size> record = blank_record();
  if (!describe(record.data(), kind, process, data)) return 0;
  const uint32_t sequence = state.counter++;
  put_uint(record.data(), kTraceRecord.field("scope"), state.stack.empty() ? 0 : state.stack.back().scope);
  put_uint(record.data(), kTraceRecord.field("sequence"), sequence);
  put_uint(record.data(), kTraceRecord.field("kind"), kind);
  put_uint(record.data(), kTraceRecord.field("event"), event);
  if (word & trace_flag::kStamp) put_uint(record.data(), kTraceRecord.field("time"), time_of_day());
  if (!write_from(file, record.data(), kTraceRecord.size))
    err_report(file->status, "rt_trace() - trace write failed", "RT", __LINE__);

  if (word & trace_flag::kCloseAfter) pop_trace(scope, process);
  if (word & trace_flag::kOpen) push_trace(process);
  return sequence;
}

size_t trace_stack_depth() { return state.stack.size(); }
size_t trace_stack_capacity() { return state.stack.capacity(); }

}  // namespace vorn
