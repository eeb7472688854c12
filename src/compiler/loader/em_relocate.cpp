/*
 * Checks the references that a loaded compiled process's sub-files and code hold, and builds the
 * pointer tables for its code blocks, constants, images, file keys and tokens. pl_rloc hands the
 * process to relocate, which drops any earlier relocation, runs the Relocation steps in a fixed
 * order and publishes em.tables only when all of them pass. The steps share em.reloc, where later
 * ones test against what earlier ones stored, and the first fault ends the run as a text that
 * pl_rloc logs. The lookups at the end answer from the same em.reloc.
 */
#include "compiler/loader/em_relocate.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiled/operand_refs.h"
#include "session/token_cache.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/process_blocks.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

// Offsets inside an item record, through its conversion block.
constexpr FieldLayout kItemValueRef = citm_cnv_field("value_ref");
constexpr FieldLayout kItemAltRef = citm_cnv_field("value_alt_ref");
constexpr FieldLayout kItemNullValue = citm_cnv_field("null_value_ref");
constexpr FieldLayout kItemDataType = citm_cnv_field("data_type");
constexpr size_t kItemNullKind = kCitmCnv.offset + 14;  // 0 none, 1 {file, offset}, 2 constant
// The alpha-area fields mean something only for some data types: items() looks at the handle,
// kind, application and domain after it has tested the item's type.
constexpr FieldLayout kItemTokenHandle = nested(kCitmCnv, kCnvAlphaArea.field("token_handle"));
constexpr FieldLayout kItemTokenKind = nested(kCitmCnv, kCnvAlphaArea.field("token_kind"));
constexpr FieldLayout kItemTokenAppl = nested(kCitmCnv, kCnvAlphaArea.field("token_appl"));
constexpr FieldLayout kItemDomain = nested(kCitmCnv, kCnvAlphaArea.field("domain"));

// A frame record's text: the flag word and the constant it names.
constexpr size_t kFrameTextFlag = 132;
constexpr size_t kFrameTextRef = 128;
// A child record's passed fields: the entry count and the constants of
// its two lists (compiled_records.h): the targets (6 bytes each) and the
// moves, whose 16-byte entries have their source at 4 and a flag byte at 8
// (set: the source is a data-list reference).
constexpr size_t kChildEntryCount = 124;
constexpr size_t kChildTargetsRef = 128;
constexpr size_t kChildListRef = 132;
constexpr size_t kChildEntrySize = 16;
constexpr size_t kChildTargetSize = 6;
// The process event points whose code the control block names (1 to 11).
constexpr uint16_t kProcessEventPoints = 11;

class Relocation {
 public:
  Relocation(CompiledProcess& em, std::string_view version, std::string& fault)
      : em_(em), t_(em.reloc), version_(version), fault_(fault) {}

  // The order matters: constants() sizes the table that data_address() tests against, and
  // check_code() reads the tables that code_blocks() and constants() fill. The first step to
  // answer false stops the chain, so the fault text is that step's.
  bool run() {
    return area_table() && code_blocks() && constants() && check_code(em_, fault_) && tokens() && items() &&
           lookups() && frames() && images() && children() && files();
  }

 private:
  bool fail(const std::string& text) {
    fault_ = text;
    return false;
  }

  // References run from 0 to the data-list count inclusive, since the table holds one entry more
  // than its count: with a count of 5, reference 5 passes and 6 fails.
  bool reference(uint32_t r, const char* what) {
    if (r <= em_.data_list_count()) return true;
    return fail(std::string(what) + ": reference " + std::to_string(r) + " beyond the data list");
  }

  // A data address: a constant, or a byte of the control block's prefix.
  bool data_address(uint32_t a, const char* what) {
    // Address 0 means none. Below kCtlReferenceBase the address is a constant's number, and as
    // slot 0 of the table is unused, three constants give a size of 4 and let 1 to 3 pass. From
    // the base on, the distance from it must fall inside the prefix.
    if (a == 0 || (a < kCtlReferenceBase ? a < t_.constants.size() : a - kCtlReferenceBase < kCtlPrefixSize))
      return true;
    return fail(std::string(what) + ": data address " + std::to_string(a) + " names nothing");
  }

