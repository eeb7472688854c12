// The selection pass (pc_bld_slct): a child's SELECT records into the moves
// of the fields it is passed.
//
// The moves of the child being read are kept in memory until its last
// record and then ordered by destination field number (moves of one field
// keep the order of their records), which is the order both stored lists
// follow.
#include "compiler/process_build/child_selections.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/operands.h"
#include "compiler/process_build/primary_file.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint8_t kElemGroup = 2;
constexpr uint8_t kElemHeader = 3;
constexpr uint8_t kKeyDuplicates = 1;  // kdb flag bit
constexpr size_t kConstantLength = 30;

uint32_t at(const RecordLayout& l, std::string_view f) { return l.field(f).offset; }

std::string_view select_text(const uint8_t* rec, std::string_view field) {
  const FieldLayout& f = kSelect.field(field);
  return {reinterpret_cast<const char*>(rec) + f.offset, f.length};
}

struct Move {
  uint8_t dest_fld_no = 0;
  uint16_t dest_offset = 0;
  uint16_t length = 0;
  uint8_t flag = 0;
  uint8_t source_is_field = 0;
  uint32_t source = 0;
  uint16_t source_offset = 0;
};

// One side of a selection: a field (or constant) at an offset of its area,
// cut into its members when it is a group.
struct Side {
  celem elem;
  uint16_t offset = 0;  // of the occurrence
  std::vector<celem> members;
};

// What the pass keeps of the child it is reading.
struct ChildPass {
  SelectionOwner owner;
  std::vector<Move> moves;
  bool has_destination = false;
  uint32_t dest_area = 0;
  char dest_appl[3] = {};
};

bool is_group(const celem& e) { return e.num("elem_class") == kElemGroup; }

void select_error(pc& p, const uint8_t* rec, uint32_t message, std::string_view name) {
  pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::select), {rec, kSelect.size}, message,
                  name.substr(0, 22));
}

// ---- finding the child

void find_owner(pc& p, const uint8_t* rec, SelectionOwner& owner) {
  owner = SelectionOwner{};
  const auto frame = pc_find_cfrm(p, rec[at(kSelect, "frame_class")], get_u32(rec, at(kSelect, "frame_no")));
  if (!frame) return;
  owner.frame = *frame;
  const uint8_t image_no = rec[at(kSelect, "image_no")];
  if (image_no != 0) {
    const auto image = pc_find_cimg(p, &owner.frame, image_no);
    if (!image) return;
    owner.image = *image;
    owner.has_image = true;
  }
  const auto child = pc_find_cchld(p, &owner.frame, owner.has_image ? &owner.image : nullptr,
                                   get_u32(rec, at(kSelect, "child_no")), rec[at(kSelect, "option")]);
  if (!child) return;
  owner.child = *child;
  owner.found = true;
}

// ---- the members of a group

// The members of group g in the order of its elements (ELEMENT key 2): the
// elements after it up to its through-element, headers of inner groups
// passed over. The through-element is a member unless it is a header
// itself. The group ends, too, where the elements of its file end.
bool group_members(pc& p, std::string_view appl, const celem& g, std::vector<celem>& out) {
  std::array<uint8_t, kCap.size> cap{};
  if (!pc_ap(p, appl, cap)) return false;
  const std::string_view version(reinterpret_cast<const char*>(cap.data()) + at(kCap, "version"), 2);
  arb* elements = pc_design_file(p, p.element_files, fd_element, appl, version);
  if (!elements) {
    sys_err("PCSLCT", __LINE__, "can't open element file");
    return false;
  }
  uint8_t key[12];
  std::memcpy(key, g.data() + at(kElement, "file_name"), 8);
  put_u32(key, 8, g.num("elem_no"));
  celem e;
  if (!start_at(elements, 2, key, sizeof key) ||
      !read_next_into(elements, e.data(), static_cast<uint16_t>(kElement.size), nullptr) ||
      e.num("elem_no") != g.num("elem_no") || e.text("file_name") != g.text("file_name")) {
    sys_err("PCSLCT", __LINE__, "can't find group delem");
    return false;
  }
  const std::string_view through = g.text("ref_name");
  while (read_next_into(elements, e.data(), static_cast<uint16_t>(kElement.size), nullptr)) {
    if (e.text("file_name") != g.text("file_name")) break;
    const uint32_t element_class = e.num("elem_class");
    if (e.text("name") == through) {
      if (element_class != kElemHeader) out.push_back(e);
      break;
    }
    if (element_class == kElemGroup || element_class == kElemHeader) continue;
    out.push_back(e);
  }
  return true;
}

