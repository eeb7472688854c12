// The item step (pcitm): one compiled item ("IT", kCitm) per ITEM record of
// the process. An item is a field shown in an image: its conversion block,
// its place (inside the image, over no other item and no image text), the
// code of its field's constraints, its display attributes and character
// records, its totals and sums, its lookup of another file, and the
// starting value of the primary file's key.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "compiled/em_files.h"
#include "compiler/context/compile_errors.h"
#include "compiler/context/data_references.h"
#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/item_steps.h"
#include "compiler/context/scan_records.h"
#include "compiler/context/sums.h"
#include "compiler/process_build/primary_file.h"
#include "compiler/process_build/process_build.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/characteristic_bits.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/process_request.h"
#include "files/driver_interface/access_block.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint16_t kItemKeyLength = 12;  // "IT" key 0: image id, row, column
constexpr uint8_t kKindTotal = 4;        // ITEM byte 59 of a total item

size_t it(std::string_view name) { return kCitm.field(name).offset; }
size_t di(std::string_view name) { return kItem.field(name).offset; }

// The corners are inclusive, so columns 1 to 5 meet columns 5 to 9 but not 6 to 9. The 64-bit
// members hold both the unsigned starts and the signed ends without wrapping.
struct Rectangle {
  int64_t row, column, last_row, last_column;
  bool meets(const Rectangle& o) const {
    return row <= o.last_row && o.row <= last_row && column <= o.last_column && o.column <= last_column;
  }
};

Rectangle rectangle_of(const ItemRecord& m) {
  return {get_u32(m.data(), it("row")), get_u32(m.data(), it("column")), get_int(m.data(), kCitm.field("last_row")),
          get_int(m.data(), kCitm.field("last_column"))};
}

// Compiles the items one after another. The statement files, the total counter and the key map
// live for the whole run, while accumulating_, total_ and copy_ref_ belong to the item in hand: an
// early step of one_item sets them and later steps read them.
class ItemStep {
 public:
  explicit ItemStep(pc& p) : p_(p), type_(p.dproc[kProcess.field("proc_type").offset]) {}

  void run() {
    const auto& design = p_.design[static_cast<size_t>(DesignSlot::item)];
    if (!design || !p_.it_file) return;
    // When the second file cannot be created the first is already open, so the failure path also
    // goes through drop_statement_files, which accepts null pointers.
    if (!pc_create_fi(constraints_, fd_pc_stmt, "constraint file create fail", p_.level) ||
        !pc_create_fi(totals_, fd_pc_stmt, "contraint dstmt file create fail", p_.level))
      return drop_statement_files();
    if (pc_start_dsn(p_, DesignSlot::item)) {
      std::array<uint8_t, kItem.size> d{};
      uint16_t length = 0;
      while (read_next_into(design->scoped, d.data(), kItem.size, &length)) one_item(d.data());
    }
    // Lookups and totals wait until the last item is read, because a later item may still continue
    // a group key or add a TOTAL statement. Both must be finished before the statement files are
    // removed.
    finish_lookups();
    compile_totals();
    drop_statement_files();
  }

 private:
  void error(const uint8_t* d, uint32_t message, std::string_view name) {
    pc_add_cmpl_err(p_, static_cast<uint16_t>(CmplErrKind::item), {d, kItem.size}, message, name);
  }

  bool in_primary_file(const celem& e) const {
    const uint32_t area = get_u32(p_.em.data(), kEmControl.field("primary_area").offset);
    // Area 0 means there is no primary file; without that test a field whose area code is 0 would
    // match.
    return area != 0 && e.kind() == kCelemFileField && e.num("area_code") == area;
  }