  // Every record of a sub-file, in key order, read into a room of rec_len
  // bytes (zeros past a shorter record), or with rec_len 0 handed where it
  // lies (only its length bytes are there to look at).
  template <typename Each>
  bool each_record(SubFile which, uint16_t rec_len, Each each) {
    arb* sub = em_.sub(which);
    // A sub-file the process does not have counts as one without records, so the steps need no
    // test of their own for it.
    if (!sub) return true;
    if (!start_at(sub, 0, nullptr, 0)) return sub->status == kFmNotFound || fail("a sub-file cannot be read");
    // One room serves all the records, so what each is handed holds good only until it returns; a
    // pointer kept from it would show the next record's bytes.
    std::vector<uint8_t> room(rec_len);
    uint16_t length = 0;
    for (;;) {
      const uint8_t* record = nullptr;
      if (rec_len == 0) record = read_next_in_place(sub, &length);
      else if (read_next_into(sub, room.data(), rec_len, &length)) record = room.data();
      if (!record) break;
      if (!each(record, length)) return false;
    }
    // Running out of records leaves kFmNotFound. Another status means the walk broke off early,
    // which must not pass for the end of the sub-file.
    return sub->status == kFmNotFound || fail(std::string(sub_file_info(which).name) + " cannot be read to its end");
  }

  // Records 1 to n of a keyless sub-file by their record addresses.
  bool addressed_records(SubFile which, uint32_t n, std::vector<uint8_t*>& out, size_t first) {
    // The caller sizes out to at least first + n slots beforehand. With n 0 a missing sub-file
    // passes. The slots keep the addresses fm_read_addr gives, not copies, so the sub-file has to
    // stay open as long as the tables are used.
    arb* sub = em_.sub(which);
    for (uint32_t r = 1; r <= n; ++r) {
      uint8_t* record = sub ? fm_read_addr(sub, r) : nullptr;
      if (!record) return fail(std::string(sub_file_info(which).name) + " record " + std::to_string(r) + " missing");
      out[first + r - 1] = record;
    }
    return true;
  }

  // Counted where the records lie: a room of the longest record's size,
  // cleared for every sub-file, cost more than the count itself.
  uint32_t records_of(SubFile which) {
    uint32_t n = 0;
    // The comma expression counts the record and then answers true, which keeps the walk going.
    each_record(which, 0, [&](const uint8_t*, uint16_t) { return ++n, true; });
    return n;
  }

  bool area_table() {
    const uint32_t n = em_.data_list_count();
    // The table holds entries 0 to n, so a count of 2 needs exactly three entries. The comparison
    // is for equality: a longer table is refused as well as a shorter one.
    if (em_.data_list.size() != (size_t{n} + 1) * kDlf.size) return fail("the data-list table does not match its count");
    // With a count of 0 the slots stay empty, and relocate then publishes a null slot pointer with
    // a count of 0.
    if (n) t_.area_slots.assign(size_t{n} + 1, nullptr);
    return reference(em_.u32("primary_record_ref"), "primary record") &&
           reference(em_.u32("primary_copy_ref"), "primary copy");
  }

  bool code_blocks() {
    const uint32_t n = records_of(SubFile::IN);
    // The number of blocks is narrowed to 16 bits in check_code and in relocate, so a count that
    // could wrap there has to be stopped here.
    if (n >= 0xFFFF) return fail("too many code blocks");
    t_.code_blocks.assign(n, nullptr);
    return addressed_records(SubFile::IN, n, t_.code_blocks, 0);
  }

  bool constants() {
    const uint32_t n = records_of(SubFile::CN);
    // Constant numbers must stay below kCtlReferenceBase, or data_address could not tell a
    // constant from a byte of the control block.
    if (n != em_.count("constant_count") || n >= kCtlReferenceBase)
      return fail("the constants do not match their count");
    // Slot 0 stays null and constant r goes to slot r, so a constant's number indexes the table
    // without adjustment.
    t_.constants.assign(size_t{n} + 1, nullptr);
    return addressed_records(SubFile::CN, n, t_.constants, 1);
  }

  bool tokens() {
    return each_record(SubFile::CT, kCtok.size, [&](const uint8_t* r, uint16_t) {
      t_.token_handles.push_back(load_token(r + kCtok.field("application").offset, r[kCtok.field("zero_3").offset],
                                            r + kCtok.field("domain").offset));
      return true;
    });
  }

  uint16_t load_token(const uint8_t* appl, uint8_t kind, const uint8_t* domain) {
    char ver[2] = {' ', ' '};
    // The version is cut to two characters, and a shorter one keeps the blanks set above: "7"
    // becomes "7" and a blank.
    std::memcpy(ver, version_.data(), std::min<size_t>(version_.size(), 2));
    return cv_load_token(reinterpret_cast<const char*>(appl), ver, kind, reinterpret_cast<const char*>(domain));
  }

