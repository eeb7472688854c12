// Facts about the process that invoked the caller, and the process stack.
#include <array>
#include <cstring>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "files/front/record_access.h"
#include "runtime/process/process_control.h"
#include "runtime/process/call_arguments.h"
#include "runtime/services/process_stack.h"
#include "runtime/services/runtime_services.h"

namespace vorn {

using namespace services;

namespace {

// Null both when the caller is not a process and when it has no parent; the getters below turn
// either into 0.
ProcessControl* parent_of(pcb* caller) {
  ProcessControl* p = as_process(caller);
  return p ? p->parent : nullptr;
}

// Copies `size` bytes of the parent's request from offset into the first
// argument, which must hold them.
uint32_t copy_request(pcb* caller, std::span<const CallArg> args, size_t offset, size_t size) {
  // The length is checked before the copy, so a field that is too short is left untouched instead
  // of being partly filled.
  ProcessControl* parent = parent_of(caller);
  if (!parent || !has_arg(args, 0, static_cast<uint32_t>(size))) return 0;
  std::memcpy(args[0].address, parent->request + offset, size);
  return 1;
}

// Index 0 means no frame is current. An index past the table or an empty record also gives null,
// so callers need only one test. The pointer leads into the process's own table and is not a copy.
const uint8_t* current_frame(const ProcessControl& p) {
  const auto& frames = p.tables.frames;
  return p.frame.frame && p.frame.frame < frames.size() && !frames[p.frame.frame].record.empty()
             ? frames[p.frame.frame].record.data()
             : nullptr;
}

// Follows the same rules as current_frame, applied to the image table: index 0, an index out of
// range and an empty record all give null.
const uint8_t* current_image(const ProcessControl& p) {
  const auto& images = p.tables.images;
  return p.frame.image && p.frame.image < images.size() && !images[p.frame.image].record.empty()
             ? images[p.frame.image].record.data()
             : nullptr;
}

constexpr size_t kFrameClass = kCfrm.field("frame_class").offset;
constexpr size_t kFrameNumber = kCfrm.field("frame_no").offset;
constexpr size_t kImageNumber = kCimg.field("image_no").offset;
constexpr size_t kChildInFrame = kCchld.field("frame_child_no").offset;
constexpr size_t kChildOption = kCchld.field("option").offset;

}  // namespace

// Copies from the very start of the request, while RT_GET_PROC_NAM copies the same number of bytes
// from the name onwards. The argument must hold all 30 bytes.
uint32_t RT_GET_AP(pcb* caller, std::span<const CallArg> args) { return copy_request(caller, args, 0, 30); }
uint32_t RT_GET_VER(pcb* caller, std::span<const CallArg> args) {
  return copy_request(caller, args, req::kVersion, 2);
}
uint32_t RT_GET_PROC_NAM(pcb* caller, std::span<const CallArg> args) {
  return copy_request(caller, args, req::kName, 30);
}
uint32_t RT_GET_PROC_TYPE(pcb* caller, std::span<const CallArg> args) {
  return copy_request(caller, args, req::kType, 1);
}

uint32_t RT_GET_FRM_CLASS(pcb* caller, std::span<const CallArg> args) {
  ProcessControl* parent = parent_of(caller);
  const uint8_t* frame = parent ? current_frame(*parent) : nullptr;
  if (!frame || !has_arg(args, 0, 1)) return 0;
  args[0].address[0] = frame[kFrameClass];
  return 1;
}

uint32_t RT_GET_FRM_SNO(pcb* caller, std::span<const CallArg> args) {
  ProcessControl* parent = parent_of(caller);
  const uint8_t* frame = parent ? current_frame(*parent) : nullptr;
  if (!frame) return 0;
  // The argument count has not been checked by this point, so an empty CallArg stands in for a
  // missing argument and the result of put_arg_exact decides the answer.
  return put_arg_exact(args.empty() ? CallArg{} : args[0], get_u32(frame, kFrameNumber), 4) ? 1 : 0;
}

uint32_t RT_GET_ALT_IMG_NO(pcb* caller, std::span<const CallArg> args) {
  ProcessControl* parent = parent_of(caller);
  const uint8_t* image = parent ? current_image(*parent) : nullptr;
  if (!image || !has_arg(args, 0, 1)) return 0;
  args[0].address[0] = image[kImageNumber];
  return 1;
}

std::array<uint8_t, kStackRecordSize> stack_record(const ProcessControl& p, uint32_t sequence) {
  // Starting from zeros is what makes "none" read as 0: the steps below store a frame, image or
  // child field only when there is one.
  std::array<uint8_t, kStackRecordSize> r{};
  put_u32(r.data(), stack_at::kSequence, sequence);
  put_u32(r.data(), stack_at::kFamily, p.family);
  const uint8_t* frame = current_frame(p);
  const uint8_t* image = current_image(p);
  const uint8_t* child = p.frame.child;
  // The option is a single byte widened to 32 bits, so option "A" is stored as 65. Without a
  // current image the four-byte number within the frame is stored instead.
  if (child) put_u32(r.data(), stack_at::kChild, image ? child[kChildOption] : get_u32(child, kChildInFrame));
  if (frame) {
    put_u32(r.data(), stack_at::kFrame, get_u32(frame, kFrameNumber));
    r[stack_at::kFrameClass] = frame[kFrameClass];
  }
  if (image && child) r[stack_at::kImage] = image[kImageNumber];
  r[stack_at::kInvocType] = p.invoc_type();
  r[stack_at::kProcType] = p.proc_type();
  std::memcpy(r.data() + stack_at::kApplication, p.request + req::kApplication, 3);
  std::memcpy(r.data() + stack_at::kVersion, p.request + req::kVersion, 2);
  // The name ends the record exactly: 25 + 30 = 55, kStackRecordSize. A longer copy would run past
  // the array.
  std::memcpy(r.data() + stack_at::kName, p.request + req::kName, 30);
  return r;
}

uint32_t RT_POPULATE_STACK(pcb* caller, std::span<const CallArg> args) {
  arb* file = args.empty() ? nullptr : arg_file(args[0]);
  ProcessControl* me = as_process(caller);
  if (!file || !me) return 1;
  uint32_t sequence = 1;
  // The walk starts at the parent, so the caller itself gets no record. It stops, rather than
  // skips, at the first ancestor whose family is 0 or above the caller's: for a caller of family 5
  // with ancestors of families 5, 3, 7 and 2, two records are written and the last ancestor is
  // never looked at.
  for (ProcessControl* p = me->parent; p && p->family != 0 && p->family <= me->family; p = p->parent) {
    // The sequence advances before the write is tried, so a record that fails leaves a gap: if the
    // second write fails, the file holds 1, 3 and so on.
    const auto r = stack_record(*p, sequence++);
    // A record that cannot be written is left out; the stack goes on.
    (void)write_from(file, r.data(), static_cast<uint16_t>(r.size()));
  }
  return 1;
}

}  // namespace vorn
