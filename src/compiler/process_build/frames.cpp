// The frame step (pc_frm): one compiled frame ("FR", kCfrm) per FRAME
// record of the process, the standard heading and report-process frames of
// Output and Inquiry processes, and the chains of frames that the frame
// processor follows from one frame to the next.
#include <algorithm>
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
#include "core/process_blocks.h"
#include "core/process_request.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

// Turns the process's FRAME records into compiled frames in p.fr_file, adds the standard frames,
// and links the frames into chains. For each record pc_frm copies the design values, checks them,
// stores the text, compiles event points 21 to 25 and writes the result; a frame that fails a
// check is still written, and the step then answers false. One counter supplies the ids of
// designed and standard frames alike. Chaining comes last because it reads the written frames back
// and rewrites those whose successor changes. The lookups at the end serve the later steps, which
// find frames by class and number or by id.
constexpr uint16_t kFrameIdAt = kCfrm.field("frame_id").offset;
constexpr size_t kFrameTextLength = 800;

size_t cf(std::string_view name) { return kCfrm.field(name).offset; }
size_t df(std::string_view name) { return kFrame.field(name).offset; }

uint8_t proc_type(const pc& p) { return p.dproc[kProcess.field("proc_type").offset]; }

// Class 12 and everything above 14 are unknown, and check_frame refuses them.
bool frame_class_known(uint8_t c) { return c <= 11 || c == 13 || c == 14; }

// The flag at 13: FRAME byte 67, except in the process types that never use
// it (Action, Update, Job, Status; Output but for class 14).
uint8_t frame_flag(uint8_t type, uint8_t frame_class, uint8_t byte67) {
  // A 0 here also keeps pc_frm from setting flag_seen, so in these process types a placement byte
  // cannot raise kMsgPlacementAfterFlag.
  if (type == kProcAction || type == kProcUpdate || type == kProcJob || type == kProcStatus) return 0;
  if (type == kProcOutput && frame_class != 14) return 0;
  return byte67 == '1';
}

void no_code(FrameRecord& f) {
  // A zeroed record would hold 0 here, which is not the value that marks an event point without
  // code.
  for (uint32_t i = 0; i < 5; ++i) put_u32(f.data(), kCfrm.field("event_points").at(i).offset, kNoCodeRef);
}

// The design record's values as the compiled frame keeps them.
FrameRecord frame_from_design(const pc& p, const uint8_t* d, uint32_t id) {
  // Fields not set below stay 0, and later code relies on it: the image step reads first_image 0
  // as no image yet, and chain_frames takes next_frame 0 as the end of a chain.
  FrameRecord f{};
  uint8_t* r = f.data();
  const uint8_t frame_class = d[df("frame_class")];
  r[cf("frame_class")] = frame_class;
  put_u32(r, cf("frame_no"), get_u32(d, df("frame_no")));
  put_u32(r, kFrameIdAt, id);
  r[cf("frame_kind")] = d[df("frame_kind")];
  r[cf("frame_flag")] = frame_flag(proc_type(p), frame_class, d[df("flag_67")]);
  static constexpr std::pair<std::string_view, std::string_view> kSize[] = {
      {"row", "row"}, {"column", "col"}, {"rows", "rows"}, {"columns", "cols"}};
  for (const auto& [to, from] : kSize) put_u32(r, cf(to), get_u32(d, df(from)));
  r[cf("placement")] = d[df("placement")];
  // Design switches are the character '1' or something else; the compiled frame holds them as 1 or
  // 0.
  auto is_one = [&](size_t design_byte) { return static_cast<uint8_t>(d[design_byte] == '1'); };
  for (uint32_t i = 0; i < 3; ++i) r[cf("switches_85") + i] = is_one(85 + i);
  r[cf("frame_byte_88")] = d[88];
  r[cf("switch_89")] = is_one(89);
  for (uint32_t i = 0; i < 5; ++i) r[cf("switches_90") + i] = is_one(90 + i);
  r[cf("frame_bytes_95")] = d[95];
  r[cf("frame_bytes_95") + 1] = d[96];
  r[cf("switches_97")] = is_one(97);
  r[cf("switches_97") + 1] = is_one(98);
  r[cf("heading")] = d[99];
  r[cf("frame_byte_100")] = d[100];
  r[cf("switches_101")] = is_one(101);
  r[cf("switches_101") + 1] = is_one(102);
  // A frame without a field names no application either, and has no
  // occurrence.
  const bool no_name = field_text(d, kFrame.field("field_name")).find_first_not_of(' ') == std::string_view::npos;
  std::memcpy(r + cf("field_appl"), no_name ? "   " : reinterpret_cast<const char*>(d + df("field_appl")), 3);
  std::memcpy(r + cf("field_name"), d + df("field_name"), 22);
  const bool no_appl = field_text(r, kCfrm.field("field_appl")).find_first_not_of(' ') == std::string_view::npos;
  const uint16_t occurs = get_u16(d, df("occurs"));
  // Without a name the application was blanked just above, so both tests hold and 0 is stored.
  // With a name, a design occurrence of 0 becomes 1 and 3 stays 3.
  put_u16(r, cf("field_occurrence"), no_name && no_appl ? 0 : std::max<uint16_t>(occurs, 1));
  put_u32(r, cf("frame_word_132"), get_u32(d, df("word_132")));
  // These values stand unless pc_frm replaces them after a successful compile, so a frame whose
  // statements fail is written without code positions.
  no_code(f);
  return f;
}