  bool items() {
    return each_record(SubFile::IT, kCitm.size, [&](const uint8_t* r, uint16_t) {
      if (!reference(get_u32(r, kItemValueRef.offset), "item value") ||
          !reference(get_u32(r, kItemAltRef.offset), "item second value") ||
          !reference(get_u32(r, kCitm.field("lookup_key_ref").offset), "item lookup key"))
        return false;
      // What this word means depends on the kind byte. For kind 1 the low half is the file number
      // and the high half the offset, so 0x00200003 is offset 32 in the null image of file 3.
      const uint32_t null_value = get_u32(r, kItemNullValue.offset);
      switch (r[kItemNullKind]) {
        case 0: break;
        case 1:
          // The address is not kept. The call proves that the file and offset exist, and leaves
          // the null image in em.reloc for pl_null_value to find later.
          if (!pl_resolve_cfi(em_, static_cast<uint16_t>(null_value), static_cast<uint16_t>(null_value >> 16), 2))
            return fail("item null value: no such file image");
          break;
        case 2:
          if (!data_address(null_value, "item null value")) return false;
          break;
        default: return fail("bad citm NULL type");
      }
      const uint8_t type = r[kItemDataType.offset];
      // The stored handle only tells that the item has a token. Its value is not reused: the token
      // is loaded again from its application, kind and domain, and the new handle joins those of
      // tokens().
      if ((type == 1 || type == 2 || type == 13) && get_u32(r, kItemTokenHandle.offset))
        t_.token_handles.push_back(load_token(r + kItemTokenAppl.offset, r[kItemTokenKind.offset], r + kItemDomain.offset));
      return true;
    });
  }

  bool lookups() {
    return each_record(SubFile::DL, kCdlu.size, [&](const uint8_t* r, uint16_t) {
      return reference(get_u32(r, kCdlu.field("record_copy_ref").offset), "lookup record copy");
    });
  }

  bool frames() {
    return each_record(SubFile::FR, kCfrm.size, [&](const uint8_t* r, uint16_t) {
      // With a zero flag word the reference is not looked at, whatever it holds.
      return !get_u16(r, kFrameTextFlag) || data_address(get_u32(r, kFrameTextRef), "frame text");
    });
  }

  // Each image gets an access block on the items and one on the
  // characters, each limited to the image's own records (their key 0
  // begins with the image's number).
  bool images() {
    if (!em_.sub(SubFile::IT) && !em_.sub(SubFile::CR)) return true;
    return each_record(SubFile::IM, kCimg.size, [&](const uint8_t* r, uint16_t) {
      // The entry joins the table before its attaches, so an access block attached before a later
      // failure is already in em.reloc when relocate calls close_relocation.
      RelocatedImage& image = t_.images.emplace_back();
      image.image_no = get_u32(r, kCimg.field("image_id").offset);
      return attach_image(SubFile::IT, image.image_no, image.items, "pl_rloc() - attach to citm_arb failed") &&
             attach_image(SubFile::CR, image.image_no, image.characters, "pl_rloc() - attach to cchr_arb failed");
    });
  }

  bool attach_image(SubFile which, uint32_t image_no, arb*& out, const char* what) {
    arb* sub = em_.sub(which);
    if (!sub) return true;
    uint8_t key[4];
    put_u32(key, 0, image_no);
    out = fm_attach_prefix(sub, 0, key, sizeof key, ctl.sys_level);
    return out || fail(what);
  }

