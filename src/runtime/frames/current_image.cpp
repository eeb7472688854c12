#include "runtime/frames/current_image.h"

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "runtime/process/system_areas.h"

namespace vorn {

namespace {

// The fields' places, worked out by the compiler: a lookup by name at run
// time reads the layout's names one by one, and these are read for every
// record a report prints.
constexpr size_t kFrameFirstImage = kCfrm.field("first_image").offset, kFrameLastImage = kCfrm.field("last_image").offset,
                 kFrameId = kCfrm.field("frame_id").offset;
constexpr size_t kImageFrameId = kCimg.field("frame_id").offset, kImageNo = kCimg.field("image_no").offset;

const FrameEntry* current_frame(const ProcessControl& p) {
  const uint32_t f = p.frame.frame;
  return f >= 1 && f < p.tables.frames.size() && !p.tables.frames[f].record.empty() ? &p.tables.frames[f] : nullptr;
}

bool has_image(const ProcessControl& p, uint32_t id) {
  return id >= 1 && id < p.tables.images.size() && !p.tables.images[id].record.empty();
}

// The frame's image of number image_no; 0 when it has none.
uint32_t image_numbered(const ProcessControl& p, uint32_t frame_id, uint8_t image_no) {
  for (uint32_t id = 1; id < p.tables.images.size(); ++id) {
    const std::vector<uint8_t>& r = p.tables.images[id].record;
    if (!r.empty() && get_u32(r.data(), kImageFrameId) == frame_id && r[kImageNo] == image_no)
      return id;
  }
  return 0;
}

}  // namespace

const uint8_t* fp_get_cimg(ProcessControl& p) {
  const FrameEntry* frame = current_frame(p);
  const uint8_t* f = frame ? frame->record.data() : nullptr;
  const uint32_t first = f ? get_u16(f, kFrameFirstImage) : 0;
  const uint32_t last = f ? get_u16(f, kFrameLastImage) : 0;
  if (!has_image(p, first)) {
    sys_err("FP.C", __LINE__, "fp_get_cimg() - frame has no images");
    return nullptr;
  }
  uint32_t chosen = first;
  const uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenImageSwitch + 1);
  const uint8_t image_switch = screen ? screen[sysarea::kScreenImageSwitch] : 0;
  if (last > first && image_switch > 1)
    if (const uint32_t id = image_numbered(p, get_u32(f, kFrameId), image_switch)) chosen = id;
  p.frame.image = chosen;
  return p.tables.images[chosen].record.data();
}

wnd** fp_rec_ptr(ProcessControl& p, bool /*set_region*/) {
  if (!current_frame(p) || !has_image(p, p.frame.image)) return nullptr;
  // The rows of an Input process's scrolling frame are regions of the one
  // window its frame entry keeps; its images have no window of their own.
  if (p.proc_type() == kProcInput && p.tables.has_scroll && p.frame.frame == p.tables.scroll.frame &&
      p.frame.frame < p.tables.frames.size())
    return &p.tables.frames[p.frame.frame].window;
  return &p.tables.images[p.frame.image].window;
}

ListAnchor* fp_pending_items(pcb* process) {
  ProcessControl* p = as_process(process);
  return p ? &p->frame.pending_items : nullptr;
}

wnd* fp_frame_window(pcb* process) {
  ProcessControl* p = as_process(process);
  wnd** slot = p ? fp_rec_ptr(*p, false) : nullptr;
  return slot ? *slot : nullptr;
}

}  // namespace vorn
