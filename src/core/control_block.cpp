/*
 * Builds the default contents of the global block `ctl` and then brings up the services that
 * depend on it. ctl_fill_defaults clears the block and runs the fill steps in order: constants,
 * levels and identity, texts, character classes. The order matters because the class table and the
 * keymap user are taken from characters the identity step has just stored. os_init calls it first,
 * records the command line in the block, and then starts the system services and the file manager,
 * stopping at the first fatal failure.
 */
#include "core/control_block.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/core_hooks.h"
#include "core/system_services.h"
#include "core/text_utils.h"
#include "platform/environment.h"

namespace vorn {

ControlBlock ctl;
CoreHooks core_hooks;

namespace {

// VORN_PD_SIGNS: two different hexadecimal letters A-F (either case), the
// positive then the negative sign nibble. Anything else keeps C and D, with a
// warning, since a wrong pair would make stored amounts read with the wrong
// sign.
void read_sign_nibbles(uint8_t* pos, uint8_t* neg) {
  *pos = 0xC;
  *neg = 0xD;
  // The default pair is already stored, so an unset variable returns silently and a rejected value
  // only adds the warning.
  const char* env = env_value(EnvVar::pd_signs);
  if (!env) return;
  const std::string_view s(env);
  // Maps A-F in either case to 10-15, since 'A' is 65 and 65 - 55 = 10. A digit comes out negative
  // ('0' gives -7) and a letter past F above 15, so the range test below refuses both.
  auto letter = [](char c) { return std::toupper(static_cast<unsigned char>(c)) - 55; };
  if (s.size() == 2) {
    const int p = letter(s[0]), n = letter(s[1]);
    if (p >= 10 && p <= 15 && n >= 10 && n <= 15 && p != n) {
      *pos = static_cast<uint8_t>(p);
      *neg = static_cast<uint8_t>(n);
      return;
    }
  }
  std::fprintf(stderr, "vorn: VORN_PD_SIGNS \"%.20s\" is not two different letters A-F; using CD\n", env);
}

// Fills exactly width bytes and writes no terminator: longer text is cut, shorter text is padded
// with blanks. "MAY" in a width of 10 becomes three letters and seven blanks.
void put_fixed(char* dst, size_t width, std::string_view text) {
  const size_t n = std::min(width, text.size());
  std::memcpy(dst, text.data(), n);
  std::memset(dst + n, ' ', width - n);
}

// The order must match LabelIndex, because fill_texts copies entry i to ctl.labels[i] and other
// code picks labels by those indexes.
constexpr std::string_view kLabels[kLabelCount] = {
    "USER:", "APPLICATION:", "DATABASE:", "MENU ENTRY", "DATA ENTRY", "AUTO-READNEXT",
    "EXACT KEY REQ'D", "MODE:", "(MORE)", "WARNING", "ERROR"};
// Entry 0 of the weekday and month tables holds a general word instead of a real day or month, so
// Monday is entry 1 and January is entry 1.
constexpr std::string_view kWeekdayAbbrevs[8] = {"DAY", "MON", "TUE", "WED", "THU", "FRI", "SAT", "SUN"};
constexpr std::string_view kWeekdayNames[8] = {"WEEKDAY", "MONDAY", "TUESDAY", "WEDNESDAY",
                                               "THURSDAY", "FRIDAY", "SATURDAY", "SUNDAY"};
constexpr std::string_view kMonthAbbrevs[13] = {"MMM", "JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                                "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
constexpr std::string_view kMonthNames[13] = {"MONTH", "JANUARY", "FEBRUARY", "MARCH", "APRIL",
                                              "MAY", "JUNE", "JULY", "AUGUST", "SEPTEMBER",
                                              "OCTOBER", "NOVEMBER", "DECEMBER"};

void fill_constants() {
  uint8_t pos, neg;
  read_sign_nibbles(&pos, &neg);
  // The order follows ConstIndex. The last value is the hundredths of a second in a day: 24 x 60 x
  // 60 x 100 = 8640000.
  const int64_t values[6] = {-1, 0, 1, 2, 10, 8640000};
  for (int i = 0; i < 6; ++i) {
    // The chosen sign nibbles are not stored separately: pd_positive_nibble and pd_negative_nibble
    // read them back from the last byte of the constants 1 and -1. Those two entries must
    // therefore be packed with this pair.
    pd_pack(ctl.pd_consts[i].digits, 8, values[i], pos, neg);
    ctl.pd_consts[i].scale = 0;
  }
  const int32_t bins[5] = {-1, 0, 1, 2, 10};
  for (int i = 0; i < 5; ++i)
    ctl.bin_consts[i] = {bins[i], static_cast<int16_t>(bins[i]), static_cast<int8_t>(bins[i]), 0};
  ctl.logic_chars[0] = '1';
  ctl.logic_chars[1] = '0';
  std::memset(ctl.blanks, ' ', sizeof ctl.blanks);
  // Ten entries run from 1 to 1000000000. The multiplication after the last one exceeds 32 bits
  // and wraps, which is well defined for unsigned values, and that result is never stored.
  uint32_t p = 1;
  for (uint32_t& v : ctl.pow10) {
    v = p;
    p *= 10;
  }
  pd_pack(ctl.pd_min, 8, -2147483648LL, pos, neg);
  pd_pack(ctl.pd_max, 8, 2147483647LL, pos, neg);
}

void fill_levels_and_identity() {
  // All four levels start at 1, the system level; record 0 of the level table is unused.
  ctl.sys_level = ctl.family_level = ctl.surface_level = ctl.cur_level = 1;
  ctl.echo_errors = 0;
  std::memset(ctl.user_id, ' ', 3);
  std::memset(ctl.cur_db, ' ', 3);
  std::memset(ctl.cur_ap, ' ', 3);
  std::memset(ctl.cur_ver, ' ', 2);
  // 182 does not fit a signed char, so the stored value may read as negative. It has to go through
  // uint8_t before it can serve as an index, as fill_char_classes does.
  ctl.char_182 = static_cast<char>(182);
  ctl.fill_char = '_';
}

void fill_texts() {
  for (int i = 0; i < kLabelCount; ++i) put_fixed(ctl.labels[i], 30, kLabels[i]);
  // The lengths are measured on the stored labels, so this must follow the loop above. They come
  // out as 6 for "(MORE)", 7 for "WARNING" and 5 for "ERROR".
  ctl.label_lens[0] = static_cast<uint16_t>(ut_trim_len(ctl.labels[kLabelMore], 30));
  ctl.label_lens[1] = static_cast<uint16_t>(ut_trim_len(ctl.labels[kLabelWarning], 30));
  ctl.label_lens[2] = static_cast<uint16_t>(ut_trim_len(ctl.labels[kLabelError], 30));
  put_fixed(ctl.date_mask, 60, "0807-06-05 04:03:02.01");
  put_fixed(ctl.stat_date_mask, 60, "~MC 55~SL, 44:03 ~AL");
  std::memset(ctl.language, ' ', 2);
  // These fields have fixed widths and no terminator, so each copy names its exact byte count; "OR
  // " carries a blank to fill its three characters.
  std::memcpy(ctl.yes_no, "yYnN", 4);
  std::memcpy(ctl.operators, "EQGEGTLELTNEIN", 14);
  std::memcpy(ctl.and_text, "AND", 3);
  std::memcpy(ctl.or_text, "OR ", 3);
  std::memcpy(ctl.dr_text, "DR", 2);
  std::memcpy(ctl.cr_text, "CR", 2);
  std::memset(ctl.currency, ' ', 3);
  ctl.currency_len = 0;
  std::memcpy(ctl.date_letters, "CCYYMMDDhhmmssth", 16);
  std::memcpy(ctl.julian_letters, "DDD", 3);
  std::memcpy(ctl.ampm_letters, "AMPM", 4);
  for (int i = 0; i < 8; ++i) {
    put_fixed(ctl.weekday_abbrevs[i], 3, kWeekdayAbbrevs[i]);
    put_fixed(ctl.weekday_names[i], 10, kWeekdayNames[i]);
    ctl.weekday_name_lens[i] = static_cast<uint16_t>(ut_trim_len(ctl.weekday_names[i], 10));
  }
  for (int i = 0; i < 13; ++i) {
    put_fixed(ctl.month_abbrevs[i], 3, kMonthAbbrevs[i]);
    put_fixed(ctl.month_names[i], 10, kMonthNames[i]);
    ctl.month_name_lens[i] = static_cast<uint16_t>(ut_trim_len(ctl.month_names[i], 10));
  }
}

void fill_char_classes() {
  for (int c = 0; c < 256; ++c) {
    uint8_t cls = 0;
    // Blank is class 1, digits are 3, and the other characters in the two printable ranges are 2.
    // Everything else, such as control characters, 0x7F, 0xA0 and 0xFF, stays 0.
    if (c == ' ') cls = 1;
    else if (c >= '0' && c <= '9') cls = 3;
    else if ((c >= 0x21 && c <= 0x7E) || (c >= 0xA1 && c <= 0xFE)) cls = 2;
    ctl.char_class[c] = cls;
  }
  // These two must come after the loop: '_' (0x5F) and 182 (0xB6) both lie in the printable ranges
  // and would otherwise end up as class 2.
  ctl.char_class[static_cast<uint8_t>(ctl.fill_char)] = 4;
  ctl.char_class[static_cast<uint8_t>(ctl.char_182)] = 5;
}

}  // namespace

void ctl_fill_defaults() {
  // Clears the entire block, including level records, pointers and the saved command line, so a
  // call in mid-session would drop all of that state.
  ctl = ControlBlock{};
  fill_constants();
  fill_levels_and_identity();
  fill_texts();
  fill_char_classes();
  // The terminal type and the keymap default to "Windows" until the command
  // line and TERM say otherwise.
  put_fixed(ctl.term_type, 10, "Windows");
  put_fixed(ctl.keymap_name, 10, "Windows");
  // Copies the blanks that fill_levels_and_identity stored, so it must run after that step.
  std::memcpy(ctl.keymap_user, ctl.user_id, 3);
  ctl.screen_rows = 24;
  ctl.screen_cols = 80;
}

bool os_init(int argc, char** argv) {
  ctl_fill_defaults();
  // Stored after the defaults, which would reset both fields. Only the pointer to the vector is
  // kept, so the caller's array must outlive its use through ctl.
  ctl.arg_count = static_cast<uint16_t>(argc);
  ctl.arg_vector = argv;
  if (!ss_init()) return false;
  ss_now(&ctl.start_day, &ctl.start_time);
  // argv[0] is read only when there is at least one argument; with an empty command line the
  // lookup gets a null program name.
  if (!ss_install_info(argc > 0 ? argv[0] : nullptr, &ctl.spare_path1, &ctl.data_path, &ctl.spare_path2)) {
    std::printf("Fatal Initialization Error - Unable to retrieve installation information\n");
    return false;
  }
  // A missing terminal identifier is reported, but start-up goes on.
  if (!ss_term_id()) std::printf("Non-Fatal Initialization Error - Unable to retrieve terminal identifier\n");
  // An empty fm_init slot counts as success: the file manager step is skipped and os_init still
  // returns true.
  if (core_hooks.fm_init && !core_hooks.fm_init()) {
    std::printf("Fatal Initialization Error - Unable to initialize the Generic File Handler\n");
    return false;
  }
  return true;
}

}  // namespace vorn