  bool children() {
    return each_record(SubFile::CL, kCchld.size, [&](const uint8_t* r, uint16_t) {
      const uint32_t entries = get_u32(r, kChildEntryCount);
      if (!entries) return true;
      const uint32_t list = get_u32(r, kChildListRef);
      const uint32_t targets = get_u32(r, kChildTargetsRef);
      if (!data_address(list, "child move list") || !data_address(targets, "child move list")) return false;
      // data_address also accepts 0 and control block addresses, but both lists are read as
      // records of "CN", so only a constant's number will do. It also follows that the sub-file
      // exists, which is why cn is used without a null test.
      if (list == 0 || list >= kCtlReferenceBase) return fail("child move list is no constant");
      if (targets == 0 || targets >= kCtlReferenceBase) return fail("child target list is no constant");
      arb* cn = em_.sub(SubFile::CN);
      // fm_read_addr is called for the record length it leaves in cn, so each length must be
      // compared before the next read replaces it. Three entries need 18 bytes of targets and 48
      // bytes of moves.
      if (!fm_read_addr(cn, targets) || size_t{entries} * kChildTargetSize > cn->record_length)
        return fail("child target list shorter than its count");
      const uint8_t* moves = t_.constants[list];
      if (!fm_read_addr(cn, list) || size_t{entries} * kChildEntrySize > cn->record_length)
        return fail("child move list shorter than its count");
      for (uint32_t e = 0; e < entries; ++e) {
        const uint8_t* entry = moves + size_t{e} * kChildEntrySize;
        const uint32_t value = get_u32(entry, 4);
        // The flag byte picks the bound: value 5 is entry 5 of the data list when it is set, and
        // constant 5 when it is zero.
        if (entry[8] ? !reference(value, "child move") : !data_address(value, "child move")) return false;
      }
      return true;
    });
  }

  // Each file's key array from "KD" and its segments from "SD", native.
  bool files() {
    return each_record(SubFile::FI, kCfi.size, [&](const uint8_t* r, uint16_t) {
      if (!reference(get_u32(r, kCfi.field("control_ref").offset), "file control area") ||
          !reference(get_u32(r, kCfi.field("record_ref").offset), "file record"))
        return false;
      // The file may have an entry already, because items() can reach it through pl_resolve_cfi
      // before this step runs.
      RelocatedFile& file = relocated_file(t_, get_u16(r, kCfi.field("file_no").offset));
      const uint8_t keys = r[cfi_fdb_field("key_count").offset];
      // A file without keys keeps an empty key array, for which pl_file_keys answers null.
      if (!keys) return true;
      return key_array(file, get_u32(r, cfi_fdb_field("keys_ref").offset), keys);
    });
  }

  bool key_array(RelocatedFile& file, uint32_t kd_record, uint8_t keys) {
    arb* kd = em_.sub(SubFile::KD);
    const uint8_t* kdbs = kd && kd_record ? fm_read_addr(kd, kd_record) : nullptr;
    if (!kdbs || size_t{keys} * kKdbImageSize > kd->record_length) return fail("bad kdb read");
    uint32_t sd_record = 0;
    size_t segments = 0;
    for (uint8_t k = 0; k < keys; ++k) {
      uint32_t ref = 0;
      // The segments of all the keys lie in one "SD" record, the one the first key names; what
      // later keys name goes into ref and is dropped.
      file.keys.push_back(decode_kdb(std::span<const uint8_t, kKdbImageSize>(kdbs + k * kKdbImageSize, kKdbImageSize),
                                     k == 0 ? &sd_record : &ref));
      segments += file.keys.back().seg_count;
    }
    arb* sd = em_.sub(SubFile::SD);
    const uint8_t* segs = sd && sd_record ? fm_read_addr(sd, sd_record) : nullptr;
    if (!segs || segments * kKeySegImageSize > sd->record_length) return fail("bad sdb read");
    for (size_t s = 0; s < segments; ++s)
      file.segs.push_back(decode_key_seg(std::span<const uint8_t, kKeySegImageSize>(segs + s * kKeySegImageSize,
                                                                                    kKeySegImageSize)));
    // Each key takes the next run of segments.
    size_t first = 0;
    // The pointers are set only now that file.segs is complete, since growing the vector could
    // move its elements and leave them dangling. Keys of 2, 1 and 3 segments start at 0, 2 and 3.
    for (kdb& key : file.keys) {
      key.segs = file.segs.data() + first;
      first += key.seg_count;
    }
    return true;
  }

  CompiledProcess& em_;
  RelocatedTables& t_;
  std::string_view version_;
  std::string& fault_;
};

}  // namespace

