// Layout tables of the compiled process: its 1340-byte control block with
// the primary file's stamp table, and the records of its sub-files
// (application, file, work and file field, data list, frame, child, image,
// character, item, library, primary-key segment, token, lookup, query
// selection and sort, sum reference, scan record) and of the build's work
// files (lookups being built, the COPY guard, selection moves and maps),
// and the two lists of the fields a child is passed.
// Conversion blocks ("CV", and inside each item) are laid out by kCnvImage
// (conversions/conversion_block.h), key arrays ("KD") and segment arrays
// ("SD") are runs of kKdbImage and kKeySegImage (core/file_description.h).
// The catalogue of sub-files, with their record lengths and keys, is in
// em_files.h.
//
// All integers are little-endian; text is blank-padded without terminator.
// Slots that held addresses in memory (access blocks, pointers) are 32-bit
// slots in the stored form: the writer puts a record number or handle there,
// or 0, and nothing reads them back as addresses (the loaded process keeps
// its pointers in side tables).
#pragma once

#include <cstdint>

#include "conversions/conversion_block.h"
#include "core/file_description.h"
#include "core/process_request.h"
#include "core/record_layout.h"

namespace vorn {

constexpr uint8_t kEmFormatVersion = 72;

// ---- control block ("EM"/"CA" record) ----
inline constexpr FieldLayout kEmControlFields[] = {
    {"format_version", 0, 1, FieldKind::uint_le},
    {"status", 4, 4, FieldKind::uint_le},
    {"application", 8, 3, FieldKind::text},
    {"version", 11, 2, FieldKind::text},
    {"proc_type", 13, 1, FieldKind::uint_le},
    {"name", 14, 30, FieldKind::text},
    {"process_byte_69", 44, 1, FieldKind::uint_le},
    {"residency", 45, 1, FieldKind::uint_le},
    {"name_stamp", 48, 4, FieldKind::uint_le, 2},
    {"mod_stamp", 56, 4, FieldKind::uint_le, 2},
    {"process_byte_89", 64, 1, FieldKind::uint_le},
    {"access_code", 68, 4, FieldKind::int_le},
    {"number_94", 72, 4, FieldKind::int_le},
    {"number_98", 76, 4, FieldKind::int_le},
    {"number_102", 80, 4, FieldKind::int_le},
    {"switches_106", 84, 1, FieldKind::uint_le, 3},
    {"process_byte_109", 87, 1, FieldKind::uint_le},
    {"primary_area", 88, 4, FieldKind::uint_le},
    {"primary_appl", 92, 3, FieldKind::text},
    {"primary_file", 95, 8, FieldKind::text},
    // The process's 8-character print-file prefix (PROCESS bytes 31-38):
    // an Input process whose prefix is not blank keeps a modification log
    // under database control byte 2; its reports name their files by it.
    {"print_prefix", 103, 8, FieldKind::text},
    {"blanks_111", 111, 25, FieldKind::text},
    // The primary file's stamp table: record offsets (-1: the file has no
    // such field) of the fields its stamp roles name, which the run time
    // fills when it writes a record; the two date stamps with their
    // compiled masks (kEmDateStamp).
    {"user_stamp_164", 136, 4, FieldKind::int_le},
    {"user_stamp_168", 140, 4, FieldKind::int_le},
    {"date_stamps", 144, 76, FieldKind::bytes, 2},  // named by FILE words 156 and 160
    {"stamp_140", 296, 4, FieldKind::int_le},
    {"stamp_144", 300, 4, FieldKind::int_le},
    {"stamp_148", 304, 4, FieldKind::int_le},
    {"stamp_148_type", 308, 1, FieldKind::uint_le},
    {"stamp_148_length", 310, 2, FieldKind::uint_le},
    {"stamp_152", 312, 4, FieldKind::int_le},
    {"stamp_152_type", 316, 1, FieldKind::uint_le},
    {"stamp_152_length", 318, 2, FieldKind::uint_le},
    {"primary_key_texts", 320, 30, FieldKind::text, 17},
    {"primary_key_flags", 830, 1, FieldKind::uint_le, 17},
    {"start_item_offset", 872, 4, FieldKind::uint_le},
    {"start_item_value", 876, 16, FieldKind::bytes},
    {"start_item_type", 893, 1, FieldKind::uint_le},
    {"start_item_length", 894, 2, FieldKind::uint_le},
    {"start_item_element", 896, 1, FieldKind::uint_le, 2},
    {"start_item_key", 898, 1, FieldKind::uint_le},
    {"primary_flag", 899, 1, FieldKind::uint_le},
    {"process_byte_177", 900, 1, FieldKind::uint_le},
    {"process_byte_178", 901, 1, FieldKind::uint_le},
    {"process_byte_212", 902, 1, FieldKind::uint_le},
    {"process_appl_179", 903, 3, FieldKind::text},
    {"process_name_182", 906, 30, FieldKind::text},
    {"report_appl", 936, 3, FieldKind::text},
    {"report_name", 939, 30, FieldKind::text},
    {"process_text_246", 969, 60, FieldKind::text},
    {"process_word_306", 1030, 2, FieldKind::uint_le},
    {"title", 1032, 60, FieldKind::text},
    {"process_word_368", 1092, 4, FieldKind::uint_le},
    {"process_word_372", 1096, 4, FieldKind::uint_le},
    {"switches_376", 1100, 1, FieldKind::uint_le, 2},
    {"process_word_378", 1102, 2, FieldKind::uint_le},
    {"page_headings", 1104, 1, FieldKind::uint_le, 2},
    {"column_headings", 1106, 1, FieldKind::uint_le},
    {"process_byte_383", 1107, 1, FieldKind::uint_le},
    {"constant_count", 1110, 2, FieldKind::uint_le},
    {"child_count", 1112, 2, FieldKind::uint_le},
    {"file_count", 1116, 2, FieldKind::uint_le},
    {"item_count", 1118, 2, FieldKind::uint_le},
    {"frame_count", 1120, 2, FieldKind::uint_le},
    {"image_count", 1122, 2, FieldKind::uint_le},
    {"key_array_count", 1124, 2, FieldKind::uint_le},
    {"seg_array_count", 1126, 2, FieldKind::uint_le},
    {"data_list_count", 1128, 4, FieldKind::uint_le},
    {"area_table_ref", 1132, 4, FieldKind::uint_le},
    {"ap_file", 1136, 4, FieldKind::uint_le},
    {"fi_file", 1140, 4, FieldKind::uint_le},
    {"fl_file", 1144, 4, FieldKind::uint_le},
    {"code_file", 1148, 4, FieldKind::uint_le},
    {"im_file", 1152, 4, FieldKind::uint_le},
    {"fr_file", 1156, 4, FieldKind::uint_le},
    {"cr_file", 1160, 4, FieldKind::uint_le},
    {"cl_file", 1164, 4, FieldKind::uint_le},
    {"it_file", 1168, 4, FieldKind::uint_le},
    {"ct_file", 1172, 4, FieldKind::uint_le},
    {"li_file", 1176, 4, FieldKind::uint_le},
    {"rc_file", 1180, 4, FieldKind::uint_le},
    {"cn_file", 1188, 4, FieldKind::uint_le},
    {"kd_file", 1192, 4, FieldKind::uint_le},
    {"sd_file", 1196, 4, FieldKind::uint_le},
    {"dl_file", 1200, 4, FieldKind::uint_le},
    {"ql_file", 1204, 4, FieldKind::uint_le},
    {"qo_file", 1208, 4, FieldKind::uint_le},
    {"event_points", 1216, 4, FieldKind::uint_le, 11},  // code positions of event points 1-11
    {"data_list_ref", 1260, 4, FieldKind::uint_le},
    {"pk_file", 1264, 4, FieldKind::uint_le},
    {"sr_file", 1268, 4, FieldKind::uint_le},
    {"sum_ref_count", 1272, 2, FieldKind::uint_le},
    {"accumulating", 1274, 1, FieldKind::uint_le},
    {"cv_file", 1276, 4, FieldKind::uint_le},
    {"sc_file", 1280, 4, FieldKind::uint_le},
    {"sb_file", 1284, 4, FieldKind::uint_le},
    {"use_count", 1288, 4, FieldKind::uint_le},
    {"toc_file", 1296, 4, FieldKind::uint_le},
    {"trap_file", 1300, 4, FieldKind::uint_le},
    {"toc_count", 1304, 4, FieldKind::uint_le},
    {"trap_count", 1308, 4, FieldKind::uint_le},
    {"primary_record_ref", 1312, 4, FieldKind::uint_le},
    {"primary_copy_ref", 1316, 4, FieldKind::uint_le},
    {"key_field_key", 1320, 1, FieldKind::uint_le},
    {"pool_ref", 1324, 4, FieldKind::uint_le},
    {"pool_level", 1328, 4, FieldKind::uint_le},
    {"event_point", 1332, 2, FieldKind::uint_le},
    {"process_byte_70", 1334, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kEmControl{"EM", 1340, kEmControlFields};
static_assert(kEmControl.valid());

// One date stamp of the control block's stamp table.
inline constexpr FieldLayout kEmDateStampFields[] = {
    {"offset", 0, 4, FieldKind::int_le},  // -1: no such field
    {"data_type", 4, 1, FieldKind::uint_le},
    {"length", 6, 2, FieldKind::uint_le},
    {"mask_length", 8, 2, FieldKind::uint_le},  // 60
    {"mask", 10, 60, FieldKind::bytes},         // compiled in place
    {"element_bytes", 70, 1, FieldKind::uint_le, 2},  // ELEMENT bytes 587 and 588
    {"mask_byte", 72, 1, FieldKind::uint_le},         // from the mask compiler
    {"compiled", 73, 1, FieldKind::uint_le},          // 1
};
inline constexpr RecordLayout kEmDateStamp{"date stamp", 76, kEmDateStampFields};
static_assert(kEmDateStamp.valid());
static_assert(kEmControl.field("date_stamps").span() == 2 * kEmDateStamp.size);
// A field of date stamp i (0 or 1) inside the control block.
constexpr FieldLayout em_date_stamp_field(uint32_t i, std::string_view name) {
  return nested(kEmControl.field("date_stamps").at(i), kEmDateStamp.field(name));
}

// ---- "AP": application record cap ----
inline constexpr FieldLayout kCapFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"version", 3, 2, FieldKind::text},
    {"dict_stamp", 8, 4, FieldKind::int_le, 2},
    {"zero_16", 16, 2, FieldKind::uint_le},
    // PROCESS, ROW, CHILD, SELECT, SORT, ELEMENT, FILE, ITEM, STMT, CHR,
    // (none), IMAGE, FRAME: handles of the build, meaningless after a load.
    {"design_files", 20, 4, FieldKind::uint_le, 13},
    {"highest_area", 72, 4, FieldKind::uint_le, 13},  // by area class 0-12
};
inline constexpr RecordLayout kCap{"cap", 124, kCapFields};
static_assert(kCap.valid());

// ---- "FI": file record cfi; the file's fdb image at 0 ----
inline constexpr FieldLayout kCfiOwnFields[] = {
    {"fdb", 0, 72, FieldKind::bytes},
    {"file_no", 72, 2, FieldKind::uint_le},
    {"initial_image", 76, 4, FieldKind::uint_le},
    {"null_image", 80, 4, FieldKind::uint_le},
    {"area_stamp", 84, 4, FieldKind::uint_le, 2},
    {"record_area", 92, 4, FieldKind::uint_le},
    {"control_area", 96, 4, FieldKind::uint_le},
    {"lookup_no", 100, 2, FieldKind::uint_le},  // the file's lookup from items (0: none)
    {"control_class", 102, 1, FieldKind::uint_le},
    {"file_byte_97", 103, 1, FieldKind::uint_le},
    {"file_byte_96", 104, 1, FieldKind::uint_le},
    {"file_byte_95", 105, 1, FieldKind::uint_le},
    {"control_ref", 108, 4, FieldKind::uint_le},
    {"record_ref", 112, 4, FieldKind::uint_le},
    {"start_open_check", 116, 4, FieldKind::uint_le},
    {"offset_172", 120, 4, FieldKind::int_le},
    {"offset_176", 124, 4, FieldKind::int_le},
    {"file_text_23", 128, 30, FieldKind::text},
};
inline constexpr RecordLayout kCfi{"cfi", 160, kCfiOwnFields};
static_assert(kCfi.valid());
// A field of the file's fdb inside the record.
constexpr FieldLayout cfi_fdb_field(std::string_view name) {
  return nested(kCfi.field("fdb"), kFdbImage.field(name));
}

// ---- "FL": field records cfld ----
// Two forms share the head: a work field with the constants of its initial
// and null values, and a field of a file with its record offset, its scan
// byte (key 2 of "FL") and its label.
inline constexpr FieldLayout kCfldHeadFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"name", 3, 22, FieldKind::text},
    {"occurrences", 26, 2, FieldKind::uint_le},  // 0 for a field reached through a lookup
    {"def_stamp", 28, 4, FieldKind::uint_le, 2},
    {"area", 36, 4, FieldKind::uint_le},
};
inline constexpr FieldLayout kCfldWorkFields[] = {
    {"initial_constant", 40, 2, FieldKind::uint_le},
    {"null_constant", 42, 2, FieldKind::uint_le},
};
inline constexpr FieldLayout kCfldFileFields[] = {
    {"record_offset", 40, 2, FieldKind::uint_le},  // 0 for a field reached through a lookup
    {"zero_42", 42, 2, FieldKind::uint_le},
    {"scan_byte", 44, 1, FieldKind::uint_le},      // ELEMENT byte 94
    {"label", 45, 30, FieldKind::text},            // ELEMENT bytes 95-124
};
inline constexpr auto kCfldFields = concat_fields(kCfldHeadFields, kCfldWorkFields);
inline constexpr RecordLayout kCfld{"cfld", 88, kCfldFields};
static_assert(kCfld.valid());
inline constexpr auto kCfldFileFormFields = concat_fields(kCfldHeadFields, kCfldFileFields);
inline constexpr RecordLayout kCfldFile{"cfld file", 88, kCfldFileFormFields};
static_assert(kCfldFile.valid());