bool cut_into_members(pc& p, std::string_view appl, Side& side) {
  if (!is_group(side.elem)) {
    side.members = {side.elem};
    return true;
  }
  return group_members(p, appl, side.elem, side.members);
}

// A walk through one side's members, fragment by fragment.
struct MemberWalk {
  const Side& side;
  size_t index = 0;
  uint32_t offset;
  uint32_t remaining;
  explicit MemberWalk(const Side& s)
      : side(s), offset(s.offset), remaining(s.members.empty() ? 0 : s.members[0].length()) {}
  bool has() const { return index < side.members.size(); }
  uint16_t fld_no() const { return static_cast<uint16_t>(side.members[index].num("fld_no")); }
  void advance(uint32_t length) {
    offset += length;
    remaining -= length;
    if (remaining == 0 && ++index < side.members.size()) remaining = side.members[index].length();
  }
};

// The moves of a source and a destination of which at least one is a group:
// a fragment wherever a member of either side ends; fragments that lie on
// one side only are not passed.
bool map_moves(const Side& source, const Side& dest, const Move& model, std::vector<Move>& out) {
  MemberWalk s(source), d(dest);
  while (s.has() || d.has()) {
    const uint32_t length = s.has() && d.has() ? std::min(s.remaining, d.remaining) : s.has() ? s.remaining : d.remaining;
    if (length == 0) {
      sys_err("PCSLCT", __LINE__, "oops, fragment length zero");
      return false;
    }
    if (s.has() && d.has()) {
      Move m = model;
      m.dest_fld_no = static_cast<uint8_t>(d.fld_no());
      m.dest_offset = static_cast<uint16_t>(d.offset);
      m.source_offset = static_cast<uint16_t>(s.offset);
      m.length = static_cast<uint16_t>(length);
      out.push_back(m);
    }
    if (s.has()) s.advance(length);
    if (d.has()) d.advance(length);
  }
  return true;
}

// ---- one SELECT record

// The destination field; the first one fixes the child's destination file.
bool destination(pc& p, const uint8_t* rec, ChildPass& pass, Side& dest, bool& ok) {
  const std::string_view appl = select_text(rec, "field_appl");
  const std::string_view name = select_text(rec, "field_name");
  const uint16_t occurrence = get_u16(rec, at(kSelect, "occurs"));
  if (!pc_fld(p, appl, name, occurrence, dest.elem)) {
    select_error(p, rec, p.status, name);
    return false;
  }
  dest.offset = pc_occ_offset(static_cast<uint16_t>(dest.elem.num("offset")), occurrence, dest.elem.length());
  const uint32_t area = dest.elem.num("area_code");
  if (!pass.has_destination) {
    pass.has_destination = true;
    pass.dest_area = area;
    std::memcpy(pass.dest_appl, appl.data(), 3);
  } else if (area != pass.dest_area || std::memcmp(pass.dest_appl, appl.data(), 3) != 0) {
    pc_add_cmpl_err(p, static_cast<uint16_t>(CmplErrKind::child), pass.owner.child, kMsgMixedDestinations, name);
    ok = false;
  }
  return true;
}

// The source: a constant converted into the destination's stored form, or
// a field of the process.
bool source(pc& p, const uint8_t* rec, const Side& dest, Side& src, Move& model) {
  const std::string_view appl = select_text(rec, "source_appl");
  if (appl[0] == ' ') {
    const std::string_view text = select_text(rec, "source").substr(0, kConstantLength);
    src.elem = dest.elem;
    if (!sc_cmpl_cnst(p.stmt, text, src.elem, true)) {
      // A constant that does not convert says so, or the build would fail
      // without a word.
      select_error(p, rec, kMsgBadConstant, text);
      return false;
    }
    // Against a group the constant fills the whole group, as one piece.
    src.elem.bytes[at(kElement, "elem_class")] = 1;
    model.source_is_field = 0;
    model.source = src.elem.address();
    src.offset = 0;
    return true;
  }
  const std::string_view name = select_text(rec, "source").substr(0, 22);
  const uint16_t occurrence = get_u16(rec, at(kSelect, "source_occurs"));
  if (!pc_fld(p, appl, name, occurrence, src.elem)) {
    select_error(p, rec, p.status, name);
    return false;
  }
  model.source_is_field = 1;
  model.source = pc_get_ira(p, appl, src.elem.num("area_code"), kDlfShared, 0);
  if (model.source == 0) return false;
  src.offset = pc_occ_offset(static_cast<uint16_t>(src.elem.num("offset")), occurrence, src.elem.length());
  return true;
}