// The frame's text (classes 8 and 9) as a constant; NUL bytes show as
// blanks, trailing blanks are not kept.
void frame_text(pc& p, const uint8_t* d, FrameRecord& f) {
  const uint8_t frame_class = d[df("frame_class")];
  if (frame_class != 8 && frame_class != 9) return;
  std::vector<uint8_t> text(d + df("text"), d + df("text") + kFrameTextLength);
  // Must come before the trimming, which stops at the first byte that is not a blank: "AB"
  // followed by 798 NULs ends up with length 2 instead of 800.
  std::replace(text.begin(), text.end(), uint8_t{0}, uint8_t{' '});
  size_t length = text.size();
  while (length && text[length - 1] == ' ') --length;
  f[cf("switch_131")] = d[df("text_flag")] == '1';
  // Wholly blank text stores no constant and leaves text_constant and text_length at 0, but
  // switch_131 is already set from the design.
  if (!length) return;
  const uint32_t constant = pc_put_cnst(p, {text.data(), length});
  if (!constant) err_report(kFmNotFound, "bad cnst write", "PCFRM", __LINE__);
  put_u32(f.data(), cf("text_constant"), constant);
  put_u16(f.data(), cf("text_length"), static_cast<uint16_t>(length));
}

// The checks of a design frame; each failure is a compile error of kind 2.
bool check_frame(pc& p, const uint8_t* d, bool flag_seen) {
  // The checks do not stop at the first failure, so one record can add several compile errors.
  bool ok = true;
  auto error = [&](uint32_t message) {
    pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::frame), {d, kFrame.size}, message);
    ok = false;
  };
  const uint8_t kind = d[df("frame_kind")];
  if (kind == 0 || kind > 3) error(kMsgFrameKind);
  if (!frame_class_known(d[df("frame_class")])) error(kMsgFrameClass);
  if (d[df("placement")] > 4) error(kMsgFramePlacement);
  if (d[99] > 2) error(kMsgFrameHeading);
  if (d[df("placement")] != 0 && flag_seen) error(kMsgPlacementAfterFlag);
  return ok;
}

bool write_frame(pc& p, const FrameRecord& f, const char* failure) {
  if (write_from(p.fr_file, f.data(), kCfrm.size)) return true;
  err_report(p.fr_file->status, failure, "PCFRM", __LINE__);
  return false;
}

