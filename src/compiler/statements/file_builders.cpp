// The builders of the file instructions (550-580): each resolves the data-list
// references of its file, places its instruction and fills it from the
// values its statement's compile worked out (file_statements.h).
#include <algorithm>
#include <cstring>

#include "compiler/context/compile_context.h"
#include "compiler/statements/condition_branches.h"
#include "compiler/context/data_references.h"
#include "compiler/statements/file_statements.h"
#include "core/bytes.h"
#include "core/system_files.h"
#include "dictionary/dictionary_context.h"

namespace vorn {

namespace {

// The two element classes that bld_fi_keypath passes over: an element of either class takes no
// segment of a group key.
constexpr uint8_t kGroupClass = 2;
constexpr uint8_t kHeaderClass = 3;
// The exit field of a BEG READ loop head.
constexpr uint16_t kLoopExitOffset = 12;

// The reference of the file's control area, or of its loop area.
uint32_t control_ref(sc& ctx, const FileTarget& f) {
  // A result of 0 means the reference could not be resolved. Every builder tests for it before
  // placing anything, so a failed lookup leaves no instruction behind.
  return pc_get_ira(*ctx.process, f.appl, f.control_area, kDlfControl, 0);
}
// The loop area hangs on the same control_area code as the control area; only the data-list type
// differs.
uint32_t loop_ref(sc& ctx, const FileTarget& f) {
  return pc_get_ira(*ctx.process, f.appl, f.control_area, kDlfPrivate16, 0);
}

// The result is false in every case, so a builder can store its message and leave in one return.
// The message stays in ctx until the statement's compile function reports it.
bool failed(sc& ctx, uint32_t message) {
  ctx.message = message;
  return false;
}

// Places the instruction, or stores the verb's message.
template <typename Inst>
bool place(sc& ctx, const Inst& inst, uint32_t message, CodePosition* at = nullptr) {
  // When the placement fails, the verb's message replaces whatever ctx.message held. `at` is
  // passed only by builders that must fill in fields of the placed instruction afterwards.
  return sc_emit(ctx, inst, at) || failed(ctx, message);
}

// The stored name has no terminating zero, so its length is given explicitly; appl must be exactly
// 3 characters to match.
bool same_name(const char (&stored)[3], std::string_view appl) { return std::string_view(stored, 3) == appl; }
bool same_file(const ReadLoopNode& n, const FileTarget& f) {
  return same_name(n.application, f.appl) && std::string_view(n.file, 8) == f.name;
}

// Shared body of BEG AT and END AT, which differ only in instruction type and message. Inst must
// have the members file, key_length, range_mode and segments.
template <typename Inst>
bool bld_range(sc& ctx, const FileTarget& f, const std::vector<KeySegment>& segments, uint16_t key_length,
               uint8_t range_mode, uint32_t message) {
  const uint32_t file = control_ref(ctx, f);
  if (!file) return failed(ctx, message);
  Inst i;
  i.file = file;
  i.key_length = key_length;
  i.range_mode = range_mode;
  i.segments = segments;
  return place(ctx, i, message);
}

}  // namespace

// `named` is set here and nowhere else in this code, which tells a real key that starts at offset
// 0 from the all-zero operand of a statement without a key.
KeyOperand KeyOperand::of(const celem& e) {
  return {e.length(), static_cast<uint16_t>(e.num("offset")), static_cast<uint8_t>(e.num("key_no")), e.type(), true};
}

bool bld_fi_550(sc& ctx, const FileTarget& f, const std::vector<KeySegment>& segments, uint16_t key_length,
                uint8_t range_mode) {
  return bld_range<inst::beg_at>(ctx, f, segments, key_length, range_mode, kMsgBegAt);
}

bool bld_fi_552(sc& ctx, const FileTarget& f, const std::vector<KeySegment>& segments, uint16_t key_length,
                uint8_t range_mode) {
  return bld_range<inst::end_at>(ctx, f, segments, key_length, range_mode, kMsgEndAt);
}

bool bld_fi_554(sc& ctx, const FileTarget& f, const KeyOperand& key, uint16_t mode, uint8_t on_error) {
  // The loop area is looked up only once the control area is known, so the single test of `loop`
  // below covers both failures.
  const uint32_t file = control_ref(ctx, f), loop = file ? loop_ref(ctx, f) : 0;
  if (!loop) return failed(ctx, kMsgReadNext);
  // The key flag is a character, not a number: '0' when a key field was named, '1' when none was.
  // The zero length and offset of an unnamed key therefore need no special reading.
  return place(ctx,
               inst::read_next{.width = ctx.cond_width,
                               .file = file,
                               .loop = loop,
                               .key_length = key.length,
                               .key_offset = key.offset,
                               .key_field_flag = static_cast<uint8_t>(key.named ? '0' : '1'),
                               .key_number = key.number,
                               .access_mode = mode,
                               .on_error = on_error},
               kMsgReadNext);
}

bool bld_fi_556(sc& ctx, const FileTarget& f, const KeyOperand& key) {
  const uint32_t file = control_ref(ctx, f), loop = file ? loop_ref(ctx, f) : 0;
  if (!loop) return failed(ctx, kMsgBegRead);
  return place(ctx,
               inst::beg_read{
                   .file = file, .loop = loop, .key_length = key.length, .key_offset = key.offset, .key_number = key.number},
               kMsgBegRead);
}

// The exit is placed as {0, 0} because the matching END READ is not compiled yet; bld_fi_560 sets
// it through the position remembered here.
bool bld_fi_558(sc& ctx, const FileTarget& f, uint16_t mode) {
  const uint32_t file = control_ref(ctx, f), loop = file ? loop_ref(ctx, f) : 0;
  if (!loop) return failed(ctx, kMsgBegRead);
  CodePosition at;
  if (!place(ctx, inst::read_loop{.file = file, .loop = loop, .exit = {0, 0}, .access_mode = mode}, kMsgBegRead, &at))
    return false;
  // The exit waits for the next END READ of the file, beside the loops of
  // the file that wait already.
  std::list<ReadLoopNode>& loops = ctx.branches.read_loops;
  // There is one node per file, however many loops wait. Two BEG READs of one file in a row give
  // one node with two exits, and the next END READ of that file sets both.
  auto node = std::find_if(loops.begin(), loops.end(), [&](const ReadLoopNode& n) { return same_file(n, f); });
  if (node == loops.end()) {
    node = loops.emplace(loops.end());
    // The names are copied because FileTarget holds only views, while the node outlives this call.
    std::memcpy(node->application, f.appl.data(), 3);
    std::memcpy(node->file, f.name.data(), 8);
    // Set only when the node is created, so it remains the statement of the first waiting BEG READ
    // when later loops of the file join.
    node->statement = ctx.stmt;
  }
  node->exits.push_back(field_of(at, kLoopExitOffset));
  return true;
}

bool bld_fi_560(sc& ctx, const FileTarget& f) {
  std::list<ReadLoopNode>& loops = ctx.branches.read_loops;
  const auto node = std::find_if(loops.begin(), loops.end(), [&](const ReadLoopNode& n) { return same_file(n, f); });
  // Tested before anything is placed: an END READ with no waiting loop of its file adds no code.
  if (node == loops.end()) return failed(ctx, kMsgEndRead);
  const uint32_t loop = loop_ref(ctx, f);
  if (!loop || !place(ctx, inst::end_read{.loop = loop}, kMsgEndRead)) return failed(ctx, kMsgEndRead);
  // The position is read after end_read has been placed, so each exit leads behind that
  // instruction and not onto it.
  for (CodePosition exit : node->exits) sc_put_target(ctx, exit, ctx.position());
  // With the node gone, a further END READ of this file fails until another BEG READ of it is
  // compiled.
  loops.erase(node);
  return true;
}

bool bld_fi_562(sc& ctx, const FileTarget& f, const KeyOperand& key, uint16_t mode, uint8_t on_error) {
  const uint32_t file = control_ref(ctx, f);
  if (!file) return failed(ctx, kMsgRead);
  return place(ctx,
               inst::read_rec{.width = ctx.cond_width,
                              .file = file,
                              .key_length = key.length,
                              .key_offset = key.offset,
                              .key_number = key.number,
                              .key_type = key.type,
                              .access_mode = mode,
                              .on_error = on_error},
               kMsgRead);
}

bool bld_fi_564(sc& ctx, const FileTarget& f, uint8_t on_error) {
  const uint32_t file = control_ref(ctx, f);
  return file ? place(ctx, inst::write_rec{.width = ctx.cond_width, .file = file, .on_error = on_error}, kMsgWrite)
              : failed(ctx, kMsgWrite);
}

bool bld_fi_566(sc& ctx, const FileTarget& f, uint8_t on_error) {
  const uint32_t file = control_ref(ctx, f);
  return file ? place(ctx, inst::rewrite_rec{.width = ctx.cond_width, .file = file, .on_error = on_error}, kMsgRewrite)
              : failed(ctx, kMsgRewrite);
}

bool bld_fi_568(sc& ctx, const FileTarget& f) {
  const uint32_t file = control_ref(ctx, f);
  return file ? place(ctx, inst::delete_rec{.file = file}, kMsgDelete) : failed(ctx, kMsgDelete);
}

bool bld_fi_570(sc& ctx, const FileTarget& f, uint8_t access_option, uint8_t on_error) {
  const uint32_t file = control_ref(ctx, f);
  if (!file) return failed(ctx, kMsgCreate);
  return place(ctx,
               inst::create_file{
                   .width = ctx.cond_width, .file = file, .access_option = access_option, .on_error = on_error},
               kMsgCreate);
}

bool bld_fi_572(sc& ctx, const FileTarget& f, uint8_t on_error) {
  const uint32_t file = control_ref(ctx, f);
  return file ? place(ctx, inst::scratch_file{.width = ctx.cond_width, .file = file, .on_error = on_error}, kMsgScratch)
              : failed(ctx, kMsgScratch);
}

bool bld_fi_574(sc& ctx, const FileTarget& f, const FileTarget* path, uint8_t access_option, uint8_t on_error) {
  const uint32_t file = control_ref(ctx, f);
  // Here 0 has two meanings: no path was asked for, or its lookup failed. The next test separates
  // them by looking at `path` itself.
  const uint32_t path_file = path && file ? control_ref(ctx, *path) : 0;
  if (!file || (path && !path_file)) return failed(ctx, kMsgOpen);
  return place(ctx,
               inst::open_file{.width = ctx.cond_width,
                               .file = file,
                               .path_file = path_file,
                               .access_option = access_option,
                               .on_error = on_error},
               kMsgOpen);
}

// close_option is the character the statement gave: cmpl_close passes '0' or '1', with blank
// already turned into '1'.
bool bld_fi_576(sc& ctx, const FileTarget& f, uint8_t close_option) {
  const uint32_t file = control_ref(ctx, f);
  return file ? place(ctx, inst::close_file{.file = file, .close_option = close_option}, kMsgClose)
              : failed(ctx, kMsgClose);
}

bool bld_fi_578(sc& ctx, const FileTarget* f, uint8_t on_error) {
  const uint32_t file = f ? control_ref(ctx, *f) : 0;
  // A null f is a valid case and goes on with file 0 and unknown_file 1. Only a known file whose
  // reference cannot be resolved is a failure.
  if (f && !file) return failed(ctx, kMsgIfExist);
  return place(ctx,
               inst::if_exist{
                   .width = ctx.cond_width, .file = file, .on_error = on_error, .unknown_file = static_cast<uint8_t>(f == nullptr)},
               kMsgIfExist);
}

bool bld_fi_580(sc& ctx, const FileTarget& f, CodePosition* continue_at) {
  const uint32_t file = control_ref(ctx, f);
  if (!file) return failed(ctx, kMsgScan);
  CodePosition at;
  if (!place(ctx, inst::scan{.file = file, .continue_at = {0, 0}, .option_block = 0}, kMsgScan, &at)) return false;
  // The option block begins right behind the instruction.
  const CodePosition block = ctx.position();
  uint8_t* p = sc_code_at(ctx, at);
  if (!p) return failed(ctx, kMsgScan);
  // Fills option_block, at offset 12 of the instruction: block number in the low 16 bits, offset
  // in the high 16. Block 2, offset 0x30 gives 0x00300002. The caller must therefore compile the
  // options next, before placing other code.
  put_u32(p, 12, static_cast<uint32_t>(block.block) | static_cast<uint32_t>(block.offset) << 16);
  *continue_at = field_of(at, 8);
  return true;
}

std::vector<KeySegment> bld_fi_keypath(pc& p, std::string_view appl, const celem& group, uint8_t count) {
  // All segments start as {0, 0} and the size is fixed at `count`, so callers get `count` entries
  // on every path, including the early return.
  std::vector<KeySegment> segments(count);
  std::array<uint8_t, kCap.size> cap{};
  arb* elements = nullptr;
  if (pc_ap(p, appl, cap)) {
    const std::string_view ver(reinterpret_cast<const char*>(cap.data()) + kCap.field("version").offset, 2);
    elements = pc_design_file(p, p.element_files, fd_element, appl, ver);
  }
  // Reached with null either when the application is not resolved or when its ELEMENT file cannot
  // be had; both end in the same status.
  if (!elements) {
    em_set_count(p, "status", kMsgNoElementFile);
    return segments;
  }
  const uint32_t group_no = group.num("elem_no");
  const std::string_view thru = group.text("ref_name");
  uint8_t filled = 0;
  // The scan is limited to elements with the group's own 8-character file name. The callback
  // answers true to go on and false to stop.
  dd_scan(elements, 2, group.data() + kElement.field("file_name").offset, 8, kElement.size, false,
          "bad read - delem file", [&](const ScannedRecord& r) {
            if (get_u32(r.bytes, kElement.field("elem_no").offset) < group_no) return true;
            const uint8_t cls = r.bytes[kElement.field("elem_class").offset];
            // Once `count` segments are filled, further members are read but dropped, so the
            // vector is never overrun. With group 10, members 11 and 12 and a count of 2, element
            // 10 is skipped by its class and 11 and 12 fill segments 0 and 1.
            if (cls != kGroupClass && cls != kHeaderClass && filled < count)
              segments[filled++] = {get_u16(r.bytes, kElement.field("offset").offset),
                                    get_u16(r.bytes, kElement.field("length").offset)};
            // Tested after the segment is stored, so the through element itself still belongs to
            // the key. It also ends the scan when its class adds no segment.
            return std::string_view(reinterpret_cast<const char*>(r.bytes) + kElement.field("name").offset, 22) != thru;
          });
  return segments;
}

}  // namespace vorn