bool select_record(pc& p, const uint8_t* rec, ChildPass& pass) {
  bool ok = true;
  Side dest;
  if (!destination(p, rec, pass, dest, ok)) return false;
  Side src;
  Move model;
  model.flag = select_text(rec, "flag_48")[0] == '1' ? 1 : 0;
  if (!source(p, rec, dest, src, model)) return false;
  if (!is_group(src.elem) && !is_group(dest.elem)) {
    Move m = model;
    m.dest_fld_no = static_cast<uint8_t>(dest.elem.num("fld_no"));
    m.dest_offset = dest.offset;
    m.source_offset = src.offset;
    m.length = std::min(src.elem.length(), dest.elem.length());
    pass.moves.push_back(m);
    return ok;
  }
  if (!cut_into_members(p, select_text(rec, "source_appl"), src) || !cut_into_members(p, select_text(rec, "field_appl"), dest)) return false;
  return map_moves(src, dest, model, pass.moves) && ok;
}

// ---- finishing a child

// The first key of the destination file without duplicates whose every
// segment lies inside the bytes the moves fill; -1 when there is none.
int covered_key(pc& p, const ChildPass& pass) {
  uint8_t key[7];
  std::memcpy(key, pass.dest_appl, 3);
  put_u32(key, 3, pass.dest_area);
  std::array<uint8_t, kCfi.size> cfi{};
  if (!read_by_key(p.fi_file, 2, key, sizeof key, cfi.data(), kCfi.size)) {
    err_report(p.fi_file->status, "bad cfi read", "PCSLCT", __LINE__);
    return -1;
  }
  if (cfi[cfi_fdb_field("key_count").offset] == 0) return -1;
  FileKeys keys;
  if (!pc_read_file_keys(p, cfi, keys, "bad kdb read", "bad sdb read")) return -1;
  std::vector<bool> filled;
  for (const Move& m : pass.moves) {
    if (filled.size() < size_t{m.dest_offset} + m.length) filled.resize(size_t{m.dest_offset} + m.length);
    std::fill_n(filled.begin() + m.dest_offset, m.length, true);
  }
  const auto covered = [&](const key_seg& s) {
    return size_t{s.offset} + s.length <= filled.size() &&
           std::all_of(filled.begin() + s.offset, filled.begin() + s.offset + s.length, [](bool b) { return b; });
  };
  size_t seg = 0;
  for (const kdb& k : keys.keys) {
    const size_t first = seg;
    seg = std::min(keys.segs.size(), seg + k.seg_count);
    if (k.flags & kKeyDuplicates) continue;
    if (std::all_of(keys.segs.begin() + first, keys.segs.begin() + seg, covered)) return k.key_no;
  }
  return -1;
}

// The two lists of the moves (kPassedTarget, kPassedSource), in the order
// of the destination fields.
void passed_lists(const std::vector<Move>& moves, std::vector<uint8_t>& targets, std::vector<uint8_t>& sources,
                  uint32_t& total, bool& flagged) {
  targets.assign(moves.size() * kPassedTarget.size, 0);
  sources.assign(moves.size() * kPassedSource.size, 0);
  total = 0;
  flagged = false;
  for (size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    uint8_t* t = targets.data() + i * kPassedTarget.size;
    t[at(kPassedTarget, "dest_fld_no")] = m.dest_fld_no;
    put_u16(t, at(kPassedTarget, "dest_offset"), m.dest_offset);
    put_u16(t, at(kPassedTarget, "length"), m.length);
    uint8_t* s = sources.data() + i * kPassedSource.size;
    put_u16(s, at(kPassedSource, "passed_offset"), static_cast<uint16_t>(total));
    put_u16(s, at(kPassedSource, "source_offset"), m.source_offset);
    put_u32(s, at(kPassedSource, "source"), m.source);
    s[at(kPassedSource, "source_is_field")] = m.source_is_field;
    put_u16(s, at(kPassedSource, "length"), m.length);
    s[at(kPassedSource, "flag")] = m.flag;
    total += m.length;
    flagged |= m.flag != 0;
  }
}