// The frames that Output and Inquiry processes get without designing them.
void standard_frames(pc& p, uint32_t& count) {
  // The template is a frame of kind 1 at row 1, column 1, one row by one column, with no field.
  // Its frame number stays 0, so pc_find_cfrm finds a standard frame by its class and number 0.
  FrameRecord t{};
  t[cf("frame_kind")] = 1;
  for (std::string_view w : {"row", "column", "rows", "columns"}) put_u32(t.data(), cf(w), 1);
  t[cf("frame_byte_100")] = 0xFF;
  std::memset(t.data() + cf("field_appl"), ' ', 3 + 22);
  no_code(t);
  auto add = [&](uint8_t frame_class, const char* failure) {
    FrameRecord f = t;
    f[cf("frame_class")] = frame_class;
    // count is the caller's counter, so these ids continue after the designed frames: with 4 of
    // those, the first one added here gets 5.
    put_u32(f.data(), kFrameIdAt, ++count);
    write_frame(p, f, failure);
  };
  if (pc_page_heading_wanted(p)) add(kFramePageHeading, "cfrm write standard page heading failed");
  if (pc_column_heading_wanted(p)) add(kFrameColumnHeading, "cfrm write standard column heading failed");
  if (mc_name_changed(p.em.data())) add(kFrameReportProcess, "cfrm write report process failed");
}

// Each frame's next-frame field names the frame read after it: in frame-id
// order, or (in the processes that group frames by their field) the next
// frame of the same class, field and occurrence.
void chain_frames(pc& p) {
  const uint8_t type = proc_type(p);
  const bool by_field = type == kProcOutput || type == kProcAction || type == kProcUpdate || type == kProcJob ||
                        type == kProcInquiry || type == kProcStatus;
  std::vector<FrameRecord> frames;
  // Only neighbours are compared below, so the by-field chains depend on key 2 bringing the frames
  // of a group together.
  if (start_at(p.fr_file, by_field ? 2 : 0, nullptr, 0)) {
    FrameRecord f{};
    uint16_t length = 0;
    while (read_next_into(p.fr_file, f.data(), kCfrm.size, &length)) frames.push_back(f);
  }
  // Running out of records ends the loop with kFmNotFound; a different status means the read
  // itself failed.
  if (p.fr_file->status != kFmNotFound) err_report(p.fr_file->status, "bad compiled frame read", "PCFRM", __LINE__);
  // Class, field application, name and occurrence: bytes 0 and 73-99.
  auto same_group = [&](const FrameRecord& a, const FrameRecord& b) {
    // The 27 bytes are 3 of application, 22 of name and 2 of occurrence, which lie next to each
    // other in the record.
    return a[0] == b[0] && std::memcmp(a.data() + cf("field_appl"), b.data() + cf("field_appl"), 27) == 0;
  };
  for (size_t i = 0; i < frames.size(); ++i) {
    uint32_t next = 0;
    // If key 2 delivers ids 1, 3, 2 with 1 and 3 in one group, frame 1 names 3, while 3 and 2 get
    // 0. Without grouping each frame names the one after it, and the last gets 0.
    if (i + 1 < frames.size() && (!by_field || same_group(frames[i], frames[i + 1])))
      next = get_u32(frames[i + 1].data(), kFrameIdAt);
    if (get_u32(frames[i].data(), cf("next_frame")) == next) continue;
    put_u32(frames[i].data(), cf("next_frame"), next);
    pc_rewrite_by_id(p.fr_file, frames[i].data(), kCfrm.size, kFrameIdAt, "cfrm rewrite failed");
  }
}

}  // namespace

bool pc_page_heading_wanted(const pc& p) {
  const FieldLayout pages = kEmControl.field("page_headings");
  // Wanting column headings implies the page heading too, so standard_frames does not add a
  // column-heading frame without a page-heading one.
  return p.em[pages.at(0).offset] || p.em[pages.at(1).offset] || pc_column_heading_wanted(p);
}

