// The work files of the built-in service processes: memory files of "0LA"
// "00" that the frame processor creates once at start-up and through which
// it hands the service processes ("SET ENTRY ATTRIBUTES", "SELECT ACCESS
// PATH", "HELP", "HELP OPTION") what they show, and takes their answers
// back. The system processes read the same bytes through the "0LA"
// dictionary (data/dictionaries: ENTRY, HELP, HELPOPT, the same offsets).
//
// ENTRY (940 bytes, no key, one record at record address 1):
//   offset length field
//    0      1    attribute_1   first entry attribute (system area 13 byte 0)
//    1      1    attribute_2   second entry attribute (system area 13 byte 1)
//    2      1    duplicate     "1"/"0": the current item's duplicate
//                              attribute; blank without a current item
//    3      1    choice        SELECT ACCESS PATH's answer: the line chosen,
//                              from 1 (binary)
//    4    540    paths         up to 18 names of 30 characters: the
//                              selectable access paths, then "Query"
//  544    396    (blank)
//
// HELP (1424 bytes, no key, one record):
//    0      1    marker        4
//    1      3    appl          application of the item's element
//    4      1    marker_ff     0xFF
//    5     30    element       element name (22 characters, blank-padded)
//   35   1264    (blank)
// 1299      1    entry_group   binary
// 1300      1    may_keep      "1": the item may be left unchanged
// 1301      1    duplicate     "1": duplicate attribute set in the design
// 1302      1    item_kind     binary
// 1303      1    redisplay     "1": redisplayed after entry
// 1304      1    char_4        "1": characteristic bit 0x4 (design or run)
// 1305      1    (blank)
// 1306      2    count         a further item count of the compiled item (u16)
// 1308      1    flag          "1"/"0" from a further compiled-item flag
// 1309      1    count_is_one  "1" when count is 1
// 1310      2    version       of the scrolled region item, else the process's
// 1312      4    numeric_help  numeric items: the process's numeric help value
// 1316      1    numeric_flag  numeric items: the compiled item's numeric flag
// 1317      1    date_byte     date items: the compiled item's date byte
// 1318     60    mask          edit, date or numeric mask of the item
// 1378      1    lookup        0 without a lookup
// 1379      3    lookup_appl   application of the lookup's related file
// 1382      8    lookup_file   name of the lookup's related file
// 1390     23    (blank)
// 1413      1    lookup_exact  "1": the lookup reads with the exact key
// 1414      1    not_found     the lookup's not-found action (0 without one)
// 1415      1    (blank)
// 1416      4    extent_1      first u32 of the compiled item's display extent
// 1420      4    extent_2      second u32
//
// HELPOPT (35 bytes, key 0: byte 0, one segment of length 1, type 8,
// ascending; one record per hot-key child of the image):
//    0      1    hot_key       the child's hot-key character
//    1      3    appl          the child's application
//    4      1    proc_type     the child's process type
//    5     30    proc_name     the child's process name
#pragma once

#include <cstdint>

#include "core/record_layout.h"

namespace vorn {

inline constexpr FieldLayout kEntryRecordFields[] = {
    {"attribute_1", 0, 1, FieldKind::text},
    {"attribute_2", 1, 1, FieldKind::text},
    {"duplicate", 2, 1, FieldKind::text},
    {"choice", 3, 1, FieldKind::uint_le},
    {"paths", 4, 30, FieldKind::text, 18},
    {"rest", 544, 396, FieldKind::text},
};
inline constexpr RecordLayout kEntryRecord{"ENTRY", 940, kEntryRecordFields};
static_assert(kEntryRecord.valid());

inline constexpr FieldLayout kHelpRecordFields[] = {
    {"marker", 0, 1, FieldKind::uint_le},
    {"appl", 1, 3, FieldKind::text},
    {"marker_ff", 4, 1, FieldKind::uint_le},
    {"element", 5, 30, FieldKind::text},
    {"blank_35", 35, 1264, FieldKind::text},
    {"entry_group", 1299, 1, FieldKind::uint_le},
    {"may_keep", 1300, 1, FieldKind::text},
    {"duplicate", 1301, 1, FieldKind::text},
    {"item_kind", 1302, 1, FieldKind::uint_le},
    {"redisplay", 1303, 1, FieldKind::text},
    {"char_4", 1304, 1, FieldKind::text},
    {"blank_1305", 1305, 1, FieldKind::text},
    {"count", 1306, 2, FieldKind::uint_le},
    {"flag", 1308, 1, FieldKind::text},
    {"count_is_one", 1309, 1, FieldKind::text},
    {"version", 1310, 2, FieldKind::text},
    {"numeric_help", 1312, 4, FieldKind::int_le},
    {"numeric_flag", 1316, 1, FieldKind::text},
    {"date_byte", 1317, 1, FieldKind::uint_le},
    {"mask", 1318, 60, FieldKind::text},
    {"lookup", 1378, 1, FieldKind::uint_le},
    {"lookup_appl", 1379, 3, FieldKind::text},
    {"lookup_file", 1382, 8, FieldKind::text},
    {"blank_1390", 1390, 23, FieldKind::text},
    {"lookup_exact", 1413, 1, FieldKind::text},
    {"not_found", 1414, 1, FieldKind::uint_le},
    {"blank_1415", 1415, 1, FieldKind::text},
    {"extent_1", 1416, 4, FieldKind::uint_le},
    {"extent_2", 1420, 4, FieldKind::uint_le},
};
inline constexpr RecordLayout kHelpRecord{"HELP", 1424, kHelpRecordFields};
static_assert(kHelpRecord.valid());

inline constexpr FieldLayout kHelpOptRecordFields[] = {
    {"hot_key", 0, 1, FieldKind::text},
    {"appl", 1, 3, FieldKind::text},
    {"proc_type", 4, 1, FieldKind::uint_le},
    {"proc_name", 5, 30, FieldKind::text},
};
inline constexpr RecordLayout kHelpOptRecord{"HELPOPT", 35, kHelpOptRecordFields};
static_assert(kHelpOptRecord.valid());

// The most access paths the compiled process names, and the lines of the
// ENTRY record's list (the paths, then "Query").
constexpr uint32_t kMaxAccessPaths = 17;
constexpr uint32_t kEntryPathLines = 18;

}  // namespace vorn
