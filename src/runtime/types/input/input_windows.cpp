// The window cache of the Input processes (runtime/process/window_cache.h):
// attaching a frame's or an image's window through it, and detaching the
// windows of an instance, of a frame, of a frame left backwards and of a
// process that ends.
#include "runtime/types/input/input_windows.h"

#include <string>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/image_execution.h"
#include "runtime/frames/image_records.h"
#include "runtime/process/window_cache.h"

namespace vorn {

namespace {

constexpr const char* kModule = "IP";

// The window description a compiled frame carries: place and size, the
// size of one region (the frame's image), the scroll type; its byte 28
// (the scroll type's byte) is the keep flag of the window made from it.
constexpr size_t kFrameRow = kCfrm.field("row").offset;
constexpr size_t kFrameColumn = kCfrm.field("column").offset;
constexpr size_t kFrameRows = kCfrm.field("rows").offset;
constexpr size_t kFrameColumns = kCfrm.field("columns").offset;
constexpr size_t kFrameRegionRows = kCfrm.field("image_rows").offset;
constexpr size_t kFrameRegionColumns = kCfrm.field("image_columns").offset;
constexpr size_t kFramePlacement = kCfrm.field("placement").offset;
constexpr size_t kFrameBorder = kCfrm.field("switches_85").offset;

// Process results after which a process that started no family keeps the
// windows of its frames that ask to be kept.
bool keeps_windows(uint32_t r) {
  return r == result::kEnd || r == result::kCancel || r == result::kStop || r == result::kBackwards ||
         r == result::kChained || r == result::kAbort;
}

Instance instance_of(const ProcessControl& p) {
  return {p.family, std::string(p.app()), std::string(p.proc_name()), p.instance};
}
WcbKey wcb_key(const Instance& i, uint32_t frame, uint32_t image) {
  return {i.family, i.application, i.name, i.instance, static_cast<uint16_t>(frame), static_cast<uint8_t>(image)};
}
bool same_process(const WcbKey& k, const Instance& i) {
  return k.family == i.family && k.application == i.application && k.name == i.name;
}

uint32_t frame_number_of(const ProcessControl& p, const FrameEntry& frame) {
  return static_cast<uint32_t>(&frame - p.tables.frames.data());
}

// Byte 28 of the description the window of (frame, image) is made from.
uint8_t keep_flag(const ProcessControl& p, uint32_t frame, uint32_t image) {
  if (image != 0) return image < p.tables.images.size() ? ImageView{p.tables.images[image].record.data()}.window_kind() : 0;
  return frame < p.tables.frames.size() ? p.tables.frames[frame].record[kFramePlacement] : 0;
}

// The surface an image (the frame's first when 0) is shown on.
srf* surface_for(const ProcessControl& p, uint32_t frame, uint32_t image) {
  if (image == 0 && frame < p.tables.frames.size()) image = FrameView{p.tables.frames[frame].record.data()}.first_image();
  const bool first = image != 0 && image < p.tables.images.size() &&
                     ImageView{p.tables.images[image].record.data()}.on_first_surface();
  return first ? p.show.front : p.show.back;
}

bool frame_has_window(const uint8_t* cfrm) { return FrameView{cfrm}.has_window() || cfrm[kFramePlacement] != 0; }

wm_attach_block frame_window_description(const uint8_t* cfrm) {
  wm_attach_block b;
  b.row = get_i32(cfrm, kFrameRow);
  b.column = get_i32(cfrm, kFrameColumn);
  b.rows = get_i32(cfrm, kFrameRows);
  b.columns = get_i32(cfrm, kFrameColumns);
  b.region_rows = get_i32(cfrm, kFrameRegionRows);
  b.region_columns = get_i32(cfrm, kFrameRegionColumns);
  b.scroll_type = cfrm[kFramePlacement];
  b.box = cfrm[kFrameBorder];
  b.rule = cfrm[kFrameBorder + 1];
  b.third_frame = cfrm[kFrameBorder + 2];
  return b;
}

// Takes a cached window off its surface (free: destroys it). False after a
// failure reported with `failure`.
bool detach_window(uint32_t id, bool free, const char* failure) {
  wnd* w = wm_window(id);
  if (!w) return true;  // gone with its level
  if (wm_detach(w, free)) return true;
  sys_err(kModule, __LINE__, "%s", failure);
  return false;
}

// The called process's image windows are gone with its cache.
void forget_image_windows(ProcessControl& p) {
  for (ImageEntry& image : p.tables.images) image.window = nullptr;
  for (FrameEntry& frame : p.tables.frames) {
    frame.window = nullptr;
    frame.attached_image = 0;
  }
}

// True when the process or an ancestor below the nearest Input ancestor
// started its family: an Input process invoked by an Input process keeps
// its windows for that caller's next invocation of it.
bool started_family(const ProcessControl& p) {
  for (const ProcessControl* q = &p; q; q = q->parent) {
    if (q != &p && q->proc_type() == kProcInput) return false;
    if (q->family_owner) return true;
  }
  return false;
}

}  // namespace

wnd* ip_attach(ProcessControl& p, const wm_attach_block& description, wnd*, uint32_t frame, uint32_t image) {
  WcbRecord& record = window_cache().wcb[wcb_key(instance_of(p), frame, image)];
  if (record.window == 0) record.keep = keep_flag(p, frame, image);
  srf* surface = surface_for(p, frame, image);
  if (wnd* w = record.window ? wm_window(record.window) : nullptr) {
    if (!wm_reattach(w, surface, w->top(), w->left())) {
      sys_err(kModule, __LINE__, "wm_reattach failed");
      return nullptr;
    }
    wm_actv(w);
    return w;
  }
  wm_attach_block b = description;
  if (!wm_attach(&b, surface, ctl.family_level)) {
    err_report(b.status, "ip_attach() - wm_attach failed", kModule, __LINE__);
    record.window = 0;
    return nullptr;
  }
  record.window = b.window->id;
  return b.window;
}

void ip_attach_wnd(ProcessControl& p, FrameEntry& frame) {
  const uint8_t* r = frame.record.data();
  if (!frame_has_window(r)) return;
  const uint32_t number = frame_number_of(p, frame);
  wm_attach_block b = frame_window_description(r);
  // A frame without a region size shows regions of its first image's size;
  // the scrolling frame's window stacks its rows.
  const uint16_t first = FrameView{r}.first_image();
  if (b.region_rows == 0 && first != 0 && first < p.tables.images.size()) {
    const ImageView image{p.tables.images[first].record.data()};
    b.region_rows = image.rows();
    b.region_columns = image.columns();
  }
  if (b.scroll_type == 0 && p.tables.has_scroll && p.tables.scroll.frame == number) b.scroll_type = 1;
  if (b.rows < 1) b.rows = (static_cast<int32_t>(ctl.screen_rows) - 3 + b.rows) - b.row + 1;
  frame.window = ip_attach(p, b, frame.window, number, 0);
}

void ip_clr_frm(ProcessControl& p, FrameEntry& frame) {
  if (p.proc_type() != kProcInput) {
    sys_err(kModule, __LINE__, "ip_clr_frm() - bad proc type");
    return;
  }
  frame.attached_image = 0;
  const Instance self = instance_of(p);
  const uint32_t number = frame_number_of(p, frame);
  for (auto& [key, record] : window_cache().wcb) {
    if (!same_process(key, self) || key.instance != self.instance || key.frame != number || !record.window) continue;
    if (!detach_window(record.window, false, "can't detach window in ip_clr_frm()")) return;
  }
}

void ip_detach(uint32_t family, std::string_view application, std::string_view name, uint16_t instance, bool all,
               bool force) {
  WindowCache& c = window_cache();
  const Instance self{family, std::string(application), std::string(name), instance};
  // The Input processes this one invoked first: their windows lie above.
  for (auto it = c.dis.begin(); it != c.dis.end();) {
    const Instance& caller = it->first.caller;
    if (caller.family != family || caller.application != self.application || caller.name != self.name) {
      ++it;
      continue;
    }
    const Instance called = it->first.called;
    ProcessControl* block = pcb_of_serial(it->second);
    it = c.dis.erase(it);
    ip_detach(called.family, called.application, called.name, called.instance, true, true);
    if (all && block) forget_image_windows(*block);
  }
  for (auto it = c.wcb.begin(); it != c.wcb.end();) {
    const WcbKey& key = it->first;
    WcbRecord& record = it->second;
    const bool mine = same_process(key, self) && (all || key.instance == instance);
    if (!mine) {
      ++it;
      continue;
    }
    if (record.window && (!record.keep || force)) {
      if (!detach_window(record.window, all, "ip_detach() - bad wm_detach")) return;
      if (all) record.window = 0;
    }
    if (all && (record.window == 0 || !wm_window(record.window))) {
      it = c.wcb.erase(it);
      continue;
    }
    ++it;
  }
}

void ip_eof(ProcessControl& p, FrameEntry& frame) {
  if (p.result() != result::kBackwards) return;
  auto found = window_cache().wcb.find(wcb_key(instance_of(p), frame_number_of(p, frame), 0));
  if (found == window_cache().wcb.end() || !found->second.window || !wm_window(found->second.window)) return;
  const bool scrolling = p.tables.has_scroll && &p.tables.frames[p.tables.scroll.frame] == &frame;
  // The rows go first: dropping them deletes the window's regions.
  if (found->second.keep && scrolling) free_all_tags(p);
  if (!detach_window(found->second.window, true, "ip_eof() - wm_detach failed")) return;
  found->second.window = 0;
  frame.window = nullptr;
}

void ip_cleanup_windows(ProcessControl& p) {
  if (!started_family(p) && keeps_windows(p.result())) {
    for (size_t n = p.tables.frames.size(); n-- > 1;) {
      FrameEntry& frame = p.tables.frames[n];
      const uint8_t disposition = frame.record[kFramePlacement];
      if (disposition == 1) continue;
      if (frame.attached_image && frame.attached_image < p.tables.images.size()) {
        ImageEntry& image = p.tables.images[frame.attached_image];
        if (image.window && !wm_detach(image.window, true)) sys_err(kModule, __LINE__, "mp_cleanup() - wm_detach failed");
        image.window = nullptr;
        frame.attached_image = 0;
      }
      if (disposition != 3) continue;
      auto found = window_cache().wcb.find(wcb_key(instance_of(p), static_cast<uint32_t>(n), 0));
      if (found != window_cache().wcb.end() && found->second.window) {
        detach_window(found->second.window, true, "mp_cleanup() - wm_detach failed");
        found->second.window = 0;
      }
      frame.window = nullptr;
    }
    return;
  }
  ip_detach(p.family, p.app(), p.proc_name(), p.instance, true, true);
  forget_image_windows(p);
}

void ip_link_called(const ProcessControl& caller, const ProcessControl& called) {
  window_cache().dis[{instance_of(caller), instance_of(called)}] = called.serial;
}

}  // namespace vorn