  // Step by step, as the item's record is built; a refused item is
  // reported (unless it lies outside its image) and not written.
  void one_item(const uint8_t* d) {
    // An occurrence of 0 in the design counts as 1. The offset calculation in conversion()
    // subtracts 1 from it and relies on this.
    const uint16_t occurrence = std::max<uint16_t>(get_u16(d, di("occurs")), 1);
    // The ITEM record is read through the layouts of the frame and image keys, so its leading
    // bytes must keep the same offsets as theirs.
    std::optional<FrameRecord> frame = pc_find_cfrm(p_, d[kFrame.field("frame_class").offset],
                                                    get_u32(d, kFrame.field("frame_no").offset));
    std::optional<ImageRecord> image = pc_find_cimg(p_, frame ? &*frame : nullptr, d[kImageKey.field("image_no").offset]);
    if (!image) return;
    const uint32_t row = get_u32(d, di("row")), column = get_u32(d, di("col"));
    const uint32_t image_rows = get_u32(image->data(), kCimg.field("rows").offset);
    const uint32_t image_columns = get_u32(image->data(), kCimg.field("columns").offset);
    // An item that starts below or to the right of its image is skipped silently. In an image of
    // 24 rows, an item at row 25 vanishes without a message, while one at row 24 that is 2 rows
    // high is reported by placed().
    if (row > image_rows || column > image_columns) return;
    const std::string_view appl = field_text(d, kItem.field("field_appl"));
    const std::string_view name = field_text(d, kItem.field("field_name"));
    if (row < 1 || column < 1) return error(d, kMsgItemBeyondImage, name);
    celem e;
    if (!pc_fld(p_, appl, name, occurrence, e)) {
      // A missing application is reported only when it is the one being compiled; an item whose
      // field belongs to another, missing application is left out without a message.
      if (p_.status != kMsgNoApplication || appl == std::string_view(p_.application, 3)) error(d, p_.status, name);
      return;
    }
    // The count itself is raised in write_item, after a successful write. With 7 items written
    // this one is number 8, and if it is refused the next item becomes number 8 instead.
    const uint32_t number = em_count(p_, "item_count") + 1;
    const uint8_t priority = type_ == kProcOutput ? 0 : d[di("priority")];
    register_in_image(*image, number, priority);

    ItemRecord m{};
    // The order of the next steps matters: conversion() must come before fill(), which takes the
    // item's size from the stored block, and fill() before placed(), which tests the last row and
    // column that fill() works out.
    if (!totals_and_sums(d, (*frame)[kCfrm.field("frame_class").offset], e, occurrence, *image, m)) return;
    if (!conversion(d, e, occurrence, m)) return;
    fill(d, e, occurrence, number, priority, m);
    put_u32(m.data(), it("image_id"), get_u32(image->data(), kCimg.field("image_id").offset));
    if (!placed(d, *image, m, name)) return;
    // Constraints and totals follow the placement test, so a misplaced item leaves no code or
    // statement behind. The constraint code and the attributes must be in the record before
    // write_item stores it.
    constraints(d, e, occurrence, m);
    if (accumulating_) pc_itm_cnst(p_, totals_, d, occurrence, total_counter_);
    ChunkBits bits = attributes(d, e, m);
    if (!write_item(m)) return;
    // Literals and input positions get the same bits here; the difference between them comes from
    // the bits that the chunk cutting clears for literals.
    pc_itm(m, p_.cr_file, bits, bits);
    // These three steps change the record after it was written and store it again through
    // rewrite_item, so they need it in the file already.
    file_lookup_number(d, e, m);
    lookup(d, m);
    start_value(d, e, m);
  }

  void register_in_image(ImageRecord& image, uint32_t number, uint8_t priority) {
    uint8_t* r = image.data();
    // The image keeps the highest priority of its items: 3 followed by 1 stays 3.
    r[kCimg.field("priority").offset] = std::max(r[kCimg.field("priority").offset], priority);
    // Item numbers start at 1, so 0 means that no item has been entered yet. The first number is
    // set once, the last one moves on with each item.
    if (get_u16(r, kCimg.field("first_item").offset) == 0) put_u16(r, kCimg.field("first_item").offset, uint16_t(number));
    put_u16(r, kCimg.field("last_item").offset, static_cast<uint16_t>(number));
    pc_rewrite_by_id(p_.im_file, r, kCimg.size, kCimg.field("image_id").offset, "cimage rewrite failed");
  }

