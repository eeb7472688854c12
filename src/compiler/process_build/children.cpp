// The child step (pc_chld): one compiled child ("CL", kCchld) per CHILD
// record of the process, each with the invocation request of the process it
// runs and the entries of its event points 61 and 62; then the standard
// children of Output and Inquiry processes that run the system's heading,
// subtotal and report processes.
#include <cstring>
#include <vector>

#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/record_initialisers.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

size_t cc(std::string_view name) { return kCchld.field(name).offset; }
size_t rq(std::string_view name) { return cchld_request_field(name).offset; }
size_t dc(std::string_view name) { return kChild.field(name).offset; }

uint8_t proc_type(const pc& p) { return p.dproc[kProcess.field("proc_type").offset]; }

// The version a child process runs at: its application's, blanks when the
// application has no record.
bool appl_version(pc& p, const uint8_t* appl, uint8_t* version) {
  std::array<uint8_t, kCap.size> cap{};
  const uint32_t status = p.status;
  const bool found = pc_ap(p, {reinterpret_cast<const char*>(appl), 3}, cap);
  p.status = status;
  std::memcpy(version, found ? cap.data() + kCap.field("version").offset : reinterpret_cast<const uint8_t*>("  "), 2);
  return found;
}

void no_code(ChildRecord& c) {
  for (uint32_t i = 0; i < 2; ++i) put_u32(c.data(), kCchld.field("event_points").at(i).offset, kNoCodeRef);
}

// The child record of a CHILD design record, without its key field.
bool child_from_design(pc& p, const uint8_t* d, uint32_t number, uint32_t frame_id, ChildRecord& c) {
  uint8_t* r = c.data();
  put_u32(r, cc("child_no"), number);
  put_u32(r, cc("frame_id"), frame_id);
  put_u32(r, cc("frame_child_no"), get_u32(d, dc("child_no")));
  r[cc("option")] = d[dc("option")];
  std::memcpy(r + rq("application"), d + dc("child_appl"), 3);
  appl_version(p, d + dc("child_appl"), r + rq("version"));
  r[rq("proc_type")] = d[dc("child_proc_type")];
  std::memcpy(r + rq("name"), d + dc("child_proc"), 30);
  const uint8_t invoc_type = d[dc("invoc_type")];
  if (invoc_type > 2) {
    sys_err("PCCHLD", __LINE__, "pc_chld() - invalid invocation type");
    return false;
  }
  r[rq("invoc_type")] = invoc_type;
  r[rq("return_mode")] = d[dc("return_mode")];
  r[rq("stop_disposition")] = d[dc("byte_84")];
  r[rq("suspend")] = d[dc("flag_86")] == '1';
  r[rq("first_frame_exit")] = d[dc("flag_87")] == '1';
  std::memcpy(r + rq("argument"), d + dc("field_78"), 4);
  r[rq("mode")] = d[dc("byte_113")];
  r[rq("pcf_key")] = 0xFF;
  std::memcpy(r + rq("sort_appl"), d + dc("appl_116"), 3);
  std::memcpy(r + rq("sort_name"), d + dc("proc_119"), 30);
  r[rq("query_option")] = d[dc("flag_150")] == '1';
  r[rq("query_mode")] = d[dc("byte_149")];
  std::memset(r + rq("source_appl"), ' ', 3);
  r[cc("priority")] = d[dc("priority")];
  r[cc("switches_114")] = d[dc("flag_114")] == '1';
  r[cc("switches_114") + 1] = d[dc("flag_115")] == '1';
  no_code(c);
  return true;
}

// The key field a child is passed: it must be a key; the request takes its
// key number, record area and application. False after a compile error.
bool passed_key(pc& p, const uint8_t* d, ChildRecord& c) {
  if (d[dc("key_appl")] == ' ') return true;
  const std::string_view appl(reinterpret_cast<const char*>(d + dc("key_appl")), 3);
  const std::string_view name(reinterpret_cast<const char*>(d + dc("key_field")), 22);
  celem e;
  uint32_t message = 0;
  if (!pc_fld(p, appl, name, 1, e)) message = p.status;
  else if (e.num("key_kind") == 0xFF) message = kMsgBadKeyField;
  if (message) {
    pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::child), {d, kChild.size}, message, name);
    return false;
  }
  c[rq("pcf_key")] = static_cast<uint8_t>(e.num("key_no"));
  std::memcpy(c.data() + rq("source_appl"), appl.data(), 3);
  put_u32(c.data(), rq("source_area"), e.num("area_code"));
  return true;
}

// The image a child belongs to takes the child's priority when it is higher.
void raise_image_priority(pc& p, ImageRecord image, uint8_t priority) {
  if (priority <= image[kCimg.field("priority").offset]) return;
  image[kCimg.field("priority").offset] = priority;
  pc_rewrite_by_id(p.im_file, image.data(), kCimg.size, kCimg.field("image_id").offset, "cimage rewrite failed");
}

