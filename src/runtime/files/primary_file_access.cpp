#include "runtime/files/primary_file_access.h"

#include <algorithm>

#include "core/control_block.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/object_handles.h"
#include "files/front/file_copies.h"
#include "interpreter/file_control_area.h"
#include "runtime/files/primary_records.h"

namespace vorn {

PcfFile::PcfFile(const ProcessControl& p) {
  uint8_t* slot = p.area(p.pcf_slot);
  found = slot && pi_get_cfi(&p, FileControl(slot).file_number(), cfi);
}

std::string_view PcfFile::label() const {
  const FieldLayout f = kCfi.field("file_text_23");
  return {reinterpret_cast<const char*>(cfi.data()) + f.offset, f.length};
}

size_t pcf_record_length(const ProcessControl& p) {
  const arb* a = p.pcf_access;
  if (!a) return 0;
  const PcfFile file(p);
  const size_t compiled = file.found ? file.record_length() : a->buffer_size;
  return a->buffer_size ? std::min<size_t>(compiled, a->buffer_size) : compiled;
}

uint16_t pcf_write_length(const ProcessControl& p) {
  const PcfFile file(p);
  return file.variable_length() ? 0 : static_cast<uint16_t>(pcf_record_length(p));
}

arb* pcf_holder(const ProcessControl& p) {
  uint8_t* slot = p.area(p.pcf_slot);
  return slot ? FileControl(slot).held() : nullptr;
}

void pcf_hold_through_own(ProcessControl& p) {
  uint8_t* slot = p.area(p.pcf_slot);
  if (!slot || !p.pcf_access) return;
  // The handle lives with the surface level the PCF was attached at; a
  // later run of the process attaches a new access block and gets a new one.
  if (oh_get<arb>(p.pcf_handle, HandleKind::access_block) != p.pcf_access)
    p.pcf_handle = oh_register(HandleKind::access_block, p.pcf_access, ctl.surface_level);
  FileControl(slot).set_held(p.pcf_handle);
}

bool run_pcf_event(ProcessControl& p, uint16_t n) {
  ep_ctx ctx;
  mc_exec_ep_t56(&p, n, &ctx);
  // The code's ERROR statements are counted in the context; a code that
  // runs to its end without one leaves the count at 0, whatever condition
  // word it ends on.
  return ctx.errors == 0;
}

void trace_pcf(const ProcessControl& p, uint16_t trace_class, uint32_t message) {
  // A record call's line names the file (its identity); the cascade lines
  // name none.
  FileIdentity file;
  const bool named = (trace_class & 0xFF) == pcf_trace::kRecord && p.pcf_access && fm_file_info(p.pcf_access, &file);
  rt_trace_if(trace_class, 0, message, &p, named ? file.data() : nullptr);
}

bool pcf_file_failed(ProcessControl& p, const arb* access) {
  trace_pcf(p, pcf_trace::kRecord, access->status);
  p.set_result(pcf_result::kFileFailed);
  return false;
}

}  // namespace vorn