  // An accumulating item (frame class 0) keeps the reference of its field's
  // first occurrence; a total item (frame class 2, or a detail item that
  // does not accumulate) the sum of its occurrence. A detail frame's total
  // item is the one the standard subtotal prints each range's total by.
  bool totals_and_sums(const uint8_t* d, uint8_t frame_class, const celem& e, uint16_t occurrence, ImageRecord& image,
                       ItemRecord& m) {
    // Both flags are set before the early return, so an ordinary item cannot inherit them from the
    // item before it.
    accumulating_ = frame_class == 0 && d[di("accumulate") + 1] != 0;
    total_ = (frame_class == 2 || (frame_class == 0 && !accumulating_)) && d[di("item_kind")] == kKindTotal;
    const bool total = total_;
    if (!accumulating_ && !total) return true;
    celem first;
    // The field is looked up again as occurrence 1, since e stands for the occurrence shown. An
    // accumulating item stores the address of this first one, and a sum is requested by the first
    // one and the occurrence number.
    if (!pc_fld(p_, field_text(d, kItem.field("field_appl")), e.text("name"), 1, first)) {
      error(d, p_.status, e.text("name"));
      return false;
    }
    uint8_t* r = image.data();
    if (total) {
      const uint16_t sum = pc_sum(p_, field_text(d, kItem.field("field_appl")), first, occurrence, kSumTotal);
      if (sum == kNoSum) return false;
      // sum_or_ref has two meanings: the number of a sum for a total item, the reference of the
      // field for an accumulating one.
      put_u32(m.data(), it("sum_or_ref"), sum);
      put_u16(m.data(), it("total_occurrence"), occurrence);
      r[kCimg.field("has_total").offset] = 1;
    } else {
      put_u32(m.data(), it("sum_or_ref"), first.address());
      r[kCimg.field("accumulating").offset] = 1;
      em_set_count(p_, "accumulating", 1);
    }
    // This writes the same buffer that register_in_image changed, so the priority and item numbers
    // set there are kept.
    pc_rewrite_by_id(p_.im_file, r, kCimg.size, kCimg.field("image_id").offset, "cimage rewrite failed");
    return true;
  }

  // The item's conversion block, its references in place of addresses.
  bool conversion(const uint8_t* d, const celem& e, uint16_t occurrence, ItemRecord& m) {
    sitm source;
    cnv block;
    const char* ver = p_.version;
    if (!cv_bld_sitm(source, e.data(), d, p_.application, ver) || !cv_cmpl(block, source, nullptr)) {
      error(d, block.status, e.text("name"));
      return false;
    }
    // Occurrences lie one field length apart: offset 40, length 6 and occurrence 3 give 40 + 2 * 6
    // = 52.
    const uint32_t offset = e.num("offset") + (occurrence - 1u) * e.length();
    copy_ref_ = pc_get_ira(p_, field_text(d, kItem.field("field_appl")), e.num("area_code"), kDlfCopy2, offset);
    block.refs.value = e.address();
    block.refs.value_alt = copy_ref_;
    // The null value: a {file, offset} pair in the file's null image, or
    // the work field's constant.
    block.refs.null_value = e.null_value_ref();
    block.value_indirect = total_ ? 0 : 1;
    block.alt_indirect = 1;
    block.address_mode = 0;
    std::array<uint8_t, kCnvImageSize> image{};
    cnv_store(block, image.data());
    // totals_and_sums has already put these two values into the record. They are saved before the
    // block's image is copied over it and put back afterwards, so the copy cannot lose them.
    const uint32_t sum = get_u32(m.data(), it("sum_or_ref"));
    const uint16_t total = get_u16(m.data(), it("total_occurrence"));
    std::memcpy(m.data() + kCitmCnv.offset, image.data(), image.size());
    m[kCitmCnv.offset + 14] = e.kind();  // the null value's kind
    put_u32(m.data(), it("sum_or_ref"), sum);
    put_u16(m.data(), it("total_occurrence"), total);
    return true;
  }