void set_frame_children(pc& p, FrameRecord& f, uint32_t first, uint32_t last) {
  put_u16(f.data(), kCfrm.field("first_child").offset, static_cast<uint16_t>(first));
  put_u16(f.data(), kCfrm.field("last_child").offset, static_cast<uint16_t>(last));
  pc_rewrite_by_id(p.fr_file, f.data(), kCfrm.size, kCfrm.field("frame_id").offset, "cfrm rewrite failed");
}

bool write_child(pc& p, const ChildRecord& c, const char* failure) {
  if (write_from(p.cl_file, c.data(), kCchld.size)) return true;
  err_report(p.cl_file->status, failure, "PCCHLD", __LINE__);
  return false;
}

// One design child; false when it was refused or its statements failed.
bool design_child(pc& p, const uint8_t* d, uint32_t& count) {
  std::optional<FrameRecord> frame = pc_find_cfrm(p, d[kFrame.field("frame_class").offset],
                                                  get_u32(d, kFrame.field("frame_no").offset));
  if (!frame) return true;  // a child of a frame that is not there is passed by
  const uint32_t number = ++count;
  const uint8_t image_no = d[dc("image_no")];
  std::optional<ImageRecord> image;
  if (image_no == 0) {
    const uint16_t first = get_u16(frame->data(), kCfrm.field("first_child").offset);
    set_frame_children(p, *frame, first ? first : number, number);
  } else {
    image = pc_find_cimg(p, &*frame, image_no);
  }
  ChildRecord c{};
  if (!child_from_design(p, d, number, get_u32(frame->data(), kCfrm.field("frame_id").offset), c)) return false;
  if (image) put_u32(c.data(), cc("image_id"), get_u32(image->data(), kCimg.field("image_id").offset));
  if (!passed_key(p, d, c)) return false;
  if (image) raise_image_priority(p, *image, d[dc("priority")]);
  OwnerScope scope = owner_scope(p, d[kFrame.field("frame_class").offset], get_u32(d, kFrame.field("frame_no").offset),
                                 image_no, d[dc("option")], get_u32(d, dc("child_no")));
  if (image_no) scope = owner_scope_between(scope, 61, 62);
  uint32_t entries[2];
  const bool ok = pc_cmpl_owner(p, scope, number, 61, 2, entries);
  if (ok)
    for (uint32_t i = 0; i < 2; ++i) put_u32(c.data(), kCchld.field("event_points").at(i).offset, entries[i]);
  write_child(p, c, "child write failed");
  return ok;
}

// The standard children: each runs a system process of "0LA" as an Output
// subprocess, and is the one child of its frame.
class StandardChildren {
 public:
  explicit StandardChildren(pc& p, uint32_t& count) : p_(p), count_(count) {
    uint8_t* r = t_.data();
    std::memcpy(r + rq("application"), "0LA", 3);
    std::memcpy(r + rq("version"), "  ", 2);
    r[rq("proc_type")] = kProcOutput;
    r[rq("invoc_type")] = 0;
    r[rq("return_mode")] = 1;
    r[rq("stop_disposition")] = 3;
    std::memset(r + rq("argument"), ' ', 4);
    r[rq("mode")] = 0xFF;
    r[rq("pcf_key")] = 0xFF;
    std::memset(r + rq("sort_appl"), ' ', 33);
    r[rq("query_option")] = 0;
    r[rq("query_mode")] = 1;
    std::memset(r + rq("source_appl"), ' ', 3);
    no_code(t_);
  }

  bool run() {
    std::array<uint8_t, kCap.size> cap{};
    if (!pc_ap(p_, "0LA", cap)) {
      sys_err("PCCHLD", __LINE__, "pc_chld - can't find runtime application");
      return false;
    }
    if (pc_page_heading_wanted(p_))
      of_frame(kFramePageHeading, "STANDARD PAGE HEADING", "pc_chld - can't find std pgh frame",
               "standard page heading child write failed");
    if (pc_column_heading_wanted(p_))
      of_frame(kFrameColumnHeading, "STANDARD COLUMN HEADING", "pc_chld - can't find std colh frame",
               "standard column heading child write failed");
    heading_frames();
    if (mc_name_changed(p_.em.data())) return report_process();
    return true;
  }

 private:
  static const char* heading_process(uint8_t frame_class, uint8_t heading) {
    switch (frame_class * 10 + heading) {
      case 11: return "STANDARD SUBHEADING";
      case 12: return "STANDARD COLUMN HEADING";
      case 21: return "STANDARD SUBTOTAL";
      case 31: return "STANDARD PAGE HEADING";
      case 32: return "STANDARD COLUMN HEADING";
      default: return nullptr;
    }
  }

