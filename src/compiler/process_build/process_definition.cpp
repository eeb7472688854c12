// The process definition in the control block: what the build copies from
// the request and the PROCESS record before any step runs.
#include <cstring>

#include "compiler/process_build/frame_steps.h"
#include "compiler/process_build/process_build.h"
#include "core/bytes.h"
#include "core/process_blocks.h"

namespace vorn {

// A 4-character number of a design record: -1 when blank. Anything but
// digits between the blanks counts as blank, so a damaged record cannot
// make up an access code.
int32_t four_digit_number(std::string_view text) {
  // Blanks are skipped wherever they stand, so " 42 " and "4 2" both give 42, while "12A4" gives
  // -1 as a whole. There is no range check: the text must be short enough for its digits to fit an
  // int32_t, as four characters do.
  int32_t value = 0;
  // Tells a blank text from a zero one: "0000" gives 0, four blanks give -1.
  bool digits = false;
  for (char c : text) {
    if (c == ' ') continue;
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
    digits = true;
  }
  return digits ? value : -1;
}

namespace {

std::string_view process_text(const uint8_t* dproc, std::string_view field) {
  return field_text(dproc, kProcess.field(field));
}

// The record holds characters and the control block binary switches: '1' becomes 1, and '0', a
// blank or any other character becomes 0.
uint8_t is_one(char c) { return c == '1' ? 1 : 0; }

// The field is looked up by name in both layouts, because the two blocks name and place it
// differently, as with text_308 and title.
void copy_text(uint8_t* em, std::string_view to, const uint8_t* dproc, std::string_view from) {
  put_text(em, kEmControl.field(to), process_text(dproc, from));
}

// Also serves the fields named as words: the value passes through an integer, read by the source
// field's layout and written by the target's.
void copy_byte(uint8_t* em, std::string_view to, const uint8_t* dproc, std::string_view from) {
  put_uint(em, kEmControl.field(to), get_uint(dproc, kProcess.field(from)));
}

void copy_numbers(uint8_t* em, const uint8_t* dproc) {
  // A blank code is stored as -1 turned unsigned, 4294967295, so it stays distinct from an access
  // code of 0.
  put_uint(em, kEmControl.field("access_code"),
           static_cast<uint32_t>(four_digit_number(process_text(dproc, "access_code"))));
  // The order matters: element i of the record's codes goes to the i-th name here.
  static constexpr std::string_view kNumbers[] = {"number_94", "number_98", "number_102"};
  const FieldLayout codes = kProcess.field("codes");
  for (uint32_t i = 0; i < 3; ++i)
    put_uint(em, kEmControl.field(kNumbers[i]),
             static_cast<uint32_t>(four_digit_number(field_text(dproc, codes.at(i)))));
}

void copy_switches(uint8_t* em, const uint8_t* dproc) {
  // The position in this list is the index in switches_106: add 0, delete 1, change 2.
  static constexpr std::string_view kSwitches[] = {"add_switch", "delete_switch", "change_switch"};
  const FieldLayout sw = kEmControl.field("switches_106");
  for (uint32_t i = 0; i < 3; ++i) em[sw.at(i).offset] = is_one(process_text(dproc, kSwitches[i])[0]);
  em[kEmControl.field("switches_376").at(0).offset] = is_one(process_text(dproc, "flag_376")[0]);
  em[kEmControl.field("switches_376").at(1).offset] = is_one(process_text(dproc, "flag_377")[0]);
  em[kEmControl.field("page_headings").at(0).offset] = is_one(process_text(dproc, "page_heading")[0]);
  em[kEmControl.field("page_headings").at(1).offset] = is_one(process_text(dproc, "page_heading_2")[0]);
  // Unlike the switches above, this one keeps its character: a '1' is stored as 49, not as 1.
  em[kEmControl.field("column_headings").offset] = static_cast<uint8_t>(process_text(dproc, "column_heading")[0]);
}

// Output and Inquiry processes keep the 60 characters at 308; the others
// their title and 30 blanks.
void copy_title(uint8_t* em, const uint8_t* dproc) {
  // The type is taken from the PROCESS record, so the choice does not depend on proc_type having
  // been copied to the control block first.
  const uint8_t type = dproc[kProcess.field("proc_type").offset];
  if (type == kProcOutput || type == kProcInquiry)
    copy_text(em, "title", dproc, "text_308");
  else
    copy_text(em, "title", dproc, "title");
}

}  // namespace

// Needs a non-null p.dproc, which pc_bld checks before it calls. It reports nothing: a malformed
// number simply becomes -1 and an unknown switch 0.
void pc_fill_control(pc& p) {
  uint8_t* em = p.em.data();
  const uint8_t* dproc = p.dproc;
  put_u8(em, kEmControl.field("format_version").offset, kEmFormatVersion);
  // The lengths 3 and 2 are given outright, so neither text has to end in a null character.
  put_text(em, kEmControl.field("application"), std::string_view(p.application, 3));
  put_text(em, kEmControl.field("version"), std::string_view(p.version, 2));
  copy_byte(em, "proc_type", dproc, "proc_type");
  copy_text(em, "name", dproc, "proc_name");
  copy_byte(em, "process_byte_69", dproc, "byte_69");
  copy_byte(em, "residency", dproc, "residency");
  // Both stamps are moved as eight raw bytes, with no conversion, so the fields must be eight
  // bytes long in both layouts.
  std::memcpy(em + kEmControl.field("name_stamp").offset, dproc + kProcess.field("name_stamp").offset, 8);
  std::memcpy(em + kEmControl.field("mod_stamp").offset, dproc + kProcess.field("mod_stamp").offset, 8);
  copy_byte(em, "process_byte_89", dproc, "byte_89");
  copy_numbers(em, dproc);
  copy_switches(em, dproc);
  // Kept as the record's character, like column_headings; it does not go through is_one.
  em[kEmControl.field("process_byte_109").offset] = static_cast<uint8_t>(process_text(dproc, "flag_109")[0]);
  copy_text(em, "primary_appl", dproc, "primary_appl");
  copy_text(em, "primary_file", dproc, "primary_file");
  copy_text(em, "print_prefix", dproc, "print_prefix");
  put_text(em, kEmControl.field("blanks_111"), "");
  copy_byte(em, "process_byte_177", dproc, "byte_177");
  copy_byte(em, "process_byte_178", dproc, "byte_178");
  copy_byte(em, "process_byte_212", dproc, "byte_212");
  copy_text(em, "process_appl_179", dproc, "appl_179");
  copy_text(em, "process_name_182", dproc, "proc_182");
  copy_text(em, "report_appl", dproc, "report_appl");
  copy_text(em, "report_name", dproc, "report_proc");
  copy_text(em, "process_text_246", dproc, "text_246");
  copy_byte(em, "process_word_306", dproc, "word_306");
  copy_title(em, dproc);
  copy_byte(em, "process_word_368", dproc, "word_368");
  copy_byte(em, "process_word_372", dproc, "word_372");
  copy_byte(em, "process_word_378", dproc, "word_378");
  copy_byte(em, "process_byte_383", dproc, "byte_383");
}

}  // namespace vorn