  // Expects the conversion block in m and copy_ref_ set, both by conversion(). Fields not
  // mentioned here keep the zero of the new record or what the earlier steps stored.
  void fill(const uint8_t* d, const celem& e, uint16_t occurrence, uint32_t number, uint8_t priority, ItemRecord& m) {
    uint8_t* r = m.data();
    put_u32(r, it("row"), get_u32(d, di("row")));
    put_u32(r, it("column"), get_u32(d, di("col")));
    r[it("item_byte_201")] = d[di("accumulate")];
    const int32_t rows = get_int(r, citm_cnv_field("rows")), columns = get_int(r, citm_cnv_field("columns"));
    // The last position is inclusive: row 5 with 3 rows ends in row 7. A block with 0 rows gives a
    // last row before the first, which placed() refuses.
    put_u32(r, it("last_row"), static_cast<uint32_t>(int32_t(get_u32(d, di("row"))) + rows - 1));
    put_u32(r, it("last_column"), static_cast<uint32_t>(int32_t(get_u32(d, di("col"))) + columns - 1));
    put_u16(r, it("item_no"), static_cast<uint16_t>(number));
    r[it("priority")] = priority;
    const bool numeric = cnv_type_is_number(e.type());
    // A numeric field whose null value is a blank gets the switch regardless of the design; for
    // other fields option_57 decides.
    r[it("null_blank")] = numeric && e.chr("null_value") == ' ' ? 1 : d[di("option_57")] == '1';
    r[it("switch_58")] = d[di("flag_58")] == '1';
    const uint8_t kind = d[di("item_kind")];
    const bool primary = in_primary_file(e);
    // A field of the primary file becomes kind 1 unless it is of kind 2 or 3. The design's own
    // kind stays in item_byte_59, so a total item on a primary field has 1 here and 4 there.
    r[it("item_kind")] = primary && kind != 2 && kind != 3 ? 1 : kind;
    r[it("switch_60")] = d[di("flag_60")] == '1';
    r[it("redisplay")] = d[di("redisplay")] == '1';
    // The first key item's own lookup flag: its numeric value, when it did
    // not change, spares the related file a read.
    r[it("keep_numeric_compare")] = d[di("lookup_flags")] == '1';
    std::memcpy(r + it("field_appl"), d + di("field_appl"), 3);
    std::memcpy(r + it("field_name"), e.data() + kElement.field("name").offset, 22);
    put_u16(r, it("occurrence"), occurrence);
    put_u32(r, it("copy_ref"), copy_ref_);
    put_u32(r, it("area"), e.num("area_code"));
    put_u32(r, it("record_offset"), e.num("offset"));
    put_u16(r, it("primary_fld_no"), primary ? static_cast<uint16_t>(e.num("fld_no")) : 0);
    // Marks the item as having no constraint code; constraints() replaces the value when it
    // compiles some.
    put_u32(r, it("constraint_code"), kNoCodeRef);
    r[it("alpha_option")] = static_cast<uint8_t>(e.num("alpha_option"));
    r[it("alpha_subkind")] = static_cast<uint8_t>(e.num("alpha_subkind"));
    r[it("item_byte_59")] = kind;
    r[it("item_bytes_202")] = d[di("accumulate") + 1];
    r[it("item_bytes_202") + 1] = d[di("option_203")];
    for (uint32_t i = 0; i < 3; ++i)
      put_u32(r, kCitm.field("codes").at(i).offset,
              static_cast<uint32_t>(four_digit_number(field_text(e.data(), kElement.field("codes").at(i)))));
    // A hidden item gets blank headings instead of the field's, so its headings do not show
    // either.
    const bool hidden = d[di("hidden")] == '1';
    for (std::string_view h : {"heading_1", "heading_2"}) {
      if (hidden) std::memset(r + it(h), ' ', 30);
      else std::memcpy(r + it(h), e.data() + kElement.field(h).offset, 30);
    }
  }

  // Inside the image, over no other item and no text of the image.
  bool placed(const uint8_t* d, const ImageRecord& image, const ItemRecord& m, std::string_view name) {
    const Rectangle r = rectangle_of(m);
    const int64_t rows = get_int(image.data(), kCimg.field("rows")), columns = get_int(image.data(), kCimg.field("columns"));
    if (r.last_row > rows || r.last_column > columns || r.last_row < r.row || r.last_column < r.column) {
      error(d, kMsgItemBeyondImage, name);
      return false;
    }
    // The item is not in the file yet, so it cannot meet itself. Of two overlapping items the one
    // compiled first stays and the later one is refused.
    if (over_item(image, r) || over_text(image, r)) {
      error(d, kMsgItemOverlap, name);
      return false;
    }
    return true;
  }

  bool over_item(const ImageRecord& image, const Rectangle& r) {
    if (!start_at(p_.it_file, 0, image.data() + kCimg.field("image_id").offset, 4)) return false;
    ItemRecord other{};
    uint16_t length = 0;
    while (read_next_into(p_.it_file, other.data(), kCitm.size, &length)) {
      // The image id leads the key, so the first record with another id ends this image's items.
      if (std::memcmp(other.data(), image.data() + kCimg.field("image_id").offset, 4) != 0) break;
      if (rectangle_of(other).meets(r)) return true;
    }
    return false;
  }