  void add(FrameRecord& frame, std::string_view process, const char* failure, bool clear_images = false,
           const uint8_t* appl = nullptr, const uint8_t* version = nullptr) {
    const uint32_t number = ++count_;
    if (clear_images) {
      put_u16(frame.data(), kCfrm.field("first_image").offset, 0);
      put_u16(frame.data(), kCfrm.field("last_image").offset, 0);
    }
    set_frame_children(p_, frame, number, number);
    if (process.empty()) return;  // the number stays used
    ChildRecord c = t_;
    put_u32(c.data(), cc("child_no"), number);
    put_u32(c.data(), cc("frame_id"), get_u32(frame.data(), kCfrm.field("frame_id").offset));
    std::memset(c.data() + rq("name"), ' ', 30);
    std::memcpy(c.data() + rq("name"), process.data(), std::min<size_t>(process.size(), 30));
    if (appl) std::memcpy(c.data() + rq("application"), appl, 3);
    if (version) std::memcpy(c.data() + rq("version"), version, 2);
    write_child(p_, c, failure);
  }

  void of_frame(uint8_t frame_class, std::string_view process, const char* missing, const char* failure) {
    std::optional<FrameRecord> frame = pc_find_cfrm(p_, frame_class, 0);
    if (!frame) {
      sys_err("PCCHLD", __LINE__, "%s", missing);
      return;
    }
    add(*frame, process, failure);
  }

  // Every frame with a heading byte: its heading process by class.
  void heading_frames() {
    std::vector<FrameRecord> frames;
    if (start_at(p_.fr_file, 0, nullptr, 0)) {
      FrameRecord f{};
      uint16_t length = 0;
      while (read_next_into(p_.fr_file, f.data(), kCfrm.size, &length))
        if (f[kCfrm.field("heading").offset]) frames.push_back(f);
    }
    for (FrameRecord& f : frames) {
      const char* process = heading_process(f[kCfrm.field("frame_class").offset], f[kCfrm.field("heading").offset]);
      add(f, process ? process : "", "standard type child write failed", true);
    }
  }

  bool report_process() {
    std::optional<FrameRecord> frame = pc_find_cfrm(p_, kFrameReportProcess, 0);
    if (!frame) {
      sys_err("PCCHLD", __LINE__, "pc_chld - can't find rpt proc frame");
      return false;
    }
    const uint8_t* appl = p_.em.data() + kEmControl.field("report_appl").offset;
    uint8_t version[2];
    if (!appl_version(p_, appl, version)) {
      sys_err("PCCHLD", __LINE__, "pc_chld - can't find rpt proc application");
      return false;
    }
    add(*frame, field_text(p_.em.data(), kEmControl.field("report_name")), "report process child write failed",
        false, appl, version);
    return true;
  }

  pc& p_;
  uint32_t& count_;
  ChildRecord t_{};
};

}  // namespace

// The child count is shared with the process verbs, which take the next
// number as their invocation's sequence number. The frame and image steps
// compile their statements before this step starts the count again, and the
// verbs of the children's own statements count on a count this step sets
// back at its end, so such a verb may carry the number of a compiled
// child. That is harmless: a verb invokes the process its instruction
// names (application, type and name), and nothing at run time looks a
// child up by a verb's number; the child table is indexed by the numbers
// given here, all within the count this step leaves, which later verbs
// only raise.
bool pc_chld(pc& p) {
  em_set_count(p, "child_count", 0);
  const auto& design = p.design[static_cast<size_t>(DesignSlot::child)];
  if (!design || !p.cl_file) return true;
  bool ok = true;
  uint32_t count = 0;
  if (pc_start_dsn(p, DesignSlot::child)) {
    std::array<uint8_t, kChild.size> d{};
    uint16_t length = 0;
    while (read_next_into(design->scoped, d.data(), kChild.size, &length)) ok &= design_child(p, d.data(), count);
  }
  const uint8_t type = proc_type(p);
  if ((type == kProcOutput || type == kProcInquiry) && p.fr_file) ok &= StandardChildren(p, count).run();
  em_set_count(p, "child_count", count);
  return ok;
}

std::optional<ChildRecord> pc_find_cchld(pc& p, const FrameRecord* frame, const ImageRecord* image,
                                         uint32_t child_no, uint8_t option) {
  if (!frame || !p.cl_file) return std::nullopt;
  uint8_t key[8];
  uint8_t key_no = 1;
  uint16_t key_length = 8;
  if (image) {
    key_no = 2;
    put_u32(key, 0, get_u32(image->data(), kCimg.field("image_id").offset));
    key[4] = option;
    key_length = 5;
  } else {
    put_u32(key, 0, get_u32(frame->data(), kCfrm.field("frame_id").offset));
    put_u32(key, 4, child_no);
  }
  ChildRecord c{};
  if (read_by_key(p.cl_file, key_no, key, key_length, c.data(), kCchld.size)) return c;
  if (!fm_absent(p.cl_file->status)) err_report(p.cl_file->status, "bad compiled child read", "PCCHLD", __LINE__);
  return std::nullopt;
}

}  // namespace vorn
