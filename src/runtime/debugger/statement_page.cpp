/*
 * Builds the statement page and the header line of the debugger screen from trap entries and STMT
 * records. dbg_take_group() comes first: for a new group it makes one line per trap entry and
 * drops the old records. The first dbg_read_statement() after that loads the group's records into
 * the screen state, keyed by statement number, and the page and the header both draw on them. Line
 * texts are built once and kept, while line flags are worked out at each write.
 */
#include "runtime/debugger/statement_page.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "core/error_report.h"
#include "editors/display_line.h"
#include "editors/statement_dictionary.h"
#include "files/front/record_access.h"
#include "session/messages.h"
#include "terminal/window_manager/characteristics.h"
#include "terminal/window_manager/regions.h"

namespace vorn {

namespace {

constexpr size_t kNameAt = kStmt.field("proc_name").offset;
// The leading part of the STMT key, shared by all statements of one process.
constexpr size_t kProcessKeyLength = kNameAt + 30;  // process type and name
constexpr uint8_t kProcSubroutine = 6;
constexpr uint16_t kOpTrap = 450;
constexpr uint8_t kFlagBreakpoint = 0x02;

std::string message_text(uint32_t number) {
  txt_desc text;
  la_xlate(number, &text);
  return text.text ? std::string(text.text, text.len) : std::string();
}

// Cuts a longer text as well as padding a shorter one, so the result can replace a fixed range
// without moving what follows.
std::string fitted(std::string text, size_t width) {
  text.resize(width, ' ');
  return text;
}

// The owner an event-point group's statements are keyed by: the frame
// (class and number), image number and child number of its STMT prefix.
struct GroupOwner {
  uint8_t frame_class = 0;
  uint32_t frame_no = 0;
  uint8_t image_no = 0;
  uint32_t child_no = 0;
};

const FrameEntry* frame_of_id(const ProcessControl& p, uint32_t frame_id) {
  // Records shorter than the layout are passed over, so the field offsets stay inside the record.
  for (const FrameEntry& f : p.tables.frames)
    if (f.record.size() >= kCfrm.size && get_u32(f.record.data(), kCfrm.field("frame_id").offset) == frame_id) return &f;
  return nullptr;
}

// Without a usable frame the owner keeps its zeros, and the group is then matched against
// statements of frame class 0 and number 0.
void take_frame(GroupOwner& o, const FrameEntry* f) {
  if (!f || f->record.size() < kCfrm.size) return;
  o.frame_class = f->record[kCfrm.field("frame_class").offset];
  o.frame_no = get_u32(f->record.data(), kCfrm.field("frame_no").offset);
}

const ImageEntry* image_of_id(const ProcessControl& p, uint32_t image_id, bool low_16_bits) {
  for (const ImageEntry& m : p.tables.images) {
    if (m.record.size() < kCimg.size) continue;
    const uint32_t id = get_u32(m.record.data(), kCimg.field("image_id").offset);
    // A TOC owner number has 16 bits and an image id 32, so owner 5 matches id 0x00010005. The
    // first match in the table wins; child records hold the full id and compare all of it.
    if (low_16_bits ? (id & 0xFFFF) == image_id : id == image_id) return &m;
  }
  return nullptr;
}

// An image brings its frame along through the frame id in its record. The record's size was
// already checked by image_of_id().
void take_image(const ProcessControl& p, GroupOwner& o, const ImageEntry* m) {
  if (!m) return;
  o.image_no = m->record[kCimg.field("image_no").offset];
  take_frame(o, frame_of_id(p, get_u32(m->record.data(), kCimg.field("frame_id").offset)));
}

// The owner of a group by its event point: a frame's (21-25) is the frame
// table's entry of the owner number, an image's (41-46) the image whose id
// the owner number holds (its low 16 bits), a child's (61-62) the child
// table's entry. False for a group the screen cannot key (a copied
// library's statements).
bool owner_of(const ProcessControl& p, const DbgToc& toc, GroupOwner& o) {
  const uint8_t ep = toc.event_point();
  const uint16_t owner = toc.owner();
  // Event points 1 to 11 have no frame, image or child, so all owner fields stay zero.
  if (ep >= 1 && ep <= 11) return true;
  if (ep >= 21 && ep <= 25) {
    if (owner >= p.tables.frames.size()) return false;
    take_frame(o, &p.tables.frames[owner]);
    return true;
  }
  if (ep >= 41 && ep <= 46) {
    const ImageEntry* m = image_of_id(p, owner, true);
    // The call comes before the null test because take_image() leaves the owner alone when there
    // is no image.
    take_image(p, o, m);
    return m != nullptr;
  }
  if (ep == 61 || ep == 62) {
    if (owner >= p.tables.children.size() || p.tables.children[owner].record.size() < kCchld.size) return false;
    const uint8_t* c = p.tables.children[owner].record.data();
    o.child_no = get_u32(c, kCchld.field("child_no").offset);
    take_frame(o, frame_of_id(p, get_u32(c, kCchld.field("frame_id").offset)));
    // An image id of 0 means the child has no image. Just the image number is taken here, as the
    // frame comes from the child's own record.
    if (const uint32_t image_id = get_u32(c, kCchld.field("image_id").offset))
      if (const ImageEntry* m = image_of_id(p, image_id, false)) o.image_no = m->record[kCimg.field("image_no").offset];
    return true;
  }
  return false;
}

// All five parts must agree; a part the group does not have is zero in the owner and must be zero
// in the record too.
bool belongs(const dstmt& s, const GroupOwner& o, uint8_t ep) {
  const uint8_t* b = s.bytes.data();
  return b[kStmt.field("event_point").offset] == ep && b[kStmt.field("frame_part1").offset] == o.frame_class &&
         get_u32(b, kStmt.field("frame_part2").offset) == o.frame_no &&
         b[kStmt.field("owner_part1").offset] == o.image_no &&
         get_u32(b, kStmt.field("owner_part4").offset) == o.child_no;
}

// Reads the STMT records of the group shown into the table by number.
void read_group_records(const ProcessControl& p, dbg_blk& blk) {
  DbgScreen& s = *blk.screen;
  // Set before the early returns, so a group that cannot be read is tried once and not again for
  // each line. dbg_take_group() resets it for a new group.
  s.records_read = true;
  s.records.clear();
  const DbgToc* toc = s.lines.empty() ? nullptr : dbg_toc_of(blk, static_cast<uint32_t>(s.lines.front().trap));
  GroupOwner owner;
  if (!toc || !blk.statements || !owner_of(p, *toc, owner)) return;
  uint8_t key[kProcessKeyLength];
  key[0] = p.proc_type();
  std::memcpy(key + kNameAt, p.proc_name().data(), 30);
  if (!start_at(blk.statements, 0, key, sizeof key)) return;
  dstmt s_read;
  uint16_t length = 0;
  while (read_next_into(blk.statements, s_read.bytes.data(), kStmtLen, &length)) {
    // Records come in key order, so the first one with another process type or name ends the
    // process's statements.
    if (std::memcmp(s_read.bytes.data(), key, sizeof key) != 0) break;
    // The scan covers the whole process and keeps this group's records. Should two have the same
    // number, the later one replaces the earlier.
    if (belongs(s_read, owner, toc->event_point()) && !is_stamp_line(s_read)) s.records[s_read.number()] = s_read;
  }
}

bool shows_tokens(uint16_t verb) {
  return verb == kVerbIf || verb == kVerbAnd || verb == kVerbOr || verb == kVerbSet;
}

// A statement's display text: token constants of SET, IF, AND and OR shown
// as their texts; "?" characters for a statement without a record.
std::string statement_text(const ProcessControl& p, dbg_blk& blk, int32_t trap) {
  dstmt s;
  if (!dbg_read_statement(p, blk, trap, s)) return std::string(kDbgLineWidth, '?');
  constexpr uint8_t kOutputProcess = 3;
  const bool bold = p.proc_type() == kOutputProcess;
  std::string text;
  if (shows_tokens(s.verb())) {
    // The dictionary is needed for token texts alone, so other verbs are formatted without
    // creating one.
    FileStatementDictionary dict(p.app(), p.ver());
    text = se_stmt_text(s, bold, dict);
  } else {
    text = se_stmt_text(s, bold);
  }
  // The text is padded to full width and so never empty, which lets dbg_write_page() take an empty
  // text to mean one not built yet.
  return fitted(std::move(text), kDbgLineWidth);
}

uint32_t line_flags(const dbg_blk& blk, const DbgScreen& s, size_t line) {
  uint32_t flags = 0;
  if (line == s.current) flags |= blk.error_mode ? dbg_line::kCurrentInErrorMode : dbg_line::kCurrent;
  const int32_t trap = s.lines[line].trap;
  const uint8_t* instruction = blk.traps[static_cast<size_t>(trap)].instruction;
  if (instruction) {
    const bool breakpoint = (instruction[2] & kFlagBreakpoint) != 0;
    // Setting the low bit accepts the opcodes 450 and 451 alike: both become 451, while 452
    // becomes 453.
    const bool trap_statement = (get_u16(instruction, 0) | 1u) == kOpTrap + 1u;
    // A TRAP statement stops unless its bit is set: the mark shows where
    // the debugger stops.
    if (breakpoint != trap_statement) flags |= dbg_line::kBreakpoint;
  }
  return flags;
}

std::string number_text(uint32_t value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%*u", width, value);
  std::string text(buffer);
  // A number too wide for its column turns into stars: in width 3, 12 gives " 12" and 1234 gives
  // "***".
  return text.size() > size_t(width) ? std::string(size_t(width), '*') : text;
}

char condition_char(uint32_t level) {
  switch (level) {
    case 1: return 'T';
    case 2: return 'F';
    case 3: return ' ';
    case 0: return '-';
    default: return '?';
  }
}

uint32_t type_message(uint8_t type) {
  // Indexed by process type: type 6 gives 980 and type 12 gives 1350. Types 0 and 11 have no
  // message, and 0 stands for that.
  static constexpr uint32_t kByType[] = {0, 930, 940, 950, 960, 970, 980, 1310, 1320, 1330, 1340, 0, 1350};
  return type < std::size(kByType) ? kByType[type] : 0;
}

// Messages within a range are 10 apart: event point 5 gives 1050 + 3 * 10 = 1080, and 23 gives
// 1140 + 2 * 10 = 1160. A result of 0 shows as question marks in the header.
uint32_t event_point_message(uint16_t ep, uint8_t type) {
  if (ep == 1) return type == kProcSubroutine ? 1040 : 1030;
  if (ep >= 2 && ep <= 10) return 1050 + (ep - 2u) * 10;
  if (ep == 11) return 1250;
  if (ep >= 21 && ep <= 25) return 1140 + (ep - 21u) * 10;
  if (ep >= 41 && ep <= 44) return 1190 + (ep - 41u) * 10;
  if (ep == 61 || ep == 62) return 1230 + (ep - 61u) * 10;
  return 0;
}

}  // namespace

// Loads the group's records on first use. When the result is false, out is left unchanged.
bool dbg_read_statement(const ProcessControl& p, dbg_blk& blk, int32_t trap, dstmt& out) {
  DbgScreen& s = *blk.screen;
  if (!s.records_read) read_group_records(p, blk);
  if (trap < 0 || size_t(trap) >= blk.traps.size()) return false;
  const auto it = s.records.find(blk.traps[size_t(trap)].line());
  if (it == s.records.end()) return false;
  out = it->second;
  return true;
}

void dbg_take_group(dbg_blk& blk, const DbgToc& toc) {
  DbgScreen& s = *blk.screen;
  const auto first = static_cast<int32_t>(toc.first_trap()), last = static_cast<int32_t>(toc.last_trap());
  blk.first = first, blk.last = last;
  // The same group keeps its texts, records, page and current line; blk.first and blk.last are set
  // again either way.
  if (s.group_first == first && s.group_last == last && !s.lines.empty()) return;
  s.group_first = first, s.group_last = last;
  s.lines.clear();
  s.records.clear();
  s.records_read = false;
  // Lines hold consecutive trap numbers, which dbg_line_of() relies on. A last trap beyond the
  // trap table is cut off at its end.
  for (int32_t i = first; i <= last && size_t(i) < blk.traps.size(); ++i) s.lines.push_back(DbgLine{i, {}, 0});
  s.page_first = 0;
  s.current = 0;
}

size_t dbg_line_of(const DbgScreen& s, int32_t trap) {
  if (s.lines.empty() || trap < s.lines.front().trap) return s.lines.size();
  const auto line = size_t(trap - s.lines.front().trap);
  return line < s.lines.size() ? line : s.lines.size();
}

size_t dbg_page_start(const dbg_blk& blk, const DbgScreen& s) {
  size_t first = s.current;
  const int32_t steps = std::max(s.page_rows / 2 - 1, 0);
  for (int32_t i = 0; i < steps && first > 0; ++i) {
    // Tested before stepping back, so the statement numbered 100 becomes the top line itself.
    if (blk.traps[size_t(s.lines[first].trap)].line() == 100) break;
    --first;
  }
  return first;
}

void dbg_set_page(DbgScreen& s, size_t first) {
  const size_t rows = size_t(std::max(s.page_rows, 1));
  const size_t last_full = s.lines.size() > rows ? s.lines.size() - rows : 0;
  s.page_first = std::min(first, last_full);
}

bool dbg_write_page(const ProcessControl& p, dbg_blk& blk) {
  DbgScreen& s = *blk.screen;
  const auto columns = size_t(s.columns);
  std::string text(size_t(s.page_rows) * columns, ' ');
  std::vector<std::pair<int32_t, uint32_t>> marks;  // window row, line flags
  for (int32_t row = 1; row <= s.page_rows; ++row) {
    const size_t line = s.page_first + size_t(row - 1);
    if (line >= s.lines.size()) break;
    DbgLine& l = s.lines[line];
    if (l.text.empty()) l.text = statement_text(p, blk, l.trap);
    // Worked out anew each time, because the current line and the breakpoints can change while the
    // text stays the same.
    l.flags = line_flags(blk, s, line);
    text.replace(size_t(row - 1) * columns, l.text.size(), l.text);
    if (l.flags) marks.emplace_back(row, l.flags);
  }
  if (!wm_write_reg(s.statements, text.data(), nullptr)) {
    err_report(s.statements->status, "dbg_screen() - can't write statement region", "DBG", __LINE__);
    return false;
  }
  for (const auto& [row, flags] : marks) {
    const Chr chr{row, 1, 1, s.columns, flags, 0, 0, 0};
    wm_upd_chr(s.statements, &chr, 0xFFFFFFFF);
  }
  return true;
}

// The fields have fixed places: with 80 columns the process type starts at index 58 and the event
// point at 62. Below 78 columns the type would overlap the frame.image.child numbers. Besides
// returning the line, this updates condition_flags and type_text in the screen state.
std::string dbg_header_line(const ProcessControl& p, const ii_blk& iblk, dbg_blk& blk, uint16_t event_point) {
  DbgScreen& s = *blk.screen;
  const auto width = size_t(s.columns);
  std::string line(width, ' ');
  // In error mode the condition flags of the last header built outside it stay on show.
  if (!blk.error_mode) {
    for (int level = 1; level <= 5; ++level) {
      // Each level takes two bits, level 1 at shift 8 down to level 5 at shift 0. A cond of 0x100
      // therefore gives "T----".
      const int shift = 2 * (6 - level) - 2;
      s.condition_flags[size_t(level - 1)] = condition_char((iblk.cond >> shift) & 3u);
    }
  }
  line.replace(0, 5, s.condition_flags);
  // The name must be exactly 30 characters long, or every later position in the line would shift.
  line.replace(6, 30, p.proc_name());
  dstmt current;
  // The test for an empty table comes first because current is 0 even when there are no lines.
  // Without a record the three numbers show as 0.
  const bool has_record = !s.lines.empty() && dbg_read_statement(p, blk, s.lines[s.current].trap, current);
  const uint8_t* r = current.bytes.data();
  line.replace(37, 7, number_text(has_record ? get_u32(r, kStmt.field("frame_part2").offset) : 0, 7));
  line[44] = '.';
  line.replace(45, 3, number_text(has_record ? r[kStmt.field("owner_part1").offset] : 0, 3));
  line[48] = '.';
  line.replace(49, 7, number_text(has_record ? get_u32(r, kStmt.field("owner_part4").offset) : 0, 7));
  const uint32_t type_msg = type_message(p.proc_type());
  if (type_msg == 0) sys_err("DBG", __LINE__, "dbg_init() - invalid proc type");
  // All six characters are kept in the screen state, though the header has room for the first
  // three.
  s.type_text = fitted(type_msg ? message_text(type_msg) : std::string(), 6);
  line.replace(width - 22, 3, s.type_text.substr(0, 3));
  const uint32_t ep_msg = event_point_message(event_point, p.proc_type());
  line.replace(width - 18, 18, ep_msg ? fitted(message_text(ep_msg), 18) : std::string(18, '?'));
  return line;
}

bool dbg_write_header(const ProcessControl& p, const ii_blk& iblk, dbg_blk& blk, uint16_t event_point) {
  DbgScreen& s = *blk.screen;
  s.header_line = dbg_header_line(p, iblk, blk, event_point);
  if (!wm_write_reg(s.header, s.header_line.data(), nullptr)) {
    err_report(s.header->status, "dbg_screen() - can't write header region", "DBG", __LINE__);
    return false;
  }
  const Chr inverse{1, 1, 1, s.columns, dbg_attr::kHeader, 0, 0, 0};
  wm_upd_chr(s.header, &inverse, 0xFFFFFFFF);
  return true;
}

uint8_t dbg_process_type_of(std::string_view text) {
  const std::string wanted = fitted(std::string(text.substr(0, 6)), 6);
  // Types without a message are skipped. Both sides are fitted to six characters, so trailing
  // blanks make no difference and a longer language text matches by its first six.
  for (uint8_t type = 1; type <= 12; ++type)
    if (const uint32_t msg = type_message(type); msg && fitted(message_text(msg), 6) == wanted) return type;
  return 0;
}

}  // namespace vorn