  // The image's lines are the image-line buffer of its place in "IM".
  bool over_text(const ImageRecord& image, const Rectangle& r) {
    const uint32_t id = get_u32(image.data(), kCimg.field("image_id").offset);
    // Counts the images with a smaller id, which gives the place of this one: with ids 10, 20 and
    // 30, image 30 has index 2. image_lines must therefore stay in the order of the "IM" file.
    size_t index = 0;
    if (start_at(p_.im_file, 0, nullptr, 0)) {
      ImageRecord m{};
      uint16_t length = 0;
      while (read_next_into(p_.im_file, m.data(), kCimg.size, &length) &&
             get_u32(m.data(), kCimg.field("image_id").offset) < id)
        ++index;
    }
    // An image without a line buffer has no text to cover.
    if (index >= p_.image_lines.size()) return false;
    const std::vector<uint8_t>& lines = p_.image_lines[index];
    const int64_t columns = get_int(image.data(), kCimg.field("columns"));
    for (int64_t row = r.row; row <= r.last_row; ++row) {
      // The lines lie one after another without separators, and rows and columns count from 1:
      // with 80 columns, row 2 column 5 is byte 84. placed() has checked the rectangle against the
      // image first, which keeps the pointer within its lines.
      const uint8_t* line = lines.data() + (row - 1) * columns;
      if (std::any_of(line + r.column - 1, line + r.last_column, [](uint8_t c) { return c != ' '; })) return true;
    }
    return false;
  }

  // The field's constraints, compiled at once as the item's event point 'R'.
  void constraints(const uint8_t* d, const celem& e, uint16_t occurrence, ItemRecord& m) {
    // The counter restarts for each item because write_stmt makes statement 1 the IF and the later
    // ones ANDs. A constraint the field lacks uses no number, so the first one present becomes the
    // IF.
    uint32_t counter = 1;
    bool any = false;
    // The |= form calls write_stmt for each of the four constraints; a short-circuiting || would
    // stop after the first one written.
    for (int which = 1; which <= 4; ++which) any |= write_stmt(p_, constraints_, d, e, occurrence, counter, which);
    if (!any) return;
    uint32_t entry = kNoCodeRef;
    if (pc_cmpl_file(p_, constraints_, nullptr, 0, get_u16(m.data(), it("item_no")), kEventPointConstraints, 1, &entry))
      put_u32(m.data(), it("constraint_code"), entry);
    // Emptied even when the compilation failed, or the next item's tests would be joined to these.
    if (!fm_del_all(constraints_)) err_report(constraints_->status, "couldn't empty statement file", "PCITM", __LINE__);
  }

  // An item's character records start with one input bit and one cursor
  // bit; the runtime adds the other of each when the item takes entry.
  static constexpr uint32_t kChunkBase = 0x2000 | chr::kInputHigh | chr::kCursorHigh;
  static constexpr uint32_t kPresenceBase = 0x1000;

  ChunkBits attributes(const uint8_t* d, const celem& e, ItemRecord& m) {
    // Two sets are built side by side: bits goes to the character records, word and presence to
    // the item's record. Their presence runs in opposite ways for bright: a blank option sets 0x40
    // in the item's presence, a given one sets it in the chunks'.
    ChunkBits bits{kChunkBase, 0x3C3F};
    uint32_t word = 0, presence = kPresenceBase;
    const auto both = [&](uint32_t b) {
      word |= b;
      bits.attributes |= b;
    };
    // A field of role 1 is treated as if the design said '0', whatever its input option holds.
    const char input = e.num("role") == 1 ? '0' : static_cast<char>(d[di("input")]);
    switch (input) {
      case ' ': presence = kPresenceBase | chr::kInputLow; break;
      case '0': m[it("input_given")] = 1; break;
      case '1':
        // Plain assignments, not ORs, so this switch has to stay ahead of the calls of both(),
        // whose bits it would wipe out.
        word = chr::kInputLow;
        bits.attributes = kChunkBase | chr::kInputLow;
        m[it("input_given")] = 1;
        break;
      default: sys_err("PCITM", __LINE__, "pc_itm() - unexpected case switch"); break;
    }
    const char b89 = static_cast<char>(d[di("attr_4")]), b90 = static_cast<char>(d[di("underline")]);
    const char b91 = static_cast<char>(d[di("bright")]), b92 = static_cast<char>(d[di("attr_80")]);
    if (b89 == ' ') presence |= 4;
    else if (b89 == '1') both(4);
    if (b91 == ' ') {
      presence |= 0x40;
    } else {
      // This is the starting 0x3C3F with 0x40 added. Being an assignment, it must come before the
      // lines that add 0x80 and 0x100. With a value other than '1' the bit is marked present but
      // not set by this option.
      bits.presence = 0x3C7F;
      if (b91 == '1') both(0x40);
    }
    // Needs no change of presence, since 0x30 is already part of 0x3C3F.
    if (d[di("hidden")] == '1') both(0x30);
    if (b92 != ' ') {
      bits.presence |= 0x80;
      if (b92 == '1') both(0x80);
    }
    if (b90 != ' ') {
      bits.presence |= 0x100;
      if (b90 == '1') both(0x100);
    }
    if (type_ == kProcOutput && !in_primary_file(e) && d[di("item_kind")] == 0) both(chr::kClosed);
    // This bit goes into the item's record alone; the chunks do not get it.
    if (e.chr("alpha_flag") == '0' || e.type() == kCnvTypeLogic) word |= 0x400;
    put_u32(m.data(), it("attributes"), word);
    put_u32(m.data(), it("attribute_presence"), presence);
    return bits;
  }

