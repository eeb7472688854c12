/*
 * Supplies small helpers that other modules call directly: type class tests, default images for
 * records, descriptors, allocation wrappers, statement copies and a filtered trace call. Records
 * are handled as raw bytes, with offsets either fixed here or looked up in the record
 * descriptions. The routines keep no state of their own beyond trace_hooks; those that pick a pool
 * by name also depend on ctl.sys_level, so ctl must be filled before they are used.
 */
#include "core/core_calls.h"

#include <cstring>
#include <string_view>

#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/conversion_block.h"
#include "conversions/date_stored_forms.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/file_description.h"

namespace vorn {

// The slot starts null, which rt_trace_if takes to mean that no trace is on.
TraceHooks trace_hooks;

// The classes are defined once, with the conversion block.
bool dt_is_alpha(uint8_t t) { return cnv_type_is_alpha(t); }
bool dt_is_class3(uint8_t t) { return cnv_type_is_date(t); }
bool dt_is_type11(uint8_t t) { return t == kCnvTypeLogic; }
bool dt_is_numeric(uint8_t t) { return cnv_type_is_number(t); }

void mc_zero_blk36(uint8_t* block) {
  std::memset(block, 0, kBlock36Size);
  put_u32(block, 12, 1);
}

void mc_fill_blanks(void* area, size_t n) { std::memset(area, ' ', n); }

// Writes only three of the nine words; the others keep their contents, so a block that needs known
// values there must be prepared beforehand.
void mc_init_blk3(uint8_t* block, uint32_t a, uint32_t b) {
  put_u32(block, 8, a);
  put_u32(block, 32, a);
  put_u32(block, 16, b);
}

// Leaves hi, lo and julian as they were, unlike mc_date_desc, which sets them all.
void mc_desc15(date_desc* desc, void* address, uint16_t length) {
  desc->length = length;
  desc->data = address;
  desc->type = kDateText16;
}

// The descriptor must be complete before cv_ntos_date runs, since that call works from it. Its
// result is returned unchanged.
bool mc_date_desc(date_desc* desc, void* address) {
  desc->length = 8;
  desc->data = address;
  desc->hi = 8;
  desc->lo = 1;
  desc->type = kDateBinary;
  desc->julian = 0;
  return cv_ntos_date(desc);
}

// Reads up to byte 968, so the record must hold at least 969 bytes. A new name starting with a
// blank means no rename, even if the new application differs; otherwise a change of application
// alone is enough to return true.
bool mc_name_changed(const uint8_t* record) {
  const uint8_t* new_appl = record + 936;
  const uint8_t* new_name = record + 939;
  if (new_name[0] == ' ') return false;
  return std::memcmp(new_name, record + 14, 30) != 0 || std::memcmp(new_appl, record + 8, 3) != 0;
}

namespace {

// Offsets are looked up by field name, so the initialisers follow the layout described by kDelem.
size_t at(const char* field) { return kDelem.field(field).offset; }

// What both element kinds share.
void init_element_common(uint8_t* e, uint16_t class_word) {
  put_u16(e, at("length"), class_word);  // the class word goes where the element keeps its length
  e[at("role")] = 0;
  put_u16(e, at("token_len"), 0);
  e[at("alpha_option")] = 2;
  e[at("justification")] = 0;
  e[at("pad_char")] = ' ';
  e[at("blank_handling")] = 0;
}

}  // namespace

void mc_init_delem(uint8_t* e, uint16_t class_word) {
  init_element_common(e, class_word);
  e[at("work_field")] = '0';
  e[at("data_type")] = 1;
  e[at("null_value")] = ' ';
  mc_fill_blanks(e + at("edit_mask"), 60);
  mc_fill_blanks(e + at("display_mask"), 60);
  e[at("signed")] = 0;
}

void mc_init_delem_num(uint8_t* e, uint16_t class_word, uint8_t length) {
  init_element_common(e, class_word);
  e[at("data_type")] = 5;
  // Blanks everything from the initial value up to the edit mask in one go. This relies on
  // initial_value lying before edit_mask in the record; with the reverse order the unsigned
  // subtraction would give a huge length.
  mc_fill_blanks(e + at("initial_value"), at("edit_mask") - at("initial_value"));
  static constexpr std::string_view kMask = "-9999999999";
  for (const char* mask : {"display_mask", "edit_mask"}) {
    // The mask text covers 11 of the 60 characters, so the field is blanked first to pad the rest.
    mc_fill_blanks(e + at(mask), 60);
    std::memcpy(e + at(mask), kMask.data(), kMask.size());
  }
  e[at("signed")] = '1';
  e[at("digits")] = length;
  e[at("decimals")] = 0;
}

// Each byte holds two nibbles and the last one is the sign, hence 2 x length - 1. For 00 01 2C
// that is 5, less 2 for the zero byte and 1 because 0x01 is below 0x10, giving 2. A packed zero
// such as 00 0C gives 0, and the final clamp turns the -1 of an empty or all-zero-byte field into
// 0.
void pd_digits(const uint8_t* value, uint16_t length, uint16_t* out) {
  int digits = 2 * length - 1;
  uint16_t i = 0;
  while (i < length && value[i] == 0) {
    digits -= 2;
    ++i;
  }
  if (i < length && value[i] < 0x10) --digits;
  *out = static_cast<uint16_t>(digits > 0 ? digits : 0);
}

ii_regs* ii_skip_instr(uint16_t length, ii_regs* regs) {
  // A length of 5 advances by 8, while 8 stays 8. The sum is formed in unsigned int, so a length
  // near 65535 does not wrap at 16 bits.
  regs->ip += (length + 3u) & ~3u;
  return regs;
}

void* mm_alloc_arr(Pool* pool, uint32_t size, uint32_t count) {
  // Rounding each element up keeps them all at even offsets: three elements of 7 bytes take 3 x 8
  // = 24.
  return mm_alloc(pool, ((size + 1u) & ~1u) * count);
}

void* mm_alloc_desc(Pool* pool, mem_desc* desc, uint16_t n) {
  // The descriptor is filled without testing the block, so a failed allocation leaves length n
  // beside a null address; callers must check the result.
  void* block = mm_alloc(pool, n);
  desc->length = n;
  desc->address = block;
  return block;
}

namespace {
constexpr char kGeneralPool[] = " <LEIOMAH> ";
constexpr char kEditorPool[] = " SEPOOL    ";
// Pool names are blank-padded to a fixed length; the extra one is the literal's terminator.
static_assert(sizeof kGeneralPool == kPoolNameLen + 1 && sizeof kEditorPool == kPoolNameLen + 1);
}  // namespace

void* mm_alloc_gen(uint32_t n) { return mm_alloc(mm_get_pool(kGeneralPool, ctl.sys_level), n); }

void mm_free_gen(void* block) { mm_free(block); }

bool ut_add_copy(StmtCopy** out, const uint8_t* record, ListAnchor* list) {
  Pool* pool = mm_get_pool(kEditorPool, ctl.sys_level);
  auto* node = static_cast<StmtCopy*>(mm_alloc(pool, sizeof(StmtCopy)));
  auto* copy = static_cast<uint8_t*>(mm_alloc(pool, kStmtCopySize));
  // Both blocks are requested before either is tested, so whichever one was obtained is given back
  // and the list stays untouched.
  if (!node || !copy) {
    if (node) mm_free(node);
    if (copy) mm_free(copy);
    *out = nullptr;
    return false;
  }
  // The pool hands out raw memory, so the node is constructed in place before its link is used.
  new (node) StmtCopy{};
  std::memcpy(copy, record, kStmtCopySize);
  node->record = copy;
  ut_add_to_lst(node, &node->link, list);
  *out = node;
  return true;
}

void ut_del_copy(StmtCopy* node, ListAnchor* list) {
  // The link lies inside the node and the record is reached through it, so the node is unlinked
  // first and freed last.
  ut_remove_from_lst(node, &node->link, list);
  mm_free(node->record);
  mm_free(node);
}

uint32_t rt_trace_if(uint16_t code, uint32_t a, uint32_t b, const pcb* process, uint32_t word) {
  // Tested first, so that with no trace on the process is never touched. A process that passes
  // must have a request, because the application is read from it.
  if (!trace_hooks.rt_trace || !process) return 0;
  const std::string_view appl(reinterpret_cast<const char*>(process->request) + kInvocReq.field("application").offset,
                              3);
  if (mc_is_sys_ap(appl)) return 0;
  return trace_hooks.rt_trace(code, a, b, process, word);
}

}  // namespace vorn