// The last block's code ends where only zero bytes follow; an instruction
// whose own last bytes are zero moves the end on, one word at a time.
bool decode_blocks(const std::vector<uint8_t*>& blocks, std::vector<DecodedInstruction>& code, std::string& fault) {
  // A process without code blocks is valid and decodes to no instructions.
  if (blocks.empty()) {
    code.clear();
    return true;
  }
  std::vector<CodeBlockView> views;
  for (uint8_t* block : blocks) views.emplace_back(block, kCodeBlockSize);
  const uint8_t* last = views.back().data();
  uint16_t end = kCodeBlockUsable;
  while (end >= 4 && get_u32(last, end - 4u) == 0) end = static_cast<uint16_t>(end - 4);
  // The longest run of zero bytes an instruction ends in.
  constexpr uint16_t kZeroTail = 128;
  // If the last nonzero word ends at 100, the ends tried are 100, 104 and so on up to 228, or up
  // to the usable size if that is less. When none decodes, the fault of the last try is the one
  // reported.
  const uint16_t last_try = static_cast<uint16_t>(std::min<uint32_t>(end + kZeroTail, kCodeBlockUsable));
  for (;; end = static_cast<uint16_t>(end + 4)) {
    if (decode_code(views, end, code, fault)) return true;
    if (end >= last_try) return false;
  }
}

namespace {

// Where the interpreter may start decoding: where a decoded instruction
// begins, or in the zero words after the last one (which it refuses as a
// missing instruction). Anywhere else it would take operand bytes, or bytes
// past the code, for an instruction whose references were never checked.
class CodeStarts {
 public:
  explicit CodeStarts(const std::vector<DecodedInstruction>& code) {
    for (const DecodedInstruction& d : code) starts_.push_back(d.at);
    if (!code.empty()) {
      const DecodedInstruction& last = code.back();
      last_block_ = last.at.block;
      // This is the first byte after the last instruction. If that one starts at 96 and takes 12
      // bytes, holds accepts 108 and 112 in its block, but neither 100 nor 110.
      zeros_from_ = last.at.offset + last.placed_size();
    }
  }
  bool holds(CodePosition p) const {
    if (p.block == last_block_ && p.offset >= zeros_from_ && p.offset < kCodeBlockUsable && p.offset % 4 == 0)
      return true;
    // The search needs starts_ sorted by block and then offset, the order in which the constructor
    // receives the instructions.
    return std::binary_search(starts_.begin(), starts_.end(), p, [](CodePosition a, CodePosition b) {
      return a.block != b.block ? a.block < b.block : a.offset < b.offset;
    });
  }

 private:
  std::vector<CodePosition> starts_;  // in code order, which is position order
  uint16_t last_block_ = 0;
  uint32_t zeros_from_ = 0;
};

// The code positions an instruction names (its code operands), each at an
// instruction's start.
bool code_operands_land(const DecodedInstruction& d, const CodeStarts& starts, std::string& fault) {
  for (size_t i = 0; i < d.layout->operands.size() && i < d.operands.size(); ++i) {
    if (d.layout->operands[i].kind != OperandKind::code) continue;
    // The operand packs the block in its low half and the offset in its high half: 0x00400002 is
    // offset 64 of block 2.
    const CodePosition target{static_cast<uint16_t>(d.operands[i] & 0xFFFF), static_cast<uint16_t>(d.operands[i] >> 16)};
    if (target.none() || d.layout->opcode == kOpContinuation || starts.holds(target)) continue;
    fault = "reference fault at " + position_text(d.at) + ": " + opcode_name(d.opcode) + " " +
            std::string(d.layout->operands[i].name) + "=" + position_text(target) + " names no instruction's start";
    return false;
  }
  return true;
}

// The control block's entries of the process event points: none (record 0
// or kNoCode), or an instruction's start.
bool event_points_land(const CompiledProcess& em, const CodeStarts& starts, std::string& fault) {
  for (uint16_t n = 1; n <= kProcessEventPoints; ++n) {
    // Entries are 4 bytes apart and counted from 1, so the word at kEmEventPointRefs itself is not
    // read.
    const uint32_t reference = get_u32(em.block.data(), kEmEventPointRefs + 4u * n);
    const CodePosition entry{code_ref_record(reference), code_ref_offset(reference)};
    // Block 0 has to be skipped before holds is asked: with no code at all last_block_ is 0, and
    // holds would accept positions in that block.
    if (entry.block == 0 || entry.block == kNoCode || starts.holds(entry)) continue;
    fault = "event point " + std::to_string(n) + " starts at " + position_text(entry) + ", no instruction's start";
    return false;
  }
  return true;
}

}  // namespace