void finish_child(pc& p, ChildPass& pass) {
  if (!pass.owner.found || pass.moves.empty()) return;
  std::stable_sort(pass.moves.begin(), pass.moves.end(),
                   [](const Move& a, const Move& b) { return a.dest_fld_no < b.dest_fld_no; });
  std::vector<uint8_t> targets, sources;
  uint32_t total = 0;
  bool flagged = false;
  passed_lists(pass.moves, targets, sources, total, flagged);
  const uint32_t targets_no = pc_put_cnst(p, targets);
  const uint32_t sources_no = pc_put_cnst(p, sources);
  if (!targets_no || !sources_no) sys_err("PCSLCT", __LINE__, "write failed");
  ChildRecord& c = pass.owner.child;
  put_u32(c.data(), cchld_request_field("passed_count").offset, static_cast<uint32_t>(pass.moves.size()));
  put_u32(c.data(), cchld_request_field("passed_targets").offset, targets_no);
  put_u32(c.data(), cchld_request_field("passed_sources").offset, sources_no);
  put_u32(c.data(), cchld_request_field("passed_length").offset, total);
  std::memcpy(c.data() + cchld_request_field("source_appl").offset, pass.dest_appl, 3);
  put_u32(c.data(), cchld_request_field("source_area").offset, pass.dest_area);
  c[cchld_request_field("read_only").offset] = 0;
  if (flagged) c[kCchld.field("switches_114").at(0).offset] |= 2;
  const int key_no = covered_key(p, pass);
  if (key_no >= 0) {
    c[cchld_request_field("read_only").offset] = 1;
    c[cchld_request_field("pcf_key").offset] = static_cast<uint8_t>(key_no);
  }
  pc_rewrite_by_id(p.cl_file, c.data(), kCchld.size, kCchld.field("child_no").offset, "bad compiled child rewrite");
}

}  // namespace

uint16_t pc_occ_offset(uint16_t base, uint16_t occurrence, uint16_t size) {
  return occurrence == 0 ? base : static_cast<uint16_t>(base + (occurrence - 1u) * size);
}

bool pc_slct_changed(const uint8_t* select, const SelectionOwner& owner) {
  if (!owner.found) return true;
  if (select[at(kSelect, "frame_class")] != owner.frame[at(kCfrm, "frame_class")] ||
      get_u32(select, at(kSelect, "frame_no")) != get_u32(owner.frame.data(), at(kCfrm, "frame_no")))
    return true;
  const uint8_t image_no = select[at(kSelect, "image_no")];
  if (image_no != 0) {
    if (!owner.has_image || image_no != owner.image[at(kCimg, "image_no")] ||
        select[at(kSelect, "option")] != owner.child[at(kCchld, "option")])
      return true;
  } else if (owner.has_image) {
    return true;
  }
  return get_u32(select, at(kSelect, "child_no")) != get_u32(owner.child.data(), at(kCchld, "frame_child_no"));
}

bool pc_bld_slct(pc& p) {
  auto& file = p.design[static_cast<size_t>(DesignSlot::select)];
  if (!file || !file->scoped || !pc_start_dsn(p, DesignSlot::select)) return true;
  bool ok = true;
  ChildPass pass;
  std::array<uint8_t, kSelect.size> rec{};
  while (read_next_into(file->scoped, rec.data(), kSelect.size, nullptr)) {
    if (pc_slct_changed(rec.data(), pass.owner)) {
      finish_child(p, pass);
      pass = ChildPass{};
      find_owner(p, rec.data(), pass.owner);
    }
    if (pass.owner.found) ok &= select_record(p, rec.data(), pass);
    rec.fill(0);
  }
  finish_child(p, pass);
  return ok;
}

}  // namespace vorn
