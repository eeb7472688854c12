// The global control block `ctl`.
//
// One instance, zeroed and filled by os_init before any other module runs.
// It holds the constants every module uses, the identity of the session, the
// recovery levels, the translated standard texts, the locale characters and
// the terminal fields.
//
// The block begins with a fixed prefix: every field that compiled ILF code may
// name by its offset (a data address of 65000 and above is byte
// address - 65000 of `ctl`). Its offsets are pinned by static_asserts below;
// changing them changes the compiled-process format (kCtlPrefixVersion).
// Everything after the prefix is ordinary in-memory state.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/lists.h"
#include "core/packed_constant.h"

namespace vorn {

// Text descriptor: a length and unterminated characters.
struct txt_desc {
  uint16_t len = 0;
  const char* text = nullptr;
};

// One packed-decimal constant: 8 bytes of packed decimal and a scale byte.
using PackedConst = pd9;
static_assert(sizeof(PackedConst) == 9);

// One binary constant held at the three widths.
struct BinaryConst {
  int32_t b32;
  int16_t b16;
  int8_t b8;
  uint8_t unused;
};
static_assert(sizeof(BinaryConst) == 8);

// Indexes of the constants in pd_consts and bin_consts.
enum ConstIndex : int { kMinusOne = 0, kZero = 1, kOne = 2, kTwo = 3, kTen = 4, kDayHundredths = 5 };

constexpr int kLevelCount = 256;        // level records 0..255; 0 unused, 1 the system level
constexpr int kLastLevel = kLevelCount - 1;
constexpr int kLabelCount = 11;
constexpr int kProcessTypeCount = 13;

// Indexes of the status-line and message labels.
enum LabelIndex : int {
  kLabelUser, kLabelApplication, kLabelDatabase, kLabelMenuEntry, kLabelDataEntry,
  kLabelAutoReadnext, kLabelExactKey, kLabelMode, kLabelMore, kLabelWarning, kLabelError
};

// One recovery level. The recovery point itself is the protected call on the
// C++ stack (recovery_levels.h); `armed` says that one is active here.
struct level_rec {
  uint32_t saved_family_level;
  uint32_t saved_surface_level;
  ListAnchor restore_list;  // entries saved with ut_save_reset
  uint8_t armed;
};

struct ControlBlock {
  // ---- fixed prefix: named by offset from compiled code ----
  PackedConst pd_consts[6];      // -1, 0, 1, 2, 10, 8640000
  uint8_t pd_min[8];             // -2147483648 as packed decimal
  uint8_t pd_max[8];             // 2147483647
  BinaryConst bin_consts[5];     // -1, 0, 1, 2, 10
  uint32_t pow10[10];            // 1 .. 1000000000
  char logic_chars[2];           // "1", "0"
  char blanks[256];
  char user_id[3];
  char cur_db[3];
  char cur_ap[3];
  char cur_ver[2];
  char char_182;                 // character of class 5
  char fill_char;                // input fill character, class 4
  char language[2];
  char yes_no[4];                // "yYnN"
  char operators[14];            // "EQGEGTLELTNEIN"
  char and_text[3];
  char or_text[3];
  char dr_text[2];
  char cr_text[2];
  char currency[3];
  uint8_t locale_flag;
  char decimal_point;
  char thousands_sep;
  char date_letters[16];         // "CCYYMMDDhhmmssth"
  char julian_letters[3];        // "DDD"
  char ampm_letters[4];          // "AMPM"
  uint16_t currency_len;
  uint16_t label_lens[3];        // trimmed lengths of "(MORE)", "WARNING", "ERROR"
  uint16_t weekday_name_lens[8];
  uint16_t month_name_lens[13];
  char labels[kLabelCount][30];
  char date_mask[60];
  char stat_date_mask[60];
  char weekday_abbrevs[8][3];
  char weekday_names[8][10];
  char month_abbrevs[13][3];
  char month_names[13][10];
  char process_type_texts[kProcessTypeCount][30];
  uint8_t char_class[256];
  uint32_t start_day;            // day number when the program started
  uint32_t start_time;           // hundredths of a second since midnight
  // ---- end of the fixed prefix ----