// Works from em.reloc rather than em.tables, because it runs in the middle of relocation, before
// relocate fills em.tables. The code blocks and constants must be in place by then.
bool check_code(const CompiledProcess& em, std::string& fault) {
  const RelocatedTables& t = em.reloc;
  std::vector<DecodedInstruction> code;
  if (!decode_blocks(t.code_blocks, code, fault)) return false;
  const ReferenceBounds bounds{static_cast<uint16_t>(t.code_blocks.size()),
                               static_cast<uint32_t>(t.constants.empty() ? 0 : t.constants.size() - 1),
                               em.data_list_count()};
  const CodeStarts starts(code);
  for (const DecodedInstruction& d : code)
    if (!check_references(d, bounds, fault) || !code_operands_land(d, starts, fault)) return false;
  return event_points_land(em, starts, fault);
}

bool relocate(CompiledProcess& em, std::string_view version, std::string& fault) {
  // The steps append to their tables, so a second relocation has to start from empty ones.
  close_relocation(em);
  if (!Relocation(em, version, fault).run()) {
    close_relocation(em);
    return false;
  }
  RelocatedTables& t = em.reloc;
  // em.tables borrows the storage of the vectors in em.reloc. Those vectors must not grow or be
  // cleared while these pointers are in use.
  em.tables.code_blocks = t.code_blocks.data();
  em.tables.code_block_count = static_cast<uint16_t>(t.code_blocks.size());
  em.tables.constants = t.constants.data();
  em.tables.constant_count = static_cast<uint32_t>(t.constants.empty() ? 0 : t.constants.size() - 1);
  em.tables.slots = t.area_slots.empty() ? nullptr : t.area_slots.data();
  em.tables.slot_count = em.data_list_count();
  t.done = true;
  return true;
}

bool pl_rloc(pcb& p) {
  if (!p.em) {
    sys_err("PL", __LINE__, "pl_rloc() - got a NULL em pointer");
    return false;
  }
  std::string fault;
  const std::string_view version = field_text(p.request, kInvocReq.field("version"));
  if (relocate(*compiled_of(p.em), version, fault)) return true;
  const std::string_view name = compiled_of(p.em)->text("name");
  sys_err("PL", __LINE__, "pl_rloc() - %.*s: %s", static_cast<int>(name.size()), name.data(), fault.c_str());
  return false;
}

// Mode 1 gives the file's initial image, any other mode its null image. The result is the address
// of the byte at offset, or null after a logged error when the file is unknown, no image can be
// had or the offset lies outside the record.
uint8_t* pl_resolve_cfi(CompiledProcess& em, uint16_t file_no, uint16_t offset, int mode) {
  std::array<uint8_t, kCfi.size> record{};
  uint8_t key[2];
  put_u16(key, 0, file_no);
  arb* fi = em.sub(SubFile::FI);
  if (!fi || !read_by_key(fi, 1, key, sizeof key, record.data(), kCfi.size)) {
    sys_err("PL", __LINE__, "Cannot read cfi_rec");
    return nullptr;
  }
  RelocatedFile& file = relocated_file(em.reloc, file_no);
  // A reference to the slot in em.reloc, so the image fetched below is stored there and later
  // calls for the same file and mode reuse it.
  const uint8_t*& image = mode == 1 ? file.initial_image : file.null_image;
  fdb fd = decode_fdb(std::span<const uint8_t, kFdbImageSize>(record.data(), kFdbImageSize));
  if (!image) image = fm_cache(fd, mode == 1 ? kImageInitial : kImageNull);
  // The offset must be less than the record length: in a 100-byte record 99 is the last one
  // accepted.
  if (!image || offset >= fd.rec_len) {
    sys_err("PL", __LINE__, "pl_resolve_cfi() - no image or offset %u beyond it", offset);
    return nullptr;
  }
  // Callers share the cached image, so a write through this pointer would show in what later calls
  // return.
  return const_cast<uint8_t*>(image) + offset;
}

const uint8_t* pl_null_value(pcb* process, uint32_t reference) {
  if (!process || !process->em) return nullptr;
  return pl_resolve_cfi(*compiled_of(process->em), static_cast<uint16_t>(reference & 0xFFFF),
                        static_cast<uint16_t>(reference >> 16), 2);
}

// Null stands for no process, a file that relocation has no entry for, and a file without keys
// alike. The array belongs to em.reloc and is good only as long as the relocation stands.
kdb* pl_file_keys(pcb* process, uint16_t file_no) {
  if (!process || !process->em) return nullptr;
  for (RelocatedFile& f : compiled_of(process->em)->reloc.files)
    if (f.file_no == file_no) return f.keys.empty() ? nullptr : f.keys.data();
  return nullptr;
}

}  // namespace vorn