bool pc_column_heading_wanted(const pc& p) {
  // In column_headings only a blank means no; a byte of 0 counts as a request.
  return p.em[kEmControl.field("page_headings").at(1).offset] ||
         p.em[kEmControl.field("column_headings").offset] != ' ';
}

bool pc_frm(pc& p) {
  const auto& design = p.design[static_cast<size_t>(DesignSlot::frame)];
  // Leaves before the standard frames and the frame count, so neither is touched when there is no
  // design file or no work file.
  if (!design || !p.fr_file) return true;
  bool ok = true;
  uint32_t count = 0;
  bool flag_seen = false;
  if (pc_start_dsn(p, DesignSlot::frame)) {
    std::array<uint8_t, kFrame.size> d{};
    uint16_t length = 0;
    while (read_next_into(design->scoped, d.data(), kFrame.size, &length)) {
      // The id is used up before the checks run, so a faulty frame does not shift the numbering.
      FrameRecord f = frame_from_design(p, d.data(), ++count);
      ok &= check_frame(p, d.data(), flag_seen);
      // Set after check_frame, so the placement rule looks at earlier frames only; a frame's own
      // flag does not count against its own placement byte.
      if (f[cf("frame_flag")]) flag_seen = true;
      frame_text(p, d.data(), f);
      uint32_t entries[5];
      bool alternate = false;
      const OwnerScope scope = owner_scope(p, d[df("frame_class")], get_u32(d.data(), df("frame_no")), 0, 0, 0);
      // entries[0] belongs to event point 21 and entries[4] to 25. The owner number is the frame's
      // id, while the scope finds the statements by its class and number.
      if (pc_cmpl_owner(p, scope, count, 21, 5, entries, &alternate)) {
        for (uint32_t i = 0; i < 5; ++i) put_u32(f.data(), kCfrm.field("event_points").at(i).offset, entries[i]);
        // Only kind 1 is raised to 2; other kinds keep their design value even when the code names
        // an alternate image.
        if (alternate && f[cf("frame_kind")] == 1) f[cf("frame_kind")] = 2;
      } else {
        ok = false;
      }
      write_frame(p, f, "cfrm write failed");
    }
  }
  const uint8_t type = proc_type(p);
  if (type == kProcOutput || type == kProcInquiry) standard_frames(p, count);
  em_set_count(p, "frame_count", count);
  // Has to follow standard_frames, or the added frames would be left out of the chains.
  if (count) chain_frames(p);
  return ok;
}

// Gives back a copy, so a caller that changes it must write it back, as the image step does
// through pc_rewrite_by_id.
std::optional<FrameRecord> pc_find_cfrm(pc& p, uint8_t frame_class, uint32_t frame_no) {
  if (!p.fr_file) return std::nullopt;
  uint8_t key[5];
  key[0] = frame_class;
  put_u32(key, 1, frame_no);
  FrameRecord f{};
  if (read_by_key(p.fr_file, 1, key, sizeof key, f.data(), kCfrm.size)) return f;
  // An absent frame is an ordinary empty answer; other failures are reported first and then look
  // the same to the caller.
  if (!fm_absent(p.fr_file->status)) err_report(p.fr_file->status, "bad compiled frame read", "PCFRM", __LINE__);
  return std::nullopt;
}

std::optional<FrameRecord> pc_find_cfrm_id(pc& p, uint32_t frame_id) {
  if (!p.fr_file) return std::nullopt;
  uint8_t key[4];
  put_u32(key, 0, frame_id);
  FrameRecord f{};
  if (read_by_key(p.fr_file, 0, key, sizeof key, f.data(), kCfrm.size)) return f;
  if (!fm_absent(p.fr_file->status)) err_report(p.fr_file->status, "bad compiled frame read", "PCFRM", __LINE__);
  return std::nullopt;
}

}  // namespace vorn
