// Layouts of the records of the system administration files (owner "0SA")
// and of the MESSAGE files.
//
// These tables are the one statement of where each stored field lies; the
// code that reads or writes a record, the seed tool and the tests all take
// their offsets from here. A field whose meaning nobody has stated yet is
// named after its offset (byte_69); add fields here as readers need them,
// never offsets in the reading code.
//
// All integers are little-endian; texts blank-padded and unterminated.
// Stamps are pairs {u32 day number, u32 hundredths of the day}, all ones
// meaning none.
#pragma once

#include "core/record_layout.h"

namespace vorn {

// Print defaults, 48 bytes: a block of this shape sits twice (block A and
// block B) in the USER, DBXAP, DATABASE, SYSPARM and APPL records; the first
// record that sets a field wins.
inline constexpr FieldLayout kPrintSettingsFields[] = {
    {"print_on_screen", 0, 1, FieldKind::text},  // "1": preview
    {"print_flag", 1, 1, FieldKind::text},       // "1": print
    {"banner", 2, 1, FieldKind::text},
    {"notify", 3, 1, FieldKind::text},
    {"print_mode", 4, 1, FieldKind::uint_le},    // 0xFF unset
    {"disposition", 5, 1, FieldKind::uint_le},   // 0xFF unset
    {"copies", 6, 2, FieldKind::uint_le},        // 0 unset
    {"priority", 8, 10, FieldKind::text},
    {"printer_id", 18, 10, FieldKind::text},
    {"form_id", 28, 10, FieldKind::text},
    {"form_format", 38, 10, FieldKind::text},
};
inline constexpr RecordLayout kPrintSettings{"PRINT SETTINGS", 48, kPrintSettingsFields};
static_assert(kPrintSettings.valid());

// Locale area, 66 bytes, in the APPL and SYSPARM records: the default date
// mask (in the neutral form) and the number characters.
inline constexpr FieldLayout kLocaleAreaFields[] = {
    {"date_mask", 0, 60, FieldKind::text},
    {"currency", 60, 3, FieldKind::text},
    {"currency_flag", 63, 1, FieldKind::uint_le},
    {"decimal_point", 64, 1, FieldKind::text},
    {"separator", 65, 1, FieldKind::text},
};
inline constexpr RecordLayout kLocaleArea{"LOCALE", 66, kLocaleAreaFields};
static_assert(kLocaleArea.valid());

// USER: one record per user of the system.
inline constexpr FieldLayout kUserFields[] = {
    {"user_id", 0, 3, FieldKind::text},              // key 0
    {"os_name", 3, 80, FieldKind::text},             // key 1: operating-system user name
    {"profile", 123, 30, FieldKind::text},           // security profile name
    {"start_db", 153, 3, FieldKind::text},
    {"start_appl", 156, 3, FieldKind::text},
    {"start_proc_type", 159, 1, FieldKind::uint_le},
    {"start_proc", 160, 30, FieldKind::text},
    {"work_appl", 190, 3, FieldKind::text},          // application and version being worked on
    {"work_ver", 193, 2, FieldKind::text},
    {"em_residency", 201, 1, FieldKind::uint_le},    // compiled-process cache residency; 255 = 15
    {"password", 202, 30, FieldKind::bytes},         // scrambled form
    {"em_cache_max", 235, 1, FieldKind::uint_le},    // most cached compiled processes; 0 = 15
    {"menu_return", 266, 1, FieldKind::text},        // "1": back to the main menu after the start process
    {"print_a", 268, 48, FieldKind::bytes},          // kPrintSettings
    {"print_b", 316, 48, FieldKind::bytes},          // kPrintSettings
};
inline constexpr RecordLayout kUser{"USER", 436, kUserFields};
static_assert(kUser.valid());

// APPL: one record per application and version.
inline constexpr FieldLayout kApplFields[] = {
    {"code_0", 0, 2, FieldKind::text},               // key 1: these two codes, then the application
    {"code_2", 2, 2, FieldKind::text},
    {"appl", 4, 3, FieldKind::text},                 // key 0 with the version
    {"ver", 7, 2, FieldKind::text},
    {"no_verify", 9, 1, FieldKind::text},            // "Y": compiled processes are not verified
    {"separate_session", 10, 1, FieldKind::text},    // "1": a process invoked with the suspend flag runs in a session of its own
    {"print_a", 44, 48, FieldKind::bytes},           // kPrintSettings
    {"print_b", 92, 48, FieldKind::bytes},           // kPrintSettings
    {"locale", 188, 66, FieldKind::bytes},           // kLocaleArea
    {"settings_name", 256, 30, FieldKind::text},     // key of the SYSDFLT record
    {"keep", 290, 1, FieldKind::text, 6},            // keep compiled processes, per process type 1-6
    {"dict_stamp", 296, 4, FieldKind::uint_le, 2},   // dictionary stamp
};
inline constexpr RecordLayout kAppl{"APPL", 324, kApplFields};
static_assert(kAppl.valid());

// SYSPARM: the one record of system parameters.
inline constexpr FieldLayout kSysparmFields[] = {
    {"db", 30, 3, FieldKind::text},                  // database of the start-up and exit processes
    {"direct_db", 67, 3, FieldKind::text},           // the directly invoked process
    {"direct_appl", 70, 3, FieldKind::text},
    {"direct_proc_type", 73, 1, FieldKind::uint_le}, // 0xFF: none
    {"direct_proc", 74, 30, FieldKind::text},
    {"print_a", 104, 48, FieldKind::bytes},          // kPrintSettings
    {"print_b", 152, 48, FieldKind::bytes},          // kPrintSettings
    {"locale", 248, 66, FieldKind::bytes},           // kLocaleArea
    {"keep_0sa", 346, 1, FieldKind::text},
    {"keep_0la", 347, 1, FieldKind::text},
    {"keep_0ad", 348, 1, FieldKind::text},
    {"keep", 349, 1, FieldKind::text, 6},            // per process type 1-6
    {"term_start", 355, 1, FieldKind::text},         // "0": the terminal's start flag
    {"startup_appl", 380, 3, FieldKind::text},       // also the exit process's
    {"startup_ver", 383, 2, FieldKind::text},
    {"startup_proc", 385, 30, FieldKind::text},
    {"image_start_proc", 415, 30, FieldKind::text},
    {"after_child_proc", 445, 30, FieldKind::text},
    {"exit_proc", 475, 30, FieldKind::text},
};
inline constexpr RecordLayout kSysparm{"SYSPARM", 508, kSysparmFields};
static_assert(kSysparm.valid());

// SYSDIR: the directory entry of a file.
inline constexpr FieldLayout kSysdirFields[] = {
    {"db", 0, 3, FieldKind::text},                   // key: database, application, version, name
    {"appl", 3, 3, FieldKind::text},
    {"ver", 6, 2, FieldKind::text},                  // blanks for data files
    {"name", 8, 8, FieldKind::text},
    {"size_hint", 16, 4, FieldKind::uint_le},        // also the redirect guard: redirects only when 0
    {"fms_code", 20, 2, FieldKind::uint_le},         // 1 native, 4 SQL
    {"settings_name", 22, 30, FieldKind::text},      // key of the SYSDFLT record
    {"path", 52, 256, FieldKind::text},
    {"fms_controls", 308, 256, FieldKind::text},     // settings text of an SQL table
    {"redirect_db", 564, 3, FieldKind::text},
    {"struct_flag", 567, 1, FieldKind::text},        // "1": always check the stored structure
    {"struct_stamp", 568, 4, FieldKind::uint_le, 2},
};
inline constexpr RecordLayout kSysdir{"SYSDIR", 576, kSysdirFields};
static_assert(kSysdir.valid());

// SYSDFLT: settings shared by the files that name them.
inline constexpr FieldLayout kSysdfltFields[] = {
    {"settings_name", 0, 30, FieldKind::text},       // key with the code
    {"fms_code", 30, 2, FieldKind::uint_le},
    {"struct_flag", 32, 1, FieldKind::text},
    {"path", 33, 256, FieldKind::text},
    {"fms_group", 289, 256, FieldKind::text},        // settings text, or "EM=" and a root
};
inline constexpr RecordLayout kSysdflt{"SYSDFLT", 572, kSysdfltFields};
static_assert(kSysdflt.valid());

// DATABASE: one record per database.
inline constexpr FieldLayout kDatabaseFields[] = {
    {"db", 0, 3, FieldKind::text},                   // key
    {"appl", 3, 3, FieldKind::text},
    {"ver", 6, 2, FieldKind::text},                  // databases of a redirect share it
    {"text_1", 8, 30, FieldKind::text},              // four texts shown in the database area
    {"text_2", 38, 30, FieldKind::text},
    {"text_3", 68, 30, FieldKind::text},
    {"text_4", 98, 30, FieldKind::text},
    {"print_a", 188, 48, FieldKind::bytes},          // kPrintSettings
    {"print_b", 236, 48, FieldKind::bytes},          // kPrintSettings
    {"settings_name", 332, 30, FieldKind::text},
};
inline constexpr RecordLayout kDatabase{"DATABASE", 424, kDatabaseFields};
static_assert(kDatabase.valid());

// PROFILE: the security profile of a name for a database (blank: every
// database). The security map holds one bit per security class: class c is
// bit c mod 8 (from the least significant) of byte c div 8.
inline constexpr FieldLayout kProfileFields[] = {
    {"profile", 0, 30, FieldKind::text},             // key with the database
    {"db", 30, 3, FieldKind::text},
    {"security_map", 64, 128, FieldKind::bytes},
};
inline constexpr RecordLayout kProfile{"PROFILE", 1340, kProfileFields};
static_assert(kProfile.valid());

// DBXAP: an application in a database.
inline constexpr FieldLayout kDbxapFields[] = {
    {"db", 0, 3, FieldKind::text},                   // key with the application
    {"appl", 3, 3, FieldKind::text},
    {"phase", 6, 1, FieldKind::uint_le},             // operational phase 1-3; 2: access checked
    {"print_a", 8, 48, FieldKind::bytes},            // kPrintSettings
    {"print_b", 56, 48, FieldKind::bytes},           // kPrintSettings
};
inline constexpr RecordLayout kDbxap{"DBXAP", 176, kDbxapFields};
static_assert(kDbxap.valid());

// KEYMAP and DFLTMAP: ten entries of a keymap per record.
inline constexpr FieldLayout kKeymapFields[] = {
    {"term_type", 0, 10, FieldKind::text},           // keymap name
    {"user_id", 10, 3, FieldKind::text},             // blanks: all users
    {"kbd_mode", 13, 10, FieldKind::text},           // "MENU ENTRY" or "DATA ENTRY"
    {"blank", 23, 1, FieldKind::text},
    {"seq", 24, 2, FieldKind::uint_le},              // from 1 within the mode
    {"option_codes", 26, 2, FieldKind::uint_le, 10}, // 0xFFFF: empty entry
    {"key_codes", 46, 2, FieldKind::uint_le, 250},   // 25 per entry, ended by 0xFFFF
    {"unused", 546, 2, FieldKind::bytes},
};
inline constexpr RecordLayout kKeymap{"KEYMAP", 548, kKeymapFields};
static_assert(kKeymap.valid());
constexpr uint32_t kKeymapEntries = 10;
constexpr uint32_t kKeymapKeysPerEntry = 25;

// MESSAGE: variable-length, at most 508 bytes; the text is as long as the
// record less 8.
inline constexpr FieldLayout kMessageFields[] = {
    {"msg_no", 0, 4, FieldKind::uint_le},            // key; a multiple of 10
    {"kind", 4, 4, FieldKind::uint_le},              // 1 warning, 2 and 3 error, others plain
    {"text", 8, 500, FieldKind::text},
};
inline constexpr RecordLayout kMessage{"MESSAGE", 508, kMessageFields};
static_assert(kMessage.valid());

static_assert(kUser.field("print_a").length == kPrintSettings.size);
static_assert(kSysparm.field("locale").length == kLocaleArea.size);

}  // namespace vorn