// ---- data-list entry dlf ("LF" record, data-list table entry) ----
inline constexpr FieldLayout kDlfFields[] = {
    {"class", 0, 1, FieldKind::uint_le},
    {"application", 1, 3, FieldKind::text},
    {"area_no", 4, 4, FieldKind::uint_le},
    {"offset", 8, 4, FieldKind::uint_le},
    {"length", 12, 4, FieldKind::uint_le},
    {"ira", 16, 4, FieldKind::uint_le},
    {"type", 20, 1, FieldKind::uint_le},
    {"owner_kind", 21, 1, FieldKind::uint_le},
    {"class_byte_1", 22, 1, FieldKind::uint_le},
    {"class_byte_2", 23, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kDlf{"dlf", 28, kDlfFields};
static_assert(kDlf.valid());

// ---- "FR": frame record cfrm ----
inline constexpr FieldLayout kCfrmFields[] = {
    {"frame_class", 0, 1, FieldKind::uint_le},
    {"frame_no", 4, 4, FieldKind::uint_le},
    {"frame_id", 8, 4, FieldKind::uint_le},
    {"frame_kind", 12, 1, FieldKind::uint_le},
    {"frame_flag", 13, 1, FieldKind::uint_le},
    {"zero_16", 16, 4, FieldKind::uint_le},
    {"row", 20, 4, FieldKind::int_le},
    {"column", 24, 4, FieldKind::int_le},
    {"rows", 28, 4, FieldKind::int_le},
    {"columns", 32, 4, FieldKind::int_le},
    {"image_rows", 36, 4, FieldKind::int_le},
    {"image_columns", 40, 4, FieldKind::int_le},
    {"placement", 44, 1, FieldKind::uint_le},
    {"switches_85", 45, 1, FieldKind::uint_le, 3},
    {"frame_byte_88", 52, 1, FieldKind::uint_le},
    {"switch_89", 53, 1, FieldKind::uint_le},
    {"next_frame", 56, 4, FieldKind::uint_le},
    {"switches_90", 60, 1, FieldKind::uint_le, 5},
    {"frame_bytes_95", 65, 1, FieldKind::uint_le, 2},
    {"switches_97", 67, 1, FieldKind::uint_le, 2},
    {"heading", 69, 1, FieldKind::uint_le},
    {"frame_byte_100", 70, 1, FieldKind::uint_le},
    {"switches_101", 71, 1, FieldKind::uint_le, 2},
    {"field_appl", 73, 3, FieldKind::text},
    {"field_name", 76, 22, FieldKind::text},
    {"field_occurrence", 98, 2, FieldKind::uint_le},
    {"first_image", 100, 2, FieldKind::uint_le},
    {"last_image", 102, 2, FieldKind::uint_le},
    {"first_child", 104, 2, FieldKind::uint_le},
    {"last_child", 106, 2, FieldKind::uint_le},
    {"event_points", 108, 4, FieldKind::uint_le, 5},  // code positions of event points 21-25
    {"text_constant", 128, 4, FieldKind::uint_le},
    {"text_length", 132, 2, FieldKind::uint_le},
    {"switch_131", 134, 1, FieldKind::uint_le},
    {"frame_word_132", 136, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kCfrm{"cfrm", 140, kCfrmFields};
static_assert(kCfrm.valid());

// ---- "CL": child record cchld; the child's invocation request at 20 ----
inline constexpr FieldLayout kCchldFields[] = {
    {"child_no", 0, 4, FieldKind::uint_le},
    {"frame_id", 4, 4, FieldKind::uint_le},
    {"frame_child_no", 8, 4, FieldKind::uint_le},
    {"image_id", 12, 4, FieldKind::uint_le},
    {"option", 16, 1, FieldKind::uint_le},
    {"request", 20, 144, FieldKind::bytes},
    {"priority", 164, 1, FieldKind::uint_le},
    // The cascades: 165 CHILD byte 114 ("1": 1), plus 2 when a passed
    // field carries the flag (3: a change cascade); 166 CHILD byte 115 (a
    // delete cascade) (runtime/files/record_cascades.h).
    {"switches_114", 165, 1, FieldKind::uint_le, 2},
    {"event_points", 168, 4, FieldKind::uint_le, 2},  // code positions of event points 61 and 62
};
inline constexpr RecordLayout kCchld{"cchld", 176, kCchldFields};
static_assert(kCchld.valid());
static_assert(kCchld.field("request").length == kInvocReqSize);
constexpr FieldLayout cchld_request_field(std::string_view name) {
  return nested(kCchld.field("request"), kInvocReq.field(name));
}

// ---- "IM": image record cimg ----
inline constexpr FieldLayout kCimgFields[] = {
    {"frame_id", 0, 4, FieldKind::uint_le},
    {"image_no", 4, 1, FieldKind::uint_le},
    {"zero_8", 8, 4, FieldKind::uint_le},
    {"row", 12, 4, FieldKind::int_le},
    {"column", 16, 4, FieldKind::int_le},
    {"rows", 20, 4, FieldKind::int_le},
    {"columns", 24, 4, FieldKind::int_le},
    {"rows_again", 28, 4, FieldKind::int_le},
    {"columns_again", 32, 4, FieldKind::int_le},
    {"zero_36", 36, 1, FieldKind::uint_le},
    {"switches_67", 37, 1, FieldKind::uint_le, 3},
    {"image_byte_70", 44, 1, FieldKind::uint_le},
    {"row_offset", 48, 4, FieldKind::int_le},
    {"column_offset", 52, 4, FieldKind::int_le},
    {"image_bytes_96", 56, 1, FieldKind::uint_le, 3},
    {"switches_99", 59, 1, FieldKind::uint_le, 2},
    {"image_byte_101", 61, 1, FieldKind::uint_le},
    {"image_text_104", 64, 80, FieldKind::bytes},
    {"image_id", 144, 4, FieldKind::uint_le},
    {"lines_ref", 148, 4, FieldKind::uint_le},
    {"first_item", 152, 2, FieldKind::uint_le},
    {"last_item", 154, 2, FieldKind::uint_le},
    {"priority", 156, 1, FieldKind::uint_le},
    {"event_points", 160, 4, FieldKind::uint_le, 6},  // code positions of event points 41-46
    {"totals_code", 184, 4, FieldKind::uint_le},
    {"access_refs", 188, 4, FieldKind::uint_le, 2},
    {"accumulating", 196, 1, FieldKind::uint_le},
    {"has_total", 197, 1, FieldKind::uint_le},
    {"image_byte_71", 198, 1, FieldKind::uint_le},
    {"switch_102", 199, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kCimg{"cimg", 200, kCimgFields};
static_assert(kCimg.valid());

// ---- "CR": character record cchr ----
inline constexpr FieldLayout kCchrFields[] = {
    {"image_id", 0, 4, FieldKind::uint_le},
    {"row", 4, 4, FieldKind::uint_le},
    {"column", 8, 4, FieldKind::uint_le},
    {"rows", 12, 4, FieldKind::uint_le},
    {"columns", 16, 4, FieldKind::uint_le},
    {"attributes", 20, 4, FieldKind::uint_le},
    {"colour", 24, 1, FieldKind::uint_le},
    {"item_row", 28, 4, FieldKind::uint_le},
    {"item_column", 32, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kCchr{"cchr", 36, kCchrFields};
static_assert(kCchr.valid());

// ---- "IT": compiled item citm; its conversion block at 12 ----
inline constexpr FieldLayout kCitmFields[] = {
    {"image_id", 0, 4, FieldKind::uint_le},
    {"row", 4, 4, FieldKind::uint_le},
    {"column", 8, 4, FieldKind::uint_le},
    // The conversion block (kCnvImage, 200 bytes from 12) holds the sum
    // fields in its unused bytes 180-185; the table lists the block around
    // them, citm_cnv_field reaches its fields.
    {"cnv_head", 12, 180, FieldKind::bytes},
    {"sum_or_ref", 192, 4, FieldKind::uint_le},  // total item: sum number; accumulating: occurrence 1's reference
    {"total_occurrence", 196, 2, FieldKind::uint_le},
    {"cnv_tail", 198, 14, FieldKind::bytes},
    {"redisplay", 212, 1, FieldKind::uint_le},             // 1: shown again in its own format after entry
    {"keep_numeric_compare", 216, 1, FieldKind::uint_le},  // 1: a numeric value is compared with its previous one
    {"zero_217", 217, 3, FieldKind::bytes},
    {"item_byte_201", 220, 1, FieldKind::uint_le},
    {"last_row", 224, 4, FieldKind::int_le},
    {"last_column", 228, 4, FieldKind::int_le},
    {"attributes", 232, 4, FieldKind::uint_le},
    {"attribute_presence", 236, 4, FieldKind::uint_le},
    {"item_no", 242, 2, FieldKind::uint_le},
    {"priority", 244, 1, FieldKind::uint_le},
    {"null_blank", 245, 1, FieldKind::uint_le},
    {"switch_58", 246, 1, FieldKind::uint_le},
    {"item_kind", 247, 1, FieldKind::uint_le},
    {"switch_60", 248, 1, FieldKind::uint_le},
    {"field_appl", 249, 3, FieldKind::text},
    {"field_name", 252, 22, FieldKind::text},
    {"occurrence", 274, 2, FieldKind::uint_le},
    {"copy_ref", 276, 4, FieldKind::uint_le},  // the item's type-2 copy of the field
    {"area", 280, 4, FieldKind::uint_le},
    {"record_offset", 284, 4, FieldKind::uint_le},
    {"primary_fld_no", 288, 2, FieldKind::uint_le},  // 0: not a field of the primary file
    {"constraint_code", 292, 4, FieldKind::uint_le},  // code position; block 65535: none
    {"alpha_option", 296, 1, FieldKind::uint_le},
    {"alpha_subkind", 297, 1, FieldKind::uint_le},
    {"lookup_no", 298, 2, FieldKind::uint_le},
    {"lookup_key_ref", 300, 4, FieldKind::uint_le},
    {"lookup_complete", 304, 1, FieldKind::uint_le},
    {"item_byte_59", 305, 1, FieldKind::uint_le},
    {"file_lookup_no", 306, 2, FieldKind::uint_le},
    {"item_bytes_202", 308, 1, FieldKind::uint_le, 2},
    {"input_given", 310, 1, FieldKind::uint_le},
    {"codes", 312, 4, FieldKind::int_le, 3},  // -1: blank
    {"heading_1", 324, 30, FieldKind::text},
    {"heading_2", 354, 30, FieldKind::text},
    {"start_item", 384, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kCitm{"citm", 388, kCitmFields};
static_assert(kCitm.valid());
inline constexpr FieldLayout kCitmCnv{"cnv", 12, 200, FieldKind::bytes};
static_assert(kCitmCnv.length == kCnvImage.size && kCitm.field("cnv_tail").end() == kCitmCnv.end());
// A field of the item's conversion block; none lies where the sum fields do.
constexpr FieldLayout citm_cnv_field(std::string_view name) {
  const FieldLayout f = nested(kCitmCnv, kCnvImage.field(name));
  if (f.end() > kCitm.field("sum_or_ref").offset && f.offset < kCitm.field("cnv_tail").offset)
    throw std::out_of_range("conversion-block field under the item's sum fields");
  return f;
}

// ---- "LI": library record ----
inline constexpr FieldLayout kClibFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"name", 3, 30, FieldKind::text},
    {"serial", 36, 4, FieldKind::uint_le},
    {"stamp", 40, 4, FieldKind::uint_le, 2},
};
inline constexpr RecordLayout kClib{"clib", 48, kClibFields};
static_assert(kClib.valid());

// ---- "PK": primary-key segment ----
inline constexpr FieldLayout kPkSegFields[] = {
    {"key_no", 0, 2, FieldKind::uint_le},
    {"fld_no", 2, 2, FieldKind::uint_le},
    {"offset", 4, 2, FieldKind::uint_le},
    {"length", 6, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kPkSeg{"pk", 8, kPkSegFields};
static_assert(kPkSeg.valid());

// ---- "CT": token domain ----
inline constexpr FieldLayout kCtokFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"zero_3", 3, 1, FieldKind::uint_le},
    {"domain", 4, 22, FieldKind::text},
    {"zero_26", 26, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kCtok{"ctok", 28, kCtokFields};
static_assert(kCtok.valid());

// ---- "DL": lookup record cdlu ----
inline constexpr FieldLayout kCdluFields[] = {
    {"lookup_no", 0, 2, FieldKind::uint_le},
    {"control_ref", 4, 4, FieldKind::uint_le},
    {"key_no", 8, 2, FieldKind::uint_le},
    {"switch_130", 10, 1, FieldKind::uint_le},
    {"record_copy_ref", 12, 4, FieldKind::uint_le},
    {"first_item", 16, 4, FieldKind::uint_le},
    {"priority", 20, 1, FieldKind::uint_le},
    {"item_byte_132", 22, 1, FieldKind::uint_le},
};
inline constexpr RecordLayout kCdlu{"cdlu", 24, kCdluFields};
static_assert(kCdlu.valid());

// ---- "PC"/"DL": the build's lookup work record ----
// The looked-up file's cfi and the last contributing citm are named by their
// record numbers in "FI" and "IT" (32-bit slots, never addresses).
inline constexpr FieldLayout kTdluFields[] = {
    {"lookup_no", 0, 2, FieldKind::uint_le},
    {"cfi_ref", 4, 4, FieldKind::uint_le},
    {"key_celem", 8, 604, FieldKind::bytes},
    {"switches_129", 612, 1, FieldKind::uint_le, 3},
    {"last_member", 616, 2, FieldKind::uint_le},
    {"first_item", 620, 4, FieldKind::uint_le},
    {"last_citm_ref", 624, 4, FieldKind::uint_le},
    {"priority", 628, 1, FieldKind::uint_le},
    {"item_byte_132", 629, 1, FieldKind::uint_le},
    {"key_length", 632, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kTdlu{"tdlu", 636, kTdluFields};
static_assert(kTdlu.valid());

// ---- "QL": query selection ----
inline constexpr FieldLayout kCqselFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"proc_name", 3, 30, FieldKind::text},
    {"frame_class", 33, 1, FieldKind::uint_le},
    {"blanks_34", 34, 2, FieldKind::text},
    {"select_word_44", 36, 4, FieldKind::uint_le},
    {"occurrence", 40, 2, FieldKind::uint_le},
    {"field_appl", 42, 3, FieldKind::text},
    {"field_name", 45, 22, FieldKind::text},
    {"blanks_67", 67, 3, FieldKind::text},
    {"value_occurrence", 70, 2, FieldKind::uint_le},
    {"value_appl", 72, 3, FieldKind::text},  // blank: the value is a constant
    {"value", 75, 30, FieldKind::text},
    {"operator", 105, 1, FieldKind::uint_le},  // 1-7, 255
    {"active", 106, 1, FieldKind::text},       // "1", "0"
    {"zero_107", 107, 1, FieldKind::text},     // "0"
    {"flags", 108, 1, FieldKind::text, 2},     // SELECT bytes 112 and 113
    {"blanks_110", 110, 2, FieldKind::text},
};
inline constexpr RecordLayout kCqsel{"cqsel", 112, kCqselFields};
static_assert(kCqsel.valid());

// ---- "QO": query sort key ----
inline constexpr FieldLayout kCqsortFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"proc_name", 3, 30, FieldKind::text},
    {"blanks_33", 33, 3, FieldKind::text},
    {"seq", 36, 4, FieldKind::uint_le},
    {"field_appl", 40, 3, FieldKind::text},
    {"field_name", 43, 22, FieldKind::text},
    {"occurrence", 66, 2, FieldKind::uint_le},
    {"sort_byte_68", 68, 1, FieldKind::uint_le},
    {"sort_flag_40", 69, 1, FieldKind::uint_le},
    {"sort_flags_69", 70, 1, FieldKind::uint_le, 5},  // SORT bytes 69-73
    {"zeros_75", 75, 1, FieldKind::text, 3},          // "0"
    {"sort_flags_74", 78, 1, FieldKind::uint_le, 6},  // SORT bytes 74-79
    {"zeros_84", 84, 1, FieldKind::text, 3},          // "0"
    {"in_frame", 87, 1, FieldKind::text},             // "0": past the frame's limit (cfrm word 136)
    {"zero_88", 88, 1, FieldKind::text},              // "0"
};
inline constexpr RecordLayout kCqsort{"cqsort", 92, kCqsortFields};
static_assert(kCqsort.valid());

// ---- "SR": sum reference ----
inline constexpr FieldLayout kSumRefFields[] = {
    {"sum_no", 0, 2, FieldKind::uint_le},
    {"field_ref", 4, 4, FieldKind::uint_le},  // the field's ira
    {"occurrence", 8, 2, FieldKind::uint_le},
    {"total", 10, 1, FieldKind::uint_le},
    {"application", 11, 3, FieldKind::text},
    {"area", 16, 4, FieldKind::uint_le},
    {"offset", 20, 4, FieldKind::uint_le},  // of the occurrence
};
inline constexpr RecordLayout kSumRef{"sum ref", 24, kSumRefFields};
static_assert(kSumRef.valid());

// ---- "SC": scan record ----
inline constexpr FieldLayout kScanRecFields[] = {
    {"file_no", 0, 2, FieldKind::uint_le},
    {"scan_byte", 2, 1, FieldKind::uint_le},  // ELEMENT byte 94
    {"elem_seq", 4, 4, FieldKind::uint_le},   // ELEMENT word 64
    {"key_no", 8, 1, FieldKind::uint_le},     // 0xFF: no key
};
inline constexpr RecordLayout kScanRec{"scan", 12, kScanRecFields};
static_assert(kScanRec.valid());

// ---- "EM"/"RC": the COPY statement's recursion guard ----
inline constexpr FieldLayout kCopyGuardFields[] = {
    {"application", 0, 3, FieldKind::text},
    {"proc_name", 3, 30, FieldKind::text},
};
inline constexpr RecordLayout kCopyGuard{"copy guard", 40, kCopyGuardFields};
static_assert(kCopyGuard.valid());

// ---- "EM"/"SB": scan request, one per SCAN run ----
inline constexpr FieldLayout kScanRequestFields[] = {
    {"position", 0, 4, FieldKind::uint_le},  // code position of the SCAN's option block
};
inline constexpr RecordLayout kScanRequest{"scan request", 4, kScanRequestFields};
static_assert(kScanRequest.valid());

// ---- "PC"/"CD": selection move tcdb_blk ----
inline constexpr FieldLayout kTcdbFields[] = {
    {"dest_fld_no", 0, 1, FieldKind::uint_le},  // low byte of the element's field number
    {"reserved_1", 1, 1, FieldKind::uint_le},
    {"dest_offset", 2, 2, FieldKind::uint_le},
    {"length", 4, 2, FieldKind::uint_le},
    {"flag", 6, 1, FieldKind::uint_le},
    {"source_is_field", 7, 1, FieldKind::uint_le},
    {"source", 8, 4, FieldKind::uint_le},  // ira of the source's area, or a constant's data address
    {"source_offset", 12, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kTcdb{"tcdb_blk", 16, kTcdbFields};
static_assert(kTcdb.valid());

// ---- "PC"/"MP": element map of a selection between groups ----
inline constexpr FieldLayout kSlctMapFields[] = {
    {"source_offset", 0, 4, FieldKind::int_le},  // -1: no source part
    {"dest_offset", 4, 4, FieldKind::int_le},    // -1: no destination part
    {"source_fld_no", 8, 2, FieldKind::uint_le},
    {"dest_fld_no", 10, 2, FieldKind::uint_le},
    {"length", 12, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kSlctMap{"selection map", 16, kSlctMapFields};
static_assert(kSlctMap.valid());

// ---- the fields a child is passed: two constants ("CN") per child ----
// The child's request names them (passed_targets, passed_sources) with the
// count and the total length. Both lists hold one entry per move, in the
// order of the destination fields' numbers.
// Target entry: where a move's bytes go in the child's record.
inline constexpr FieldLayout kPassedTargetFields[] = {
    {"dest_fld_no", 0, 1, FieldKind::uint_le},
    {"reserved_1", 1, 1, FieldKind::uint_le},
    {"dest_offset", 2, 2, FieldKind::uint_le},
    {"length", 4, 2, FieldKind::uint_le},
};
inline constexpr RecordLayout kPassedTarget{"passed target", 6, kPassedTargetFields};
static_assert(kPassedTarget.valid());
// Source entry: where the bytes come from, and where they lie in the data
// passed (the running sum of the lengths before it).
inline constexpr FieldLayout kPassedSourceFields[] = {
    {"passed_offset", 0, 2, FieldKind::uint_le},
    {"source_offset", 2, 2, FieldKind::uint_le},
    {"source", 4, 4, FieldKind::uint_le},  // ira of the source's area, or a constant's data address
    {"source_is_field", 8, 1, FieldKind::uint_le},
    {"reserved_9", 9, 1, FieldKind::uint_le},
    {"length", 10, 2, FieldKind::uint_le},
    {"flag", 12, 1, FieldKind::uint_le},
    {"reserved_13", 13, 3, FieldKind::bytes},
};
inline constexpr RecordLayout kPassedSource{"passed source", 16, kPassedSourceFields};
static_assert(kPassedSource.valid());

}  // namespace vorn