  uint32_t sys_level;
  uint32_t family_level;
  uint32_t surface_level;
  uint32_t cur_level;
  uint32_t event_level;
  uint32_t level_result;
  uint8_t session_mode;
  uint8_t echo_errors;
  uint8_t keaterm;
  uint8_t pan_mode;
  uint8_t traps_off;             // 1: TRAP statements and break requests do nothing (VORN_DB_TRAPS unset)
  level_rec levels[kLevelCount];

  txt_desc spare_path1;
  txt_desc data_path;
  txt_desc spare_path2;
  char term_id[8];
  void* user_rec;
  char keymap_name[10];
  char keymap_user[3];
  void* appl_arb;
  txt_desc process_type_names[kProcessTypeCount];

  // Terminal and window-manager fields (their owners fill them).
  char term_type[10];            // from TERM, default "Windows"
  uint16_t screen_rows;
  uint16_t screen_cols;
  void* status_surface;
  void* cur_surfaces[2];         // the error window and the loader show over these
  uint16_t host_socket;          // option "f"

  // The command line as main received it, before any parsing.
  uint16_t arg_count;
  char** arg_vector;
};

constexpr uint32_t kCtlPrefixVersion = 1;
constexpr size_t kCtlPrefixSize = offsetof(ControlBlock, sys_level);

static_assert(std::is_standard_layout_v<ControlBlock>);
static_assert(std::is_trivially_copyable_v<ControlBlock>);
// The prefix as compiled code sees it.
static_assert(offsetof(ControlBlock, pd_consts) == 0);
static_assert(offsetof(ControlBlock, pd_min) == 54);
static_assert(offsetof(ControlBlock, pd_max) == 62);
static_assert(offsetof(ControlBlock, bin_consts) == 72);
static_assert(offsetof(ControlBlock, pow10) == 112);
static_assert(offsetof(ControlBlock, logic_chars) == 152);
static_assert(offsetof(ControlBlock, blanks) == 154);
static_assert(offsetof(ControlBlock, user_id) == 410);
static_assert(offsetof(ControlBlock, cur_db) == 413);
static_assert(offsetof(ControlBlock, cur_ap) == 416);
static_assert(offsetof(ControlBlock, cur_ver) == 419);
static_assert(offsetof(ControlBlock, fill_char) == 422);
static_assert(offsetof(ControlBlock, language) == 423);
static_assert(offsetof(ControlBlock, yes_no) == 425);
static_assert(offsetof(ControlBlock, operators) == 429);
static_assert(offsetof(ControlBlock, currency) == 453);
static_assert(offsetof(ControlBlock, date_letters) == 459);
static_assert(offsetof(ControlBlock, labels) == 532);
static_assert(offsetof(ControlBlock, date_mask) == 862);
static_assert(offsetof(ControlBlock, stat_date_mask) == 922);
static_assert(offsetof(ControlBlock, month_names) == 1125);
static_assert(offsetof(ControlBlock, process_type_texts) == 1255);
static_assert(offsetof(ControlBlock, char_class) == 1645);
static_assert(offsetof(ControlBlock, start_day) == 1904);
static_assert(kCtlPrefixSize == 1912);
static_assert(offsetof(ControlBlock, pow10) == 112);

extern ControlBlock ctl;

// Fills ctl and starts the system services and the file manager (argument
// count and vector as main received them). False on a fatal failure, after
// its reason went to standard output.
bool os_init(int argc, char** argv);

// Steps 1 to 6 of os_init: the block's own values, nothing started. Tests
// use it to get a fresh block.
void ctl_fill_defaults();

// Sign nibbles in force (from the constants 1 and -1).
inline uint8_t pd_positive_nibble() { return ctl.pd_consts[kOne].digits[7] & 0x0F; }
inline uint8_t pd_negative_nibble() { return ctl.pd_consts[kMinusOne].digits[7] & 0x0F; }

}  // namespace vorn
