// Layouts of the records of the design files (owner "0AD", one set per
// application and version): the dictionary (FILE, RECORD, FIELD, DOMAIN,
// TOKEN), its compiled form (ELEMENT, INITIAL, BITMAP) and the process
// designs (PROCESS, FRAME, IMAGE, ROW, ITEM, CHR, CHILD, SELECT, SORT, STMT).
//
// As in system_records.h: these tables are where the offsets live; a field
// whose meaning is not yet stated is named after its offset.
#pragma once

#include "core/record_layout.h"

namespace vorn {

// ---- dictionary ----

// FILE: one record per file of the application, completed by the
// dictionary compile.
inline constexpr FieldLayout kFileFields[] = {
    {"name", 0, 8, FieldKind::text},                  // key 0
    {"storage_kind", 12, 1, FieldKind::uint_le},      // 1 disk, 2 memory
    {"org", 13, 1, FieldKind::uint_le},               // 3 keyed
    {"own_control_class", 14, 1, FieldKind::text},    // "1": the control area has its own class
    {"class_row_limit", 15, 1, FieldKind::uint_le},
    {"class_col_limit", 16, 1, FieldKind::uint_le},
    {"var_len", 18, 1, FieldKind::text},              // "1": variable-length records
    {"byte_19", 19, 1, FieldKind::uint_le},
    {"flag_20", 20, 1, FieldKind::text},              // "1": variant bit 2 of the description
    {"flag_21", 21, 1, FieldKind::text},              // "1": variant bit 4
    {"title", 23, 30, FieldKind::text},
    {"description", 53, 30, FieldKind::text},
    {"codes", 83, 4, FieldKind::text, 3},             // defaults of the elements' codes
    {"file_byte", 95, 1, FieldKind::uint_le},
    {"class_col", 96, 1, FieldKind::uint_le},         // area class of the records
    {"class_row", 97, 1, FieldKind::uint_le},
    {"rec_len", 98, 2, FieldKind::uint_le},
    {"record_area", 100, 4, FieldKind::uint_le},      // key 1: area code of the record area
    {"control_area", 104, 4, FieldKind::uint_le},     // key 2: area code of the control area
    {"area_stamp", 116, 4, FieldKind::uint_le, 2},
    {"compile_stamp", 124, 4, FieldKind::uint_le, 2},
    {"struct_stamp", 132, 4, FieldKind::uint_le, 2},
    {"stamp_roles", 140, 4, FieldKind::uint_le, 10},  // element numbers of the stamp roles
    {"key_count", 180, 1, FieldKind::uint_le},
    {"key_segs", 181, 1, FieldKind::uint_le, 17},     // per key: its segment count
    {"key_lengths", 198, 2, FieldKind::uint_le, 17},  // per key: its length
    {"key_elements", 232, 4, FieldKind::uint_le, 17}, // per key: the number of its element
    {"role1_flag", 300, 1, FieldKind::text},
};
inline constexpr RecordLayout kFile{"FILE", 304, kFileFields};
static_assert(kFile.valid());

// RECORD: the first 212 bytes of a FILE record.
inline constexpr RecordLayout kRecord{"RECORD", 212, std::span(kFileFields).first(kFile.prefix_fields(212))};
static_assert(kRecord.valid());
static_assert(kRecord.has("key_segs") && !kRecord.has("key_lengths"));

// The first 300 bytes of a field definition, which its compiled element
// starts as a copy of; byte 185 is the element's own.
inline constexpr FieldLayout kDefinitionHeadFields[] = {
    {"area_code", 0, 4, FieldKind::uint_le},          // area code of the data area (element: owner number)
    {"work_field", 4, 1, FieldKind::text},            // "1": a field of no file
    {"name", 5, 22, FieldKind::text},
    {"elem_class", 27, 1, FieldKind::uint_le},        // 1 domain, 2 group, 3 header, 4 substring, 5 synonym
    {"ref_name", 28, 22, FieldKind::text},            // domain, "thru" element, or the element redefined
    {"offset", 50, 2, FieldKind::uint_le},            // element: of the first occurrence; substring: 1-based start
    {"length", 52, 2, FieldKind::uint_le},            // of one occurrence
    {"occurs", 54, 2, FieldKind::uint_le},
    {"file_name", 56, 8, FieldKind::text},
    {"elem_no", 64, 4, FieldKind::uint_le},
    {"identity", 68, 4, FieldKind::uint_le, 2},       // stays when the name changes
    {"def_stamp", 76, 4, FieldKind::uint_le, 2},
    {"compile_stamp", 84, 4, FieldKind::uint_le, 2},
    {"option_char", 92, 1, FieldKind::text},
    {"option_93", 93, 1, FieldKind::uint_le},
    {"option_94", 94, 1, FieldKind::uint_le},
    {"label", 95, 30, FieldKind::text},
    {"heading_1", 125, 30, FieldKind::text},
    {"heading_2", 155, 30, FieldKind::text},
};
inline constexpr FieldLayout kDefinitionClassFields[] = {
    {"class_col", 186, 1, FieldKind::uint_le},
    {"class_row", 187, 1, FieldKind::uint_le},
    {"role", 188, 1, FieldKind::uint_le},
    {"key_kind", 189, 1, FieldKind::uint_le},         // 0 primary, 1-254 alternate, 255 none
    {"key_no", 190, 1, FieldKind::uint_le},
    {"order", 191, 1, FieldKind::text},
    {"dups", 192, 1, FieldKind::text},
    {"low_op", 193, 1, FieldKind::uint_le},           // range operators; 255 none
    {"high_op", 194, 1, FieldKind::uint_le},
    {"low_range", 195, 30, FieldKind::text},
    {"high_range", 225, 30, FieldKind::text},
    {"lookup_appl", 255, 3, FieldKind::text},
    {"lookup_file", 258, 8, FieldKind::text},
    {"lookup_field", 266, 22, FieldKind::text},
    {"codes", 288, 4, FieldKind::text, 3},
};

// FIELD: one record per field definition. Keys: 0 name; 1 work-field flag
// and name; 2 area code; 3 file name and element number; 4 class and
// reference name.
inline constexpr FieldLayout kFieldTailFields[] = {
    {"initial_value", 423, 60, FieldKind::text},
    {"byte_525", 525, 1, FieldKind::uint_le},
    {"byte_529", 529, 1, FieldKind::uint_le},
    {"domain_key", 530, 1, FieldKind::text},          // key byte of the domain
    {"byte_531", 531, 1, FieldKind::uint_le},
};
inline constexpr auto kFieldFields = concat_fields(kDefinitionHeadFields, kDefinitionClassFields, kFieldTailFields);
inline constexpr RecordLayout kField{"FIELD", 604, kFieldFields};
static_assert(kField.valid());

// DOMAIN: a named, reusable data definition.
inline constexpr FieldLayout kDomainFields[] = {
    {"key_byte", 0, 1, FieldKind::text},              // key 0 with the name
    {"name", 1, 22, FieldKind::text},                 // key 1
    {"label", 23, 30, FieldKind::text},
    {"stamp_56", 56, 4, FieldKind::uint_le, 2},
    {"stamp_64", 64, 4, FieldKind::uint_le, 2},
    {"compile_stamp", 72, 4, FieldKind::uint_le, 2},
    {"length", 80, 2, FieldKind::uint_le},            // designed length
    {"category", 82, 1, FieldKind::uint_le},          // 0 borrowed, 1 number, 2 date, 3 logic, 4 alpha
    {"eff_category", 83, 1, FieldKind::uint_le},      // written by the compile
    {"no_alpha_ranges", 84, 1, FieldKind::uint_le},
    {"storage_kind", 85, 1, FieldKind::uint_le},
    {"edit_mask", 86, 60, FieldKind::text},
    {"display_mask", 146, 60, FieldKind::text},
    {"option_char", 206, 1, FieldKind::text},
    {"heading_1", 207, 30, FieldKind::text},
    {"heading_2", 237, 30, FieldKind::text},
    {"codes", 267, 4, FieldKind::text, 3},
    {"source_appl", 279, 3, FieldKind::text},         // a borrowed domain's source
    {"source_name", 282, 22, FieldKind::text},
    {"low_op", 304, 1, FieldKind::uint_le},
    {"high_op", 305, 1, FieldKind::uint_le},
    {"low_range", 306, 30, FieldKind::text},
    {"high_range", 336, 30, FieldKind::text},
    {"lookup_appl", 366, 3, FieldKind::text},
    {"lookup_file", 369, 8, FieldKind::text},
    {"lookup_field", 377, 22, FieldKind::text},
    {"initial_value", 399, 60, FieldKind::text},
    {"null_value", 459, 33, FieldKind::text},
    {"alpha_option", 492, 1, FieldKind::uint_le},
    {"alpha_subkind", 493, 1, FieldKind::uint_le},
    {"justification", 494, 1, FieldKind::uint_le},
    {"alpha_flag", 495, 1, FieldKind::text},
    {"pad_char", 496, 1, FieldKind::text},
    {"blank_handling", 497, 1, FieldKind::text},
};
inline constexpr RecordLayout kDomain{"DOMAIN", 584, kDomainFields};
static_assert(kDomain.valid());

// TOKEN: one token of a token domain.
inline constexpr FieldLayout kTokenFields[] = {
    {"key_byte", 0, 1, FieldKind::uint_le},           // 0
    {"domain", 1, 22, FieldKind::text},
    {"char", 23, 1, FieldKind::text},
    {"token_no", 24, 4, FieldKind::uint_le},          // key 0 ends here
    {"text", 28, 30, FieldKind::text},                // key 1: byte, domain, text
};
inline constexpr RecordLayout kToken{"TOKEN", 60, kTokenFields};
static_assert(kToken.valid());

// ---- compiled dictionary ----

// The compiled data element: 600 bytes in the compile's work file, of which
// the ELEMENT record keeps the first 592. Keys: 0 name; 1 work-field flag
// and name; 2 file name and element number; 3 area code; 4 identity.
inline constexpr FieldLayout kElementFileByte[] = {
    {"file_byte", 185, 1, FieldKind::uint_le},
};
inline constexpr FieldLayout kDelemTailFields[] = {
    {"fld_no", 300, 2, FieldKind::uint_le},           // first value slot in the record
    {"data_type", 302, 1, FieldKind::uint_le},
    {"initial_value", 303, 60, FieldKind::text},
    {"null_value", 363, 33, FieldKind::text},
    {"edit_mask", 396, 60, FieldKind::text},
    {"display_mask", 456, 60, FieldKind::text},
    {"dom_low_op", 516, 1, FieldKind::uint_le},
    {"dom_high_op", 517, 1, FieldKind::uint_le},
    {"dom_low_range", 518, 30, FieldKind::text},
    {"dom_high_range", 548, 30, FieldKind::text},
    {"token_len", 578, 2, FieldKind::uint_le},        // 0: no tokens
    {"alpha_option", 580, 1, FieldKind::uint_le},
    {"alpha_subkind", 581, 1, FieldKind::uint_le},
    {"justification", 582, 1, FieldKind::uint_le},
    {"alpha_flag", 583, 1, FieldKind::text},
    {"pad_char", 584, 1, FieldKind::text},
    {"blank_handling", 585, 1, FieldKind::text},
    {"signed", 586, 1, FieldKind::text},
    {"digits", 587, 1, FieldKind::uint_le},
    {"decimals", 588, 1, FieldKind::uint_le},
    {"field_byte_529", 589, 1, FieldKind::uint_le},
    {"field_byte_525", 590, 1, FieldKind::uint_le},
    {"field_byte_531", 591, 1, FieldKind::uint_le},
    // Work bytes, not stored.
    {"null_has_minus", 592, 1, FieldKind::uint_le},
    {"mask_has_sign", 593, 1, FieldKind::uint_le},
    {"null_digits", 594, 1, FieldKind::uint_le},
    {"mask_digits", 595, 1, FieldKind::uint_le},
    {"slots", 596, 2, FieldKind::uint_le},
};
inline constexpr auto kDelemFields =
    concat_fields(kDefinitionHeadFields, kElementFileByte, kDefinitionClassFields, kDelemTailFields);
inline constexpr RecordLayout kDelem{"DELEM", 600, kDelemFields};
static_assert(kDelem.valid());
inline constexpr RecordLayout kElement{"ELEMENT", 592, std::span(kDelemFields).first(kDelem.prefix_fields(592))};
static_assert(kElement.valid());
static_assert(kElement.has("field_byte_531") && !kElement.has("null_has_minus"));

// INITIAL: one piece of a file's initial or null record image;
// variable-length, 13 bytes and 1 to 1000 of the image.
inline constexpr FieldLayout kInitialFields[] = {
    {"file_name", 0, 8, FieldKind::text},
    {"kind", 8, 1, FieldKind::uint_le},               // 1 initial, 2 null
    {"piece_no", 9, 4, FieldKind::uint_le},           // from 1
    {"data", 13, 1000, FieldKind::bytes},
};
inline constexpr RecordLayout kInitial{"INITIAL", 1013, kInitialFields};
static_assert(kInitial.valid());
constexpr uint32_t kInitialPiece = 1000;

// BITMAP: one page of the area numbers of an area class.
inline constexpr FieldLayout kBitmapFields[] = {
    {"area_class", 0, 4, FieldKind::uint_le},         // 1-12
    {"page", 4, 4, FieldKind::uint_le},               // from 1
    {"highest", 8, 4, FieldKind::uint_le},            // page 1: highest number handed out
    {"bits", 12, 200, FieldKind::bytes},              // the first 50 bytes are used
};
inline constexpr RecordLayout kBitmap{"BITMAP", 212, kBitmapFields};
static_assert(kBitmap.valid());

// ---- process designs ----

// PROCESS: one record per process.
inline constexpr FieldLayout kProcessFields[] = {
    {"proc_type", 0, 1, FieldKind::uint_le},          // key
    {"proc_name", 1, 30, FieldKind::text},
    {"print_prefix", 31, 8, FieldKind::text},         // print-file prefix; Input: not blank keeps a mod log
    {"title", 39, 30, FieldKind::text},
    {"byte_69", 69, 1, FieldKind::uint_le},
    {"keep", 70, 1, FieldKind::text},                 // "1" keep compiled, "0" never
    {"residency", 71, 1, FieldKind::uint_le},
    {"name_stamp", 72, 4, FieldKind::uint_le, 2},     // names the compiled-process file
    {"mod_stamp", 80, 4, FieldKind::uint_le, 2},
    {"byte_89", 89, 1, FieldKind::uint_le},
    {"access_code", 90, 4, FieldKind::text},          // 4-digit number; blank none
    {"codes", 94, 4, FieldKind::text, 3},
    {"add_switch", 106, 1, FieldKind::text},          // Input process: add, delete, change allowed
    {"delete_switch", 107, 1, FieldKind::text},
    {"change_switch", 108, 1, FieldKind::text},
    {"flag_109", 109, 1, FieldKind::text},
    {"share_switch", 110, 1, FieldKind::text},        // "0": the primary file is not shared
    {"primary_appl", 111, 3, FieldKind::text},
    {"primary_file", 114, 8, FieldKind::text},
    {"key_field", 133, 22, FieldKind::text},
    {"byte_177", 177, 1, FieldKind::uint_le},
    {"byte_178", 178, 1, FieldKind::uint_le},
    {"appl_179", 179, 3, FieldKind::text},
    {"proc_182", 182, 30, FieldKind::text},
    {"byte_212", 212, 1, FieldKind::uint_le},
    {"report_appl", 213, 3, FieldKind::text},
    {"report_proc", 216, 30, FieldKind::text},
    {"text_246", 246, 60, FieldKind::text},
    {"word_306", 306, 2, FieldKind::uint_le},
    {"text_308", 308, 60, FieldKind::text},
    {"word_368", 368, 4, FieldKind::uint_le},
    {"word_372", 372, 4, FieldKind::uint_le},
    {"flag_376", 376, 1, FieldKind::text},
    {"flag_377", 377, 1, FieldKind::text},
    {"word_378", 378, 2, FieldKind::uint_le},
    {"page_heading", 380, 1, FieldKind::text},        // page-heading switches
    {"page_heading_2", 381, 1, FieldKind::text},
    {"column_heading", 382, 1, FieldKind::text},      // blank: none
    {"byte_383", 383, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kProcess{"PROCESS", 440, kProcessFields};
static_assert(kProcess.valid());

// PARAM: the one record of an application's parameters: the menus a request
// without a process name runs, by the database's mode for the application.
inline constexpr FieldLayout kParamFields[] = {
    {"default_menu", 38, 30, FieldKind::text},
    {"menu_mode_1", 68, 30, FieldKind::text},         // blank: the default menu
    {"menu_mode_3", 98, 30, FieldKind::text},         // blank: the default menu
    // The application's direct process, which DIRECT PROC2 starts for a
    // process that names none of its own: blank application = none.
    {"direct_appl", 136, 3, FieldKind::text},
    {"direct_proc", 139, 30, FieldKind::text},
    {"direct_proc_type", 194, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kParam{"PARAM", 232, kParamFields};
static_assert(kParam.valid());

// Process type, process name, frame class and frame number: the head of the
// key of every record of a frame.
inline constexpr FieldLayout kFrameKeyFields[] = {
    {"proc_type", 0, 1, FieldKind::uint_le},
    {"proc_name", 1, 30, FieldKind::text},
    {"frame_class", 31, 1, FieldKind::uint_le},
    {"frame_no", 32, 4, FieldKind::uint_le},
};

// FRAME: one frame of a process.
inline constexpr FieldLayout kFrameTailFields[] = {
    {"frame_kind", 66, 1, FieldKind::uint_le},
    {"flag_67", 67, 1, FieldKind::text},
    {"row", 68, 4, FieldKind::int_le},
    {"col", 72, 4, FieldKind::int_le},
    {"rows", 76, 4, FieldKind::int_le},
    {"cols", 80, 4, FieldKind::int_le},
    {"placement", 84, 1, FieldKind::uint_le},
    {"options", 85, 1, FieldKind::uint_le, 18},       // option bytes and flags 85-102
    {"field_appl", 103, 3, FieldKind::text},
    {"field_name", 106, 22, FieldKind::text},
    {"occurs", 128, 2, FieldKind::uint_le},
    {"text_flag", 131, 1, FieldKind::text},
    {"word_132", 132, 4, FieldKind::uint_le},
    {"text", 136, 800, FieldKind::text},
    {"order_byte", 975, 1, FieldKind::uint_le},       // key 1 in place of the frame class
};
inline constexpr auto kFrameFields = concat_fields(kFrameKeyFields, kFrameTailFields);
inline constexpr RecordLayout kFrame{"FRAME", 976, kFrameFields};
static_assert(kFrame.valid());

// The 40 bytes every record of an image starts with: the IMAGE key and 3
// blanks.
inline constexpr FieldLayout kImageKeyTailFields[] = {
    {"image_no", 36, 1, FieldKind::uint_le},
    {"code", 37, 3, FieldKind::text},
};
inline constexpr auto kImageKeyFields = concat_fields(kFrameKeyFields, kImageKeyTailFields);
inline constexpr RecordLayout kImageKey{"IMAGE KEY", 40, kImageKeyFields};
static_assert(kImageKey.valid());

// IMAGE: one image of a frame.
inline constexpr FieldLayout kImageTailFields[] = {
    {"image_no", 36, 1, FieldKind::uint_le},
    {"blanks", 37, 3, FieldKind::text},
    {"flags_67", 67, 1, FieldKind::uint_le, 4},
    {"byte_71", 71, 1, FieldKind::uint_le},
    {"row", 72, 4, FieldKind::int_le},                // relative; 32767: the frame's
    {"col", 76, 4, FieldKind::int_le},
    {"rows", 80, 4, FieldKind::int_le},               // 32767: to the frame's edge
    {"cols", 84, 4, FieldKind::int_le},
    {"row_offset", 88, 4, FieldKind::int_le},
    {"col_offset", 92, 4, FieldKind::int_le},
    {"bytes_96", 96, 1, FieldKind::uint_le, 7},
    {"cursors", 104, 4, FieldKind::uint_le, 20},      // ten {row, column}; 32767 both: unset
};
inline constexpr auto kImageFields = concat_fields(kFrameKeyFields, kImageTailFields);
inline constexpr RecordLayout kImage{"IMAGE", 228, kImageFields};
static_assert(kImage.valid());

// ROW: one line of an image's text; variable-length, at most 296 bytes.
inline constexpr FieldLayout kRowFields[] = {
    {"image_key", 0, 40, FieldKind::bytes},           // kImageKey
    {"row", 40, 4, FieldKind::uint_le},               // 1-based
    {"text", 44, 252, FieldKind::text},
};
inline constexpr RecordLayout kRow{"ROW", 296, kRowFields};
static_assert(kRow.valid());

// ITEM: one field shown on an image.
inline constexpr FieldLayout kItemFields[] = {
    {"image_key", 0, 40, FieldKind::bytes},           // kImageKey
    {"row", 40, 4, FieldKind::uint_le},
    {"col", 44, 4, FieldKind::uint_le},
    {"rows", 48, 4, FieldKind::uint_le},              // 0: derived
    {"cols", 52, 4, FieldKind::uint_le},
    {"priority", 56, 1, FieldKind::uint_le},
    {"option_57", 57, 1, FieldKind::text},
    {"flag_58", 58, 1, FieldKind::text},
    {"item_kind", 59, 1, FieldKind::uint_le},
    {"flag_60", 60, 1, FieldKind::text},
    {"field_appl", 61, 3, FieldKind::text},
    {"field_name", 64, 22, FieldKind::text},
    {"occurs", 86, 2, FieldKind::uint_le},
    {"input", 88, 1, FieldKind::text},                // "1", "0", blank: default
    {"attr_4", 89, 1, FieldKind::text},
    {"underline", 90, 1, FieldKind::text},
    {"bright", 91, 1, FieldKind::text},
    {"attr_80", 92, 1, FieldKind::text},
    {"hidden", 93, 1, FieldKind::text},
    {"redisplay", 94, 1, FieldKind::text},            // "1": shown again in its own format after entry
    {"lookup_kind", 95, 1, FieldKind::uint_le},
    {"lookup_appl", 96, 3, FieldKind::text},
    {"lookup_file", 99, 8, FieldKind::text},
    {"lookup_field", 107, 22, FieldKind::text},
    {"lookup_flags", 129, 1, FieldKind::text, 4},     // 129 "1": a numeric key unchanged is not read again
    {"edit_mask", 133, 60, FieldKind::text},
    {"option_193", 193, 1, FieldKind::text},
    {"option_194", 194, 1, FieldKind::text},
    {"start_flag", 195, 1, FieldKind::text},
    {"start_value", 196, 4, FieldKind::uint_le},
    {"option_200", 200, 1, FieldKind::text},
    {"accumulate", 201, 1, FieldKind::uint_le, 2},    // 1 "+", 2 "P"
    {"option_203", 203, 1, FieldKind::text},
};
inline constexpr RecordLayout kItem{"ITEM", 204, kItemFields};
static_assert(kItem.valid());

// CHR: display characteristics of a rectangle of an image.
inline constexpr FieldLayout kChrFields[] = {
    {"image_key", 0, 40, FieldKind::bytes},           // kImageKey
    {"row", 40, 4, FieldKind::uint_le},
    {"col", 44, 4, FieldKind::uint_le},
    {"rows", 48, 4, FieldKind::uint_le},
    {"cols", 52, 4, FieldKind::uint_le},
    {"attr_4000", 56, 1, FieldKind::text},            // "1" on, "0" off, blank not given
    {"underline", 57, 1, FieldKind::text},
    {"bright", 58, 1, FieldKind::text},
    {"attr_80", 59, 1, FieldKind::text},
    {"extra_attr", 60, 1, FieldKind::uint_le},
    {"unused", 61, 3, FieldKind::bytes},
};
inline constexpr RecordLayout kChr{"CHR", 64, kChrFields};
static_assert(kChr.valid());

// CHILD: a process invoked from a frame or image.
inline constexpr FieldLayout kChildTailFields[] = {
    {"image_no", 36, 1, FieldKind::uint_le},          // 0: none
    {"option", 37, 1, FieldKind::uint_le},
    {"option_chars", 38, 2, FieldKind::text},
    {"child_no", 40, 4, FieldKind::uint_le},
    {"child_proc_type", 44, 1, FieldKind::uint_le},
    {"child_appl", 45, 3, FieldKind::text},
    {"child_proc", 48, 30, FieldKind::text},
    {"field_78", 78, 4, FieldKind::bytes},
    {"priority", 82, 1, FieldKind::uint_le},
    {"invoc_type", 83, 1, FieldKind::uint_le},
    {"byte_84", 84, 1, FieldKind::uint_le},
    {"return_mode", 85, 1, FieldKind::uint_le},
    {"flag_86", 86, 1, FieldKind::text},
    {"flag_87", 87, 1, FieldKind::text},
    {"key_appl", 88, 3, FieldKind::text},             // passed key field
    {"key_field", 91, 22, FieldKind::text},
    {"byte_113", 113, 1, FieldKind::uint_le},
    {"flag_114", 114, 1, FieldKind::text},
    {"flag_115", 115, 1, FieldKind::text},
    {"appl_116", 116, 3, FieldKind::text},
    {"proc_119", 119, 30, FieldKind::text},
    {"byte_149", 149, 1, FieldKind::uint_le},
    {"flag_150", 150, 1, FieldKind::text},
};
inline constexpr auto kChildFields = concat_fields(kFrameKeyFields, kChildTailFields);
inline constexpr RecordLayout kChild{"CHILD", 188, kChildFields};
static_assert(kChild.valid());

// SELECT: one value passed to a child's record.
inline constexpr FieldLayout kSelectTailFields[] = {
    {"image_no", 36, 1, FieldKind::uint_le},
    {"option", 37, 1, FieldKind::uint_le},
    {"option_chars", 38, 2, FieldKind::text},
    {"child_no", 40, 4, FieldKind::uint_le},
    {"seq", 44, 4, FieldKind::uint_le},
    {"flag_48", 48, 1, FieldKind::text},
    {"field_appl", 49, 3, FieldKind::text},           // destination
    {"field_name", 52, 22, FieldKind::text},
    {"occurs", 74, 2, FieldKind::uint_le},
    {"operator", 76, 1, FieldKind::uint_le},
    {"source_appl", 77, 3, FieldKind::text},
    {"source", 80, 30, FieldKind::text},              // field name (22) or constant (30)
    {"source_occurs", 110, 2, FieldKind::uint_le},
    {"flag_112", 112, 1, FieldKind::text},
    {"flag_113", 113, 1, FieldKind::text},
};
inline constexpr auto kSelectFields = concat_fields(kFrameKeyFields, kSelectTailFields);
inline constexpr RecordLayout kSelect{"SELECT", 144, kSelectFields};
static_assert(kSelect.valid());

// SORT: one sort field of a query.
inline constexpr FieldLayout kSortTailFields[] = {
    {"seq", 36, 4, FieldKind::uint_le},
    {"flag_40", 40, 1, FieldKind::text},
    {"field_appl", 41, 3, FieldKind::text},
    {"field_name", 44, 22, FieldKind::text},
    {"occurs", 66, 2, FieldKind::uint_le},            // 65535: 1
    {"byte_68", 68, 1, FieldKind::uint_le},
    {"flags_69", 69, 1, FieldKind::uint_le, 11},
};
inline constexpr auto kSortFields = concat_fields(kFrameKeyFields, kSortTailFields);
inline constexpr RecordLayout kSort{"SORT", 108, kSortFields};
static_assert(kSort.valid());

// STMT: one statement line of an event point.
inline constexpr FieldLayout kStmtFields[] = {
    {"proc_type", 0, 1, FieldKind::uint_le},
    {"proc_name", 1, 30, FieldKind::text},
    {"frame_part1", 31, 1, FieldKind::uint_le},       // 0 for process event points
    {"frame_part2", 32, 4, FieldKind::uint_le},
    {"owner_part1", 36, 1, FieldKind::uint_le},       // item or child; 0 when unused
    {"owner_part2", 37, 1, FieldKind::uint_le},
    {"owner_part3", 38, 2, FieldKind::text},
    {"owner_part4", 40, 4, FieldKind::uint_le},
    {"event_point", 44, 1, FieldKind::uint_le},
    {"blanks", 45, 3, FieldKind::text},
    {"stmt_no", 48, 4, FieldKind::uint_le},           // 0 only for the stamp line
    {"reserved", 52, 4, FieldKind::bytes},
    {"added", 56, 4, FieldKind::uint_le, 2},          // date -1: none
    {"changed", 64, 4, FieldKind::uint_le, 2},
    {"added_by", 72, 3, FieldKind::text},
    {"changed_by", 75, 3, FieldKind::text},
    {"cond", 78, 5, FieldKind::text},                 // condition columns; "C": comment
    {"blank", 83, 1, FieldKind::text},
    {"verb", 84, 2, FieldKind::uint_le},              // 0-91
    {"padding", 86, 2, FieldKind::bytes},
    {"operands", 88, 64, FieldKind::bytes},           // laid out per verb
};
inline constexpr RecordLayout kStmt{"STMT", 152, kStmtFields};
static_assert(kStmt.valid());
constexpr uint32_t kStmtPrefixSize = 48;  // shared by the statements of one event point

// A field operand inside the operand area of a statement.
inline constexpr FieldLayout kFieldOperandFields[] = {
    {"occurs", 0, 2, FieldKind::int_le},
    {"occurs_kind", 2, 2, FieldKind::int_le},         // 0 number, 1 two-character code, else none
    {"appl", 4, 3, FieldKind::text},                  // blanks for a constant
    {"name", 7, 23, FieldKind::text},                 // field name or constant text
};
inline constexpr RecordLayout kFieldOperand{"FIELD OPERAND", 30, kFieldOperandFields};
static_assert(kFieldOperand.valid());

}  // namespace vorn