  bool write_item(const ItemRecord& m) {
    if (!write_from(p_.it_file, m.data(), kCitm.size)) {
      err_report(p_.it_file->status, "cmpl_itm - em_citm write failed", "PCITM", __LINE__);
      return false;
    }
    // Number and key are recorded after the write succeeded, so keys_ holds written items only.
    // finish_lookups uses it to find a record by its number.
    em_set_count(p_, "item_count", em_count(p_, "item_count") + 1);
    const uint16_t number = get_u16(m.data(), it("item_no"));
    keys_[number] = {m.begin(), m.begin() + kItemKeyLength};
    return true;
  }

  void rewrite_item(const ItemRecord& m) {
    // The record is found by its own first 12 bytes, so the image id, row and column must not
    // change once the item is written.
    pc_rewrite(p_.it_file, 0, m.data(), kItemKeyLength, m.data(), kCitm.size, "cmpl_itm - can't find citm!");
  }

  // Items of kinds 2 and 3 show a field of a file that a lookup reads.
  void file_lookup_number(const uint8_t* d, const celem& e, ItemRecord& m) {
    const uint8_t kind = d[di("item_kind")];
    if (kind != 2 && kind != 3) return;
    std::array<uint8_t, kCap.size> cap{};
    std::array<uint8_t, kCfi.size> cfi{};
    const std::string_view file = e.text("file_name");
    if (!pc_ap(p_, field_text(d, kItem.field("field_appl")), cap) || !pc_fi(p_, cap, file, cfi))
      return error(d, p_.status, file);
    // pc_get_tdlu stores this number in the file's record when a lookup starts, so the item that
    // starts the lookup must be compiled before the items that show the file's fields. Zero means
    // no lookup was started, which is reported.
    const uint16_t lookup = get_u16(cfi.data(), kCfi.field("lookup_no").offset);
    if (!lookup) return error(d, kMsgNoLookup, file);
    put_u16(m.data(), it("file_lookup_no"), lookup);
    rewrite_item(m);
  }

