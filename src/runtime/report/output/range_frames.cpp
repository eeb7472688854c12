/*
 * Settles which frame heads and which foots the group of each range level, and answers for it
 * later by level and kind. A matching frame of the process's own design wins; otherwise a pseudo
 * frame with one pseudo child is appended to the process's tables if the level asks for it. The
 * numbers, the tables' own counts and the breaks they were made for live in the process's output
 * state. The build must run before frame numbers are asked for, as until then the answer is 0, and
 * the release takes the appended entries off again.
 */
#include "runtime/report/output/range_frames.h"

#include <algorithm>
#include <cstring>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/process_request.h"
#include "files/front/record_access.h"
#include "runtime/frames/frame_records.h"
#include "runtime/process/level_breaks.h"
#include "runtime/report/output/output_state.h"
#include "runtime/frames/service_requests.h"

namespace vorn {

namespace {

constexpr uint8_t kRunOnce = 1;
constexpr uint8_t kReturnToCaller = 1, kStopEndsChild = 3;
// An event point without code: the interpreter runs nothing for it.
constexpr uint32_t kNoCode = 0xFFFF;

// The records start zeroed, and zero is not the mark for no code, so the points have to be set one
// by one.
void no_code(std::vector<uint8_t>& r, const RecordLayout& layout, size_t points) {
  for (size_t i = 0; i < points; ++i) put_u32(r.data(), layout.field("event_points").at(i).offset, kNoCode);
}

RangeFrameState& ranges_of(ProcessControl& p) { return output_state(p).ranges; }

// The range field of `level`: application, name and occurrence (blanks and
// occurrence 1 for the report level of a process without ranges).
struct RangeField {
  char appl[3];
  char name[22];
  uint16_t occurrence = 1;
};

RangeField range_field(const ProcessControl& p, uint16_t level) {
  RangeField f{};
  std::memset(f.appl, ' ', sizeof f.appl);
  std::memset(f.name, ' ', sizeof f.name);
  if (level < p.breaks.size()) {
    std::memcpy(f.appl, p.breaks[level].data() + level_break::kAppl, sizeof f.appl);
    std::memcpy(f.name, p.breaks[level].data() + level_break::kName, sizeof f.name);
    // A stored occurrence of 0 is raised to 1, so both are matched alike in design_range_frame.
    f.occurrence = std::max<uint16_t>(get_u16(p.breaks[level].data(), level_break::kOccurrence), 1);
  }
  return f;
}

uint8_t range_flag(const ProcessControl& p, uint16_t level, size_t flag) {
  return level < p.breaks.size() ? p.breaks[level][flag] : 0;
}

// Whether the range field is a field of the primary file itself (compiled
// for the process, of the primary file's application, not reached through
// a lookup): only such a field has a value to head its group with.
bool field_of_primary_file(const ProcessControl& p, const RangeField& f) {
  const CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  arb* fields = em ? em->sub(SubFile::FL) : nullptr;
  if (!fields || em->text("primary_appl") != std::string_view(f.appl, 3)) return false;
  // The key is the 3 bytes of the application followed by the 22 of the name, blanks included.
  uint8_t key[25];
  std::memcpy(key, f.appl, 3);
  std::memcpy(key + 3, f.name, 22);
  std::array<uint8_t, kCfldFile.size> cfld{};
  return read_by_key(fields, 0, key, sizeof key, cfld.data(), kCfldFile.size) &&
         get_uint(cfld.data(), kCfldFile.field("occurrences")) != 0;
}

// Whether an item of a process at this depth adds into an auto total: only
// then has a process without ranges a report total to print.
bool has_auto_totals_at_depth(ProcessControl& p) {
  // The depth is this process's own, but the list of auto totals is kept by the report's owner.
  const uint8_t depth = output_state(p).depth;
  for (const AutoTotal& a : output_state(report_owner(p)).auto_totals)
    if (a.depth == depth) return true;
  return false;
}

bool wants_pseudo_frame(const ProcessControl& p, uint16_t level, uint8_t kind) {
  // Without ranges there is only the report level, which can get a subtotal but no subheading. The
  // const is cast away because output_state makes the state on first use.
  if (p.breaks.empty())
    return kind == range_kind::kSubtotal && has_auto_totals_at_depth(const_cast<ProcessControl&>(p));
  if (kind == range_kind::kSubheading)
    return range_flag(p, level, level_break::kSubheading) && field_of_primary_file(p, range_field(p, level));
  return range_flag(p, level, level_break::kSubtotal) != 0;
}

uint32_t compiled_child_count(const ProcessControl& p) {
  if (p.em) return compiled_of(p.em)->count("child_count");
  // Slot 0 and the spare slot after the last child do not count: a table of 5 entries holds 3
  // children.
  return p.tables.children.size() > 1 ? static_cast<uint32_t>(p.tables.children.size() - 2) : 0;
}

// The first pseudo entry: the tables' own counts are taken, and the child
// slot the pseudo children start at kept to be put back.
void note_own_tables(ProcessControl& p) {
  RangeFrameState& r = ranges_of(p);
  // Only the first pseudo entry may take the counts; later the frame table includes pseudo frames,
  // which would be counted as own ones.
  if (r.pseudo_count) return;
  r.own_frames = p.tables.frames.empty() ? 0 : static_cast<uint32_t>(p.tables.frames.size() - 1);
  r.own_children = compiled_child_count(p);
  const size_t spare = size_t{r.own_children} + 1;
  r.spare_child = spare < p.tables.children.size() ? p.tables.children[spare].record : std::vector<uint8_t>{};
}

std::vector<uint8_t> pseudo_child(uint32_t number, uint32_t frame_id, uint8_t kind) {
  std::vector<uint8_t> c(kCchld.size, 0);
  put_u32(c.data(), kCchld.field("child_no").offset, number);
  put_u32(c.data(), kCchld.field("frame_id").offset, frame_id);
  const Request request = request_from_template(
      "0LA", "00", kProcOutput, kind == range_kind::kSubheading ? "STANDARD SUBHEADING" : "STANDARD SUBTOTAL",
      kInvocSubprocess);
  uint8_t* r = c.data() + kCchld.field("request").offset;
  // The template fills the whole request, so the fields that differ are set after the copy.
  std::memcpy(r, request.data(), kInvocReqSize);
  r[kInvocReq.field("subtype").offset] = 0;
  r[kInvocReq.field("return_mode").offset] = kReturnToCaller;
  r[kInvocReq.field("stop_disposition").offset] = kStopEndsChild;
  no_code(c, kCchld, 2);
  return c;
}

std::vector<uint8_t> pseudo_frame(uint32_t number, uint32_t child, uint8_t kind, const RangeField& f) {
  std::vector<uint8_t> r(kCfrm.size, 0);
  r[cfrm_at::kType] = kind;
  put_u32(r.data(), kCfrm.field("frame_no").offset, number);
  put_u32(r.data(), cfrm_at::kId, number);
  r[cfrm_at::kRunMode] = kRunOnce;
  std::memcpy(r.data() + kCfrm.field("field_appl").offset, f.appl, 3);
  std::memcpy(r.data() + kCfrm.field("field_name").offset, f.name, 22);
  put_u16(r.data(), kCfrm.field("field_occurrence").offset, f.occurrence);
  // First and last option name the same child, so the frame's option range holds just that one.
  put_u16(r.data(), cfrm_at::kFirstOption, static_cast<uint16_t>(child));
  put_u16(r.data(), cfrm_at::kLastOption, static_cast<uint16_t>(child));
  no_code(r, kCfrm, 5);
  return r;
}

uint32_t add_pseudo_frame(ProcessControl& p, uint16_t level, uint8_t kind) {
  note_own_tables(p);
  RangeFrameState& r = ranges_of(p);
  // Numbers go on from the own entries: with 5 own frames and 3 own children, the first pseudo
  // entry is frame 6 with child 4, the second frame 7 with child 5. Child 4 is the spare slot,
  // which note_own_tables has copied by then.
  const uint32_t k = ++r.pseudo_count;
  const uint32_t frame = r.own_frames + k, child = r.own_children + k;
  if (p.tables.frames.size() <= frame) p.tables.frames.resize(size_t{frame} + 1);
  if (p.tables.children.size() <= child) p.tables.children.resize(size_t{child} + 1);
  p.tables.frames[frame] = FrameEntry{};
  p.tables.frames[frame].record = pseudo_frame(frame, child, kind, range_field(p, level));
  p.tables.children[child] = ChildEntry{};
  p.tables.children[child].record = pseudo_child(child, frame, kind);
  return frame;
}

}  // namespace

uint32_t own_frame_count(const ProcessControl& p) {
  const RangeFrameState* r = find_output_state(p) ? &find_output_state(p)->ranges : nullptr;
  // Once pseudo frames are appended the table's size no longer tells the own count, so the noted
  // one is used.
  if (r && r->pseudo_count) return r->own_frames;
  return p.tables.frames.empty() ? 0 : static_cast<uint32_t>(p.tables.frames.size() - 1);
}

bool is_pseudo_frame(const ProcessControl& p, uint32_t n) {
  const OutputState* s = find_output_state(p);
  // With 5 own and 2 pseudo frames, 6 and 7 are pseudo frames.
  return s && s->ranges.pseudo_count && n > s->ranges.own_frames && n <= s->ranges.own_frames + s->ranges.pseudo_count;
}

// Searches the own frames only, so a pseudo frame is never taken for a designed one. The lowest
// matching number wins, and 0 means none.
uint32_t design_range_frame(const ProcessControl& p, uint8_t kind, uint16_t level) {
  const RangeField f = range_field(p, level);
  const uint32_t count = own_frame_count(p);
  for (uint32_t n = 1; n <= count && n < p.tables.frames.size(); ++n) {
    const std::vector<uint8_t>& r = p.tables.frames[n].record;
    if (r.size() < kCfrm.size || FrameView{r.data()}.type() != kind) continue;
    if (std::memcmp(r.data() + kCfrm.field("field_appl").offset, f.appl, 3) != 0 ||
        std::memcmp(r.data() + kCfrm.field("field_name").offset, f.name, 22) != 0)
      continue;
    // Occurrence 1 accepts a frame whatever occurrence it names; occurrence 2 accepts only a frame
    // that names 2.
    if (f.occurrence > 1 && get_u16(r.data(), kCfrm.field("field_occurrence").offset) != f.occurrence) continue;
    return n;
  }
  return 0;
}

uint32_t load_rng_frm_no(ProcessControl& p, uint16_t level, uint8_t kind) {
  // A designed frame is taken without looking at the range's flags; those decide only about a
  // pseudo frame.
  if (const uint32_t design = design_range_frame(p, kind, level)) return design;
  return wants_pseudo_frame(p, level, kind) ? add_pseudo_frame(p, level, kind) : 0;
}

// Cuts the tables back to the own entries, keeping slot 0 and the spare child slot, whose old
// record is put back. With 5 own frames the frame table ends at 6 entries. Afterwards the state is
// empty, so range_frame_no answers 0 until the next build.
void release_range_frames(ProcessControl& p) {
  OutputState* s = find_output_state(p);
  if (!s) return;
  RangeFrameState& r = s->ranges;
  if (r.pseudo_count) {
    if (p.tables.frames.size() > size_t{r.own_frames} + 1) p.tables.frames.resize(size_t{r.own_frames} + 1);
    const size_t spare = size_t{r.own_children} + 1;
    if (p.tables.children.size() > spare + 1) p.tables.children.resize(spare + 1);
    if (spare < p.tables.children.size()) p.tables.children[spare] = ChildEntry{r.spare_child, nullptr};
  }
  r = RangeFrameState{};
}

void build_range_frames(ProcessControl& p, bool always) {
  RangeFrameState& r = ranges_of(p);
  // The tables are made anew when the process starts again: what was
  // appended to them before is gone.
  const bool tables_hold_them = p.tables.frames.size() == size_t{own_frame_count(p)} + 1 + r.pseudo_count;
  if (!always && r.built && tables_hold_them && r.breaks == p.breaks) return;
  // Tables made anew must not be cut to the old counts or get the old spare record written in, so
  // then only the state is cleared.
  if (tables_hold_them) release_range_frames(p);
  else r = RangeFrameState{};
  // A process without ranges still gets one level, the report level.
  const size_t levels = std::max<size_t>(p.breaks.size(), 1);
  RangeFrameState& fresh = ranges_of(p);
  fresh.subheading.assign(levels, 0);
  fresh.subtotal.assign(levels, 0);
  for (uint16_t level = 0; level < levels; ++level) {
    // Pseudo numbers follow this order: with 5 own frames and two levels that need both kinds,
    // level 0 gets 6 and 7, level 1 gets 8 and 9.
    fresh.subheading[level] = load_rng_frm_no(p, level, range_kind::kSubheading);
    fresh.subtotal[level] = load_rng_frm_no(p, level, range_kind::kSubtotal);
  }
  // The next call compares against this copy and builds again if the ranges have changed.
  fresh.breaks = p.breaks;
  fresh.built = true;
}

// Answers 0 for a level past the built ones, and makes no state for a process that has none.
uint32_t range_frame_no(const ProcessControl& p, uint16_t level, uint8_t kind) {
  const OutputState* s = find_output_state(p);
  if (!s) return 0;
  const std::vector<uint32_t>& frames = kind == range_kind::kSubheading ? s->ranges.subheading : s->ranges.subtotal;
  return level < frames.size() ? frames[level] : 0;
}

}  // namespace vorn
