/*
 * Runs the frames of a process as a chain that can be walked forwards and backwards. fp_exec lets
 * run_frame do the images and event points of one frame, then options_and_next invokes the frame's
 * options and calls fp_exec for the next frame. Earlier frames therefore wait on the stack, and
 * stepping back is a return of kBackwards. The end of the chain makes the final write of an Input
 * process. The current frame and image are shared through p.frame, so the right frame must be
 * current before fp_do_option is called.
 */
#include "runtime/process/message_files.h"
#include "runtime/frames/frame_processor.h"

#include <cstring>

#include "compiler/loader/compiled_process.h"
#include "core/error_report.h"
#include "core/event_points.h"
#include "core/event_trace.h"
#include "core/recovery_levels.h"
#include "interpreter/error_display.h"
#include "runtime/frames/child_invocation.h"
#include "runtime/process/file_error.h"
#include "runtime/files/primary_records.h"
#include "runtime/process/process_types.h"

namespace vorn {

namespace {

constexpr uint16_t kStartOfFrame = 21, kEndOfFrame = 25, kSetExtendedValues = 11;
constexpr uint32_t kMsgOptionNotFound = 100830;

// Trace classes and messages of a frame.
constexpr uint16_t kTraceFrame = 0x0402, kTraceSkip = 0x0100, kTraceValue = 0x0009, kTraceFlag = 0x0109,
                   kTraceClose = 0x0200;
constexpr uint32_t kMsgTraceSkippedFrame = 600400, kMsgTraceSkipped = 600500, kMsgTraceFrame = 602400,
                   kMsgTraceOptions = 601400, kMsgTraceOptionFlag = 601500;

// The types not listed here never reach run_image; run_frame takes their status from
// type_step_after alone.
bool has_image_loop(uint8_t type) {
  return type == kProcMenu || type == kProcInput || type == kProcOutput || type == kProcInquiry;
}

void close_trace(const ProcessControl& p, uint32_t depth) { rt_trace_if(kTraceClose, depth, 0, &p, 0); }

bool first_frame_exit(const ProcessControl& p) {
  return p.request[kInvocReq.field("first_frame_exit").offset] != 0;
}

// Step 12: the final write of an Input process that has a primary file.
// True when nothing failed.
bool final_write(ProcessControl& p) {
  if (p.proc_type() != kProcInput) return true;
  if (compiled_of(p.em)->text("primary_file").find_first_not_of(' ') == std::string_view::npos) return true;
  const FrameAreas areas(p);
  auto failed = [&]() {
    if (!p.pcf_access) return true;  // nothing to show: does not count
    // Only a failed file call leaves its reason in the access block; an
    // event point that refused the record has said why itself, and the
    // block still holds the status of an earlier call (0 after a success).
    if (p.result() == pcf_result::kFileFailed) queue_message(p, p.pcf_access->status);
    return false;
  };
  switch (areas.current_mode()) {
    case input_mode::kAdd:
      if (pi_write(p)) {
        // The record now exists, so a later final write of the same record must take the rewrite
        // branch instead of adding it a second time.
        areas.set_current_mode(input_mode::kCurrentChange);
        return true;
      }
      return failed();
    case input_mode::kCurrentChange:
      if (!p.pcf_access) {
        pi_rewrite(p);
        return true;
      }
      // An untouched record counts as written: no rewrite is made and the chain ends normally.
      if (!pcf_changed(p)) return true;
      return pi_rewrite(p) || failed();
    default: return true;
  }
}

// Step 6: the status after the type's step after the frame.
uint32_t type_step_after(ProcessControl& p, FrameEntry& entry, uint32_t status) {
  type_of(p).after_frame(p, entry);
  switch (p.proc_type()) {
    case kProcOutput:
    case kProcInquiry:
      // Past the selection frame the outcome of the images is dropped and the frame counts as
      // done; the selection frame keeps its status, so a step back from it is still seen.
      return FrameView{entry.record.data()}.type() != kFrameTypeSelection ? frame_status::kDone : status;
    case kProcAction:
    case kProcUpdate:
    case kProcJob:
    case kProcStatus: return frame_status::kDone;
    default: return status;
  }
}

// Steps 3 to 8: one run of the frame from its start. `previous` is the
// status it was entered with (22, or what made it run again).
uint32_t run_frame(ProcessControl& p, FrameEntry& entry, uint32_t previous) {
  const FrameView frame{entry.record.data()};
  const FrameAreas areas(p);
  // step_back lowers saved_entry, so a frame that runs again after a step back starts one entry
  // group earlier: 3 becomes 2, and 0 stays 0.
  areas.set_entry_position(entry.saved_entry);
  uint32_t depth = 0;
  if (p.proc_type() != kProcMenu) depth = rt_trace_if(kTraceFrame, 0, kMsgTraceFrame, &p, 0);
  // Image number 0 means the frame has no images. The test also keeps the unsigned countdown
  // finite, since i could never fall below a first image of 0.
  if (frame.first_image())
    for (uint32_t i = frame.last_image(); i >= frame.first_image(); --i)
      if (i < p.tables.images.size()) p.tables.images[i].reset_mask = true;
  ep_ctx ctx;
  mc_exec_ep_t88(&p, kStartOfFrame, &ctx);
  type_of(p).before_frame(p, entry);

  // A query or subroutine starts from 0, which type_step_after leaves alone; as that is not kDone,
  // fp_exec returns it without going on to options or next frames.
  uint32_t status = p.proc_type() == kProcQuery || p.proc_type() == kProcSubroutine ? 0 : previous;
  if (has_image_loop(p.proc_type())) {
    if (!frame.first_image()) {
      status = frame_status::kDone;
    } else {
      do {
        // Keeps the status from before the latest image run, which tells the skipped-image case
        // below in which direction the frame was being crossed.
        previous = status;
        p.frame.image = 0;
        status = type_of(p).run_image(p, frame.r);
        p.frame.image = 0;
      } while (status == frame_status::kAgain);
    }
    p.set_result(status);
  }
  status = type_step_after(p, entry, status);
  mc_exec_ep_t88(&p, kEndOfFrame, &ctx);
  if (depth) close_trace(p, depth);
  // A skipped image must not stop the movement: a frame entered backwards is left backwards, any
  // other goes on as done. The result is stored again because the earlier set_result recorded the
  // untranslated status.
  if (status == frame_status::kImageSkipped) {
    status = previous == frame_status::kBackwards ? frame_status::kBackwards : frame_status::kDone;
    p.set_result(status);
  }
  return status;
}

// Step 11.4: the frame is left backwards.
void step_back(ProcessControl& p, FrameEntry& entry) {
  if (entry.saved_entry) --entry.saved_entry;
  if (!FrameView{entry.record.data()}.input_frame()) type_of(p).frame_left_back(p, entry);
}

// What fp_exec needs to choose between leaving the frame and running it again. It tests for
// kBackwards first, so rerun matters only for the other statuses.
struct AfterFrame {
  uint32_t status;
  bool rerun;
};

// Step 11: the options and the next frames of frame n.
AfterFrame options_and_next(ProcessControl& p, uint32_t n, bool rerun) {
  // A rerun flag passed in survives a step back and the return from the next frame; a successful
  // final write clears it.
  FrameEntry& entry = p.tables.frames[n];
  const FrameView frame{entry.record.data()};
  for (;;) {
    if (frame.first_option()) {
      uint32_t status = fp_do_option(p);
      if (status == frame_status::kNotWritten && !frame.input_frame()) status = frame_status::kBackwards;
      if (status == frame_status::kBackwards) {
        step_back(p, entry);
        return {status, rerun};
      }
      // An option that ended neither done nor backwards sends the user through this frame again,
      // and the next frame is not entered.
      if (status != frame_status::kDone) return {status, true};
    }
    if (frame.next()) {
      const uint32_t status = fp_exec(p, frame.next());
      // The nested call made later frames current, and fp_do_option works on p.frame.frame, so
      // frame n has to be set again before its options can run backwards.
      fp_set_frame(p, n);
      if (status != frame_status::kBackwards || !frame.first_option()) return {status, rerun};
      continue;
    }
    if (final_write(p)) return {frame_status::kDone, false};
    return {frame_status::kDone, true};
  }
}

// Never returns null: level_jump does not come back, so callers use the entry unchecked.
FrameEntry* frame_or_stop(ProcessControl& p, uint32_t n) {
  FrameEntry* entry = fp_set_frame(p, n);
  if (entry) return entry;
  sys_err("FP.C", __LINE__, "fp_exec() - the process has no frame %u", n);
  level_jump(4);
}

}  // namespace

uint32_t fp_exec(ProcessControl& p, uint32_t n) {
  FrameEntry* entry = frame_or_stop(p, n);
  bool rerun = false;
  // Frames passed over in a database whose control byte is 2.
  while (FrameView{entry->record.data()}.skip() && FrameAreas(p).control_byte() == 2) {
    // A frame passed over still has its options invoked. The loop moves on without recursion, so a
    // later step back does not stop at such a frame but goes straight to the caller of fp_exec.
    const FrameView frame{entry->record.data()};
    rt_trace_if(kTraceFrame, 0, kMsgTraceSkippedFrame, &p, 0);
    rt_trace_if(kTraceSkip, 0, kMsgTraceSkipped, &p, 0);
    if (frame.first_option()) {
      const uint32_t status = fp_do_option(p);
      if (status != frame_status::kDone) return status;
    }
    if (!frame.next()) return final_write(p) ? frame_status::kDone : frame_status::kBackwards;
    n = frame.next();
    entry = frame_or_stop(p, n);
    rerun = false;
  }
  uint32_t previous = frame_status::kDone;
  for (;;) {
    uint32_t status = run_frame(p, *entry, previous);
    if (status != frame_status::kDone) return status;
    const FrameView frame{entry->record.data()};
    const uint8_t mode = FrameAreas(p).current_mode();
    // In any other mode an input frame ends here, before its options, its next frame and the final
    // write.
    if (frame.input_frame() && mode != input_mode::kAdd && mode != input_mode::kCurrentChange &&
        mode != input_mode::kInquire)
      return frame_status::kDone;
    const AfterFrame after = options_and_next(p, n, rerun);
    status = after.status;
    rerun = after.rerun;
    if (status == frame_status::kBackwards) {
      // An input frame takes the step back itself and runs again. Other frames pass it to the
      // caller, except frame 1, which also runs again unless the request's first_frame_exit byte
      // is set.
      if (!frame.input_frame() && !(n == 1 && !first_frame_exit(p))) return status;
    } else if (!rerun) {
      return status;
    }
    previous = status;
  }
}

uint32_t fp_do_option(ProcessControl& p) {
  const CompiledProcess& em = *compiled_of(p.em);
  const uint32_t n = p.frame.frame;
  const uint32_t frame_count = em.count("frame_count");
  if ((p.proc_type() == kProcOutput || p.proc_type() == kProcInquiry) && n > frame_count) {
    // A pseudo frame: it stands for a child of the process.
    const uint32_t slot = em.count("child_count") - frame_count + n;
    if (slot < p.tables.children.size() && p.tables.children[slot].record.size() >= kCchld.size)
      invoc_chld(p, p.tables.children[slot].record.data());
    else
      sys_err("FP.C", __LINE__, "fp_do_option() - no child %u for frame %u", slot, n);
    return frame_status::kDone;
  }
  const FrameView frame{p.tables.frames.at(n).record.data()};
  const uint32_t depth = rt_trace_if(kTraceFrame, 0, kMsgTraceOptions, &p, 0);
  ep_ctx ctx;
  mc_exec_ep_t56(&p, kSetExtendedValues, &ctx);
  const FrameAreas areas(p);
  const std::string_view start = areas.option_marker();
  // The start lies one step outside the range because the loop moves before it invokes. With
  // options 4 to 6, forwards starts at 3 and visits 4, 5, 6; backwards starts at 7 and visits 6,
  // 5, 4. The frame must have a first option, which both callers check.
  uint32_t index = start == kMarkerForwards || start == kMarkerNone ? frame.first_option() - 1u
                   : start == kMarkerBackwards                       ? frame.last_option() + 1u
                                                                     : 0u;
  auto child_numbered = [&](uint32_t number) -> uint8_t* {
    if (number == 0 || number >= p.tables.children.size()) return nullptr;
    std::vector<uint8_t>& r = p.tables.children[number].record;
    return r.size() >= kCchld.size ? r.data() : nullptr;
  };
  while (areas.option_flag() != '0') {
    // Marker and flag are read anew on each pass, so a child that changes them can turn the
    // direction, name another option or end the loop. The index is kept: a turn backwards after
    // option 5 goes to 4.
    const std::string_view marker = areas.option_marker();
    if (marker == kMarkerForwards || marker == kMarkerNone) {
      if (index >= frame.last_option()) {
        close_trace(p, depth);
        return frame_status::kDone;
      }
      ++index;
    } else if (marker == kMarkerBackwards) {
      if (index <= frame.first_option()) {
        close_trace(p, depth);
        return frame_status::kBackwards;
      }
      --index;
    } else {
      rt_trace_if(kTraceValue, 0, 0, &p, areas.screen + frame_area::kOptionMarker);
      const uint8_t* found = option_by_code(p, n, marker);
      // fp_opt_fail leaves by level_jump, so found is not null below; the same holds for child.
      if (!found) fp_opt_fail(p, kMsgOptionNotFound);
      index = get_u32(found, cchld_at::kNumber);
    }
    uint8_t* child = child_numbered(index);
    if (!child) fp_opt_fail(p, kMsgOptionNotFound);
    if (!invoc_chld(p, child)) {
      close_trace(p, depth);
      return p.result();
    }
  }
  if (areas.screen) rt_trace_if(kTraceFlag, 0, kMsgTraceOptionFlag, &p, areas.screen + frame_area::kOptionFlag);
  // Without this reset the '0' that ended the loop would end the next call before it invoked an
  // option.
  areas.set_option_flag('1');
  close_trace(p, depth);
  return areas.option_marker() == kMarkerBackwards ? frame_status::kBackwards : frame_status::kDone;
}

// Only children tied to the frame itself (image 0) are candidates, and the first match wins.
// Exactly four characters are compared, so code must hold at least four. The result points into
// p.tables.children.
const uint8_t* option_by_code(const ProcessControl& p, uint32_t frame, std::string_view code) {
  constexpr size_t kArgument = cchld_at::kRequest + kInvocReq.field("argument").offset;
  for (const ChildEntry& c : p.tables.children) {
    const uint8_t* r = c.record.data();
    if (c.record.size() < kCchld.size || get_u32(r, cchld_at::kFrame) != frame || get_u32(r, cchld_at::kImage) != 0)
      continue;
    if (std::memcmp(r + kArgument, code.data(), 4) == 0) return r;
  }
  return nullptr;
}

void fp_opt_fail(ProcessControl& p, uint32_t message) {
  const ErrDspl record = process_err_dspl(p, message);
  rt_err_dspl(p.parent, record.data());
  p.set_result(4);
  level_jump(4);
}

// Unlike type_step_after, this counts the selection frame of an Output process as output too; cfrm
// is read only for an Inquiry process.
bool fp_is_output(const ProcessControl& p, const uint8_t* cfrm) {
  return p.proc_type() == kProcOutput ||
         (p.proc_type() == kProcInquiry && FrameView{cfrm}.type() != kFrameTypeSelection);
}

}  // namespace vorn