  void lookup(const uint8_t* d, ItemRecord& m) {
    const uint8_t kind = d[di("lookup_kind")];
    if (kind == 0) return;
    const std::string_view appl = field_text(d, kItem.field("lookup_appl"));
    const std::string_view file = field_text(d, kItem.field("lookup_file"));
    std::array<uint8_t, kCap.size> cap{};
    std::array<uint8_t, kCfi.size> cfi{};
    if (!pc_ap(p_, appl, cap) || !pc_fi(p_, cap, file, cfi)) return error(d, p_.status, file);
    // Set before start takes the address of cfi: pc_get_tdlu rewrites the file's record from this
    // copy, and an older copy would drop the bit again.
    cfi[cfi_fdb_field("access").offset] |= 1;
    const uint16_t file_no = get_u16(cfi.data(), kCfi.field("file_no").offset);
    pc_rewrite(p_.fi_file, 1, cfi.data() + kCfi.field("file_no").offset, 2, cfi.data(), kCfi.size, "bad cfi rewrite");
    std::array<uint8_t, kTdlu.size> work{};
    const LookupStart start{file_no, &cfi, d};
    if (kind == 1) {
      const std::string_view key_name = field_text(d, kItem.field("lookup_field"));
      celem key;
      if (!pc_fld(p_, appl, key_name, 1, key)) return;  // the field's own error is enough
      // The field must be a key, since key kind 0xFF marks one that is not, and it must belong to
      // the file that the item names.
      if (key.num("key_kind") == 0xFF || key.text("file_name") != file) return error(d, kMsgLookupNotKey, key_name);
      pc_scan_cnst(p_, cap, cfi, false);
      if (!pc_get_tdlu(p_, start, 1, work)) return;
      // pc_get_tdlu has already written the work record with little more than its numbers. What is
      // filled in here stays in memory until pc_itm_lookup either rewrites the record, for a group
      // key still short, or turns it into the compiled lookup.
      std::memcpy(work.data() + kTdlu.field("key_celem").offset, key.data(), kCelemSize);
      for (uint32_t i = 0; i < 3; ++i) work[kTdlu.field("switches_129").offset + i] = d[di("lookup_flags") + i] == '1';
      work[kTdlu.field("item_byte_132").offset] = d[di("lookup_flags") + 3];
      put_u32(work.data(), kTdlu.field("first_item").offset, get_u16(m.data(), it("item_no")));
      // Starts at the group's own element number, so the search for the first member begins with
      // the element after it: group 7 looks from 8 on.
      put_u16(work.data(), kTdlu.field("last_member").offset, static_cast<uint16_t>(key.num("elem_no")));
    } else if (!pc_get_tdlu(p_, start, 2, work)) {
      return;
    }
    // pc_itm_lookup changes m as well as the work record, so the stored item has to be written
    // again.
    if (pc_itm_lookup(p_, m, work, d, appl)) rewrite_item(m);
  }

  // The item that gives the primary key's starting value.
  void start_value(const uint8_t* d, const celem& e, ItemRecord& m) {
    if (!in_primary_file(e) || d[di("start_flag")] != '1') return;
    // 0xFF stands for not found. The first key segment made of this field supplies the key number,
    // and without one the item is reported.
    uint8_t key_no = 0xFF;
    if (p_.pk_file && start_at(p_.pk_file, 0, nullptr, 0)) {
      std::array<uint8_t, kPkSeg.size> seg{};
      uint16_t length = 0;
      while (read_next_into(p_.pk_file, seg.data(), kPkSeg.size, &length))
        if (get_u16(seg.data(), kPkSeg.field("fld_no").offset) == e.num("fld_no")) {
          key_no = static_cast<uint8_t>(get_u16(seg.data(), kPkSeg.field("key_no").offset));
          break;
        }
    }
    if (key_no == 0xFF) return error(d, kMsgNoStartKey, e.text("name"));
    uint8_t* em = p_.em.data();
    em[kEmControl.field("start_item_key").offset] = key_no;
    put_u32(em, kEmControl.field("start_item_offset").offset, e.occ_offset());
    const uint8_t type = e.type();
    em[kEmControl.field("start_item_type").offset] = type;
    uint8_t* value = em + kEmControl.field("start_item_value").offset;
    const uint32_t start = get_u32(d, di("start_value"));
    uint16_t length = 0;
    // The value is stored by the field's type: as a 32-bit number for type 5, packed for 8 and 12.
    // Other types leave the length 0 and the value bytes untouched.
    if (type == 5) {
      put_u32(value, 0, start);
      length = e.length();
    } else if (type == 8 || type == 12) {
      pd_cvp(value, 16, static_cast<int32_t>(start));
      length = e.length();
    }
    put_u16(em, kEmControl.field("start_item_length").offset, length);
    em[kEmControl.field("start_item_element").at(0).offset] = e.digits();
    em[kEmControl.field("start_item_element").at(1).offset] = e.scale();
    // The starting value itself is kept in the control record, which has room for one; a later
    // item with the flag would replace it.
    m[it("start_item")] = 1;
    rewrite_item(m);
  }

