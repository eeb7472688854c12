#include "runtime/frames/key_acceptance.h"

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "core/option_codes.h"
#include "interpreter/file_control_area.h"
#include "interpreter/file_statements.h"
#include "runtime/process/message_files.h"
#include "runtime/process/system_areas.h"
#include "session/messages.h"

namespace vorn {

namespace {

constexpr size_t kEntryLock = 124;     // request: the entry-lock byte
constexpr uint8_t kQueryFrame = 14;    // frame type of a selection frame
constexpr uint8_t kKeyed = 3;          // the organisation of a keyed file, the only one a delete finds

struct Modes {
  uint8_t selected = 0, entry = 0, current = 0;
};

Modes modes_of(const ProcessControl& p) {
  const uint8_t* area = system_area(p, sysarea::kProcess, sysarea::kCurrentMode + 1);
  return area ? Modes{area[sysarea::kSelectedMode], area[sysarea::kEntryPosition], area[sysarea::kCurrentMode]}
              : Modes{};
}

bool has_code(uint32_t reference) { return code_ref_record(reference) != kNoCode; }

const uint8_t* frame_record(const ProcessControl& p) {
  const uint32_t f = p.frame.frame;
  return f < p.tables.frames.size() && !p.tables.frames[f].record.empty() ? p.tables.frames[f].record.data() : nullptr;
}

// The primary file's compiled record; false without a primary file.
bool primary_file(const ProcessControl& p, CfiRecord& cfi) {
  uint8_t* slot = p.pcf_slot ? p.area(p.pcf_slot) : nullptr;
  return slot && pi_get_cfi(&p, FileControl(slot).file_number(), cfi);
}

bool entry_locked(const ProcessControl& p) { return p.request[kEntryLock] != 0; }

void refuse(ProcessControl& p) { queue_message(p, kMsgOptionRefused); }

// The four mode keys: the mode must be allowed and the primary file real.
bool mode_key_ok(ProcessControl& p, uint16_t code) {
  CfiRecord cfi{};
  if (!primary_file(p, cfi)) {
    if (code == kOptInquireMode) refuse(p);
    return false;
  }
  const uint8_t* em = p.em ? p.em->control : nullptr;
  const size_t allowed_at = kEmControl.field("switches_106").offset;
  bool ok = cfi[cfi_fdb_field("kind").offset] != 0 && !entry_locked(p);
  switch (code) {
    case kOptAddMode: ok = ok && em && em[allowed_at] != 0; break;
    // A delete needs a keyed file, as the Input process's own mode rules
    // say. The access byte is no test: a process allowed to delete opens
    // its file with the delete bit (8) in it, so it is never 3.
    case kOptDeleteMode:
      ok = ok && em && em[allowed_at + 1] != 0 && cfi[cfi_fdb_field("org").offset] == kKeyed;
      break;
    case kOptChangeMode: ok = ok && em && em[allowed_at + 2] != 0; break;
    default: break;  // INQUIRE MODE
  }
  if (!ok) refuse(p);
  return ok;
}

// A hot key: the image's or frame's code may act on it, else one of the
// image's children.
bool character_ok(const ProcessControl& p, const uint8_t* cimg, uint8_t character) {
  const size_t image_eps = kCimg.field("event_points").offset;
  for (uint16_t ep : {43, 44, 41})
    if (has_code(get_u32(cimg, image_eps + 4u * (ep - 41)))) return true;
  const uint8_t* frame = frame_record(p);
  if (frame && has_code(get_u32(frame, kCfrm.field("event_points").offset + 4u * (24 - 21)))) return true;
  const uint32_t image = get_u32(cimg, kCimg.field("image_id").offset);
  const Modes m = modes_of(p);
  for (const ChildEntry& child : p.tables.children) {
    const std::vector<uint8_t>& r = child.record;
    if (r.empty() || get_u32(r.data(), kCchld.field("image_id").offset) != image ||
        r[kCchld.field("option").offset] != character)
      continue;
    const uint8_t group = r[kCchld.field("priority").offset];
    return group <= m.entry || (m.entry == 0 && m.current != input_mode::kSelect);
  }
  return false;
}

}  // namespace

bool fp_key_ok(ProcessControl& p, const uint8_t* cimg) {
  const uint8_t* screen = system_area(p, sysarea::kScreen, sysarea::kScreenOption + 2);
  const uint16_t code = screen ? get_u16(screen, sysarea::kScreenOption) : sysarea::kNoOption;
  if (code == sysarea::kNoOption) return false;
  switch (code) {
    case kOptScan: case kOptPrevImage: case kOptDirectProc1: case kOptDirectProc2: case kOptEnd:
    case kOptHelpOnItem: case kOptPrintScreen: case kOptCancel: case kOptShowMessages: case kOptHelpOnOption:
    case kOptEnter:
      return true;
    default: break;
  }
  if (code >= 256 && p.proc_type() == kProcMenu) return false;
  const Modes m = modes_of(p);
  const bool has_pcf = p.pcf_slot != 0;
  switch (code) {
    case kOptSelectKey: return has_pcf && m.current == input_mode::kSelect;
    case kOptNextRecord: {
      const uint8_t* frame = frame_record(p);
      const bool query_frame = frame && frame[kCfrm.field("frame_class").offset] == kQueryFrame;
      return has_pcf && !entry_locked(p) &&
             (query_frame || (m.current != input_mode::kAdd && m.current != input_mode::kSelect));
    }
    case kOptAddMode: case kOptDeleteMode: case kOptChangeMode: case kOptInquireMode:
      return mode_key_ok(p, code);
    case kOptSetAttribs: return true;
    case kOptAckDelete: return m.current == input_mode::kDelete;
    default: break;
  }
  if (is_scroll_option(code)) return p.tables.has_scroll;
  if (code < 256 && cimg) return character_ok(p, cimg, static_cast<uint8_t>(code));
  return false;
}

}  // namespace vorn