  // Open lookups at the end: their last item completes them.
  void finish_lookups() {
    // The open lookups are gathered first because pc_put_cdlu reads by key and deletes in this
    // same file, which would disturb a scan still going on.
    std::vector<std::array<uint8_t, kTdlu.size>> open;
    if (p_.tdlu_file && start_at(p_.tdlu_file, 0, nullptr, 0)) {
      std::array<uint8_t, kTdlu.size> l{};
      uint16_t length = 0;
      while (read_next_into(p_.tdlu_file, l.data(), kTdlu.size, &length)) open.push_back(l);
      // Running off the end with not found is the normal finish; another status means the reading
      // broke off.
      if (p_.tdlu_file->status != kFmNotFound) err_report(p_.tdlu_file->status, "can't start tdlu_arb", "PCITM", __LINE__);
    }
    for (const auto& l : open) {
      // last_citm_ref holds the number of the last item that added to the group key. pc_itm_lookup
      // left that item marked incomplete, and the mark is set now because no further member will
      // come.
      const auto key = keys_.find(static_cast<uint16_t>(get_u32(l.data(), kTdlu.field("last_citm_ref").offset)));
      ItemRecord m{};
      if (key != keys_.end() &&
          read_by_key(p_.it_file, 0, key->second.data(), kItemKeyLength, m.data(), kCitm.size)) {
        m[it("lookup_complete")] = 1;
        rewrite_item(m);
      }
      // The lookup is compiled with the part of the key collected so far, even if its last item is
      // not found.
      pc_put_cdlu(p_, l);
    }
  }

  // The TOTAL statements of each image's accumulating items: its event
  // point 45.
  void compile_totals() {
    std::vector<std::array<uint8_t, kStmt.size>> firsts;
    if (start_at(totals_, 0, nullptr, 0)) {
      std::array<uint8_t, kStmt.size> s{};
      uint16_t length = 0;
      const uint16_t image_key = kImageKey.field("image_no").end();
      // Statements of one image share their leading key and lie together, so comparing with the
      // last one kept is enough to take one statement per image.
      while (read_next_into(totals_, s.data(), kStmt.size, &length))
        if (firsts.empty() || std::memcmp(firsts.back().data(), s.data(), image_key) != 0) firsts.push_back(s);
    }
    for (const auto& s : firsts) {
      // statement_of copied the item's key into the statement, so its frame and image can be found
      // again from there. The image is read afresh, which keeps the values stored while the items
      // were compiled.
      std::optional<FrameRecord> frame = pc_find_cfrm(p_, s[kStmt.field("frame_part1").offset],
                                                      get_u32(s.data(), kStmt.field("frame_part2").offset));
      std::optional<ImageRecord> image =
          pc_find_cimg(p_, frame ? &*frame : nullptr, s[kStmt.field("owner_part1").offset]);
      if (!image) continue;
      // Limits the compilation to the statements of this image. The attachment is released below
      // whether or not the compilation succeeds.
      arb* scoped = fm_attach_prefix(totals_, 0, s.data(), kImageKey.field("image_no").end(), p_.level);
      if (!scoped) {
        sys_err("PCITM", __LINE__, "bad dstmt attach");
        continue;
      }
      uint32_t entry = kNoCodeRef;
      const uint32_t id = get_u32(image->data(), kCimg.field("image_id").offset);
      if (pc_cmpl_file(p_, scoped, s.data(), kImageKey.field("image_no").end(), id, kEventPointTotals, 1, &entry)) {
        put_u32(image->data(), kCimg.field("totals_code").offset, entry);
        pc_rewrite_by_id(p_.im_file, image->data(), kCimg.size, kCimg.field("image_id").offset, "cimage rewrite failed");
      }
      fm_detach_or_report(scoped, "PCITM", __LINE__);
    }
  }

  void drop_statement_files() {
    // Null entries are passed over and closed ones set to null, so this works after a failed start
    // as well as at the end of the run.
    for (arb** f : {&constraints_, &totals_}) {
      if (*f && !fm_close(*f, arb_mode::kRemoveFile))
        err_report((*f)->status, "couldn't scratch statement file", "PCITM", __LINE__);
      *f = nullptr;
    }
  }

  pc& p_;
  const uint8_t type_;
  arb* constraints_ = nullptr;  // "PC"/"ST": one item's constraint statements
  arb* totals_ = nullptr;       // "PC"/"ST": the TOTAL statements of every accumulating item
  // Runs on through the whole process, unlike the constraint counter, so the TOTAL statements of a
  // later image need not start at 1.
  uint32_t total_counter_ = 1;
  bool accumulating_ = false;  // the item being compiled adds up its field
  bool total_ = false;         // it shows a sum
  // Reference of the occurrence's type-2 copy, set by conversion() and stored by fill().
  uint32_t copy_ref_ = 0;
  std::map<uint16_t, std::vector<uint8_t>> keys_;  // "IT" key of each item by its number
};

}  // namespace

void pcitm(pc& p) { ItemStep(p).run(); }

}  // namespace vorn
