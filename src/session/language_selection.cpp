// la_init, the language stack (la_slct), and the standard texts and locale
// characters a selected language lays into ctl.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "conversions/date_conversion.h"
#include "core/error_report.h"
#include "core/message_file.h"
#include "session/messages.h"
#include "session/messages_internal.h"
#include "core/standard_texts.h"
#include "session/system_params.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/status/sys_error_text.h"
#include "platform/environment.h"

namespace vorn {

// Built on the first call, so the state exists even when something asks for it before la_init has
// run.
MessageState& message_state() {
  static MessageState state;
  return state;
}

namespace {

// err_report's translations. Before a language is selected a number stays
// its digits, so that a file failure during start-up is reported once.
std::string translate_for_report(uint32_t message) {
  if (message_state().stack.empty()) return std::to_string(message);
  txt_desc text{};
  const uint32_t length = la_xlate(message, &text);
  // The text is copied because la_xlate may point into its own buffers, which the next translation
  // reuses. A failed call leaves text null and length 0, which gives an empty string.
  return std::string(text.text ? text.text : "", length);
}

// The date mask of a date field that names none: message 760 of the
// selected language, or the control block's before one is selected.
void date_mask_message(char mask[kDateMaskMax]) {
  // The copy below takes kDateMaskMax bytes straight from the control block, so the two sizes must
  // agree.
  static_assert(kDateMaskMax == sizeof ctl.date_mask);
  if (message_state().stack.empty()) {
    std::memcpy(mask, ctl.date_mask, kDateMaskMax);
    return;
  }
  // Because dest names a buffer, la_xlate writes into mask itself, cuts a longer text and pads a
  // shorter one with blanks.
  txt_desc dest{kDateMaskMax, mask};
  la_xlate(kMsgDefaultDateMask, &dest);
}

void fill_default_locale(uint8_t* block) {
  // A blank stands for "not given" in the character fields that la_set_locale reads. The flag must
  // be set to 0 afterwards, since its own "not given" value is 0 and a blank byte would count as a
  // flag.
  std::memset(block, ' ', kLocaleArea.size);
  put_text(block, kLocaleArea.field("currency"), "$");
  put_uint(block, kLocaleArea.field("currency_flag"), 0);
  put_text(block, kLocaleArea.field("decimal_point"), ".");
  put_text(block, kLocaleArea.field("separator"), ",");
}

// A failed close is reported here; la_slct ignores the result and carries on with its change of
// the stack.
bool close_message_file(arb* file) {
  if (fm_close(file, 0)) return true;
  sys_err("LA", __LINE__, "la_slct() - close failed");
  return false;
}

// Opens the MESSAGE file of a language at a level; null when it cannot be.
arb* open_message_file(const char* language, uint32_t level) {
  fdb fd;
  kdb kd;
  key_seg seg;
  // Exactly two characters are taken, so language needs no terminating zero.
  la_msg_file(fd, kd, seg, std::string_view(language, 2));
  if (!fm_open(fd, level, fm_option::kSystemOwn, 1, 15)) return nullptr;
  return fd.arb;
}

}  // namespace

void la_init() {
  // A repeated la_init thereby closes the earlier log before a new one is opened. It must come
  // first, as it also wipes the state filled below.
  la_end();
  MessageState& st = message_state();
  // With the variable unset or empty, log stays null and la_sys_err just keeps the text in memory.
  if (const char* path = env_value(EnvVar::sys_err_log); path && *path) {
    // Emptied, then written at its end: the notice appends its reports to
    // the same file, and no line may overwrite another.
    if (FILE* emptied = std::fopen(path, "we")) std::fclose(emptied);
    st.log = std::fopen(path, "ae");
  }
  fill_default_locale(st.default_locale);
  // A text a file layer recorded before the message layer started.
  if (!last_system_error_text().empty()) st.last_system_error = "*" + last_system_error_text();
  // From here until the first successful la_slct the stack is empty; the two functions installed
  // for translation and date masks each handle that case themselves.
  set_message_translator(translate_for_report);
  set_system_error_recorder(la_sys_err);
  set_date_mask_message(date_mask_message);
}

void la_end() {
  MessageState& st = message_state();
  // Closed before the reset, which would overwrite the only handle to the log.
  if (st.log) std::fclose(st.log);
  st = MessageState{};
  set_message_translator(nullptr);
  set_system_error_recorder(nullptr);
  set_date_mask_message(nullptr);
}

// Works on the top of the stack alone. A higher level than the top's pushes an entry, and the same
// level replaces it or, if the entry beneath already has the language, pops it. For example, with
// "01" at level 1 and "02" at level 2, choosing "03" at level 2 replaces "02", while choosing "01"
// at level 2 pops it and leaves just the level 1 entry.
bool la_slct(char* language, uint32_t level) {
  std::vector<LanguageEntry>& stack = message_state().stack;
  if (!stack.empty() && stack.back().level > level) {
    // An entry below one of a higher level would break the stack's order.
    sys_err("LA", __LINE__, "la_slct() - invalid scope");
    return false;
  }
  const bool mu = language[0] == 'M' && language[1] == 'U';
  // Changed before the comparisons below, so that "MU" matches a stacked "00". The caller's two
  // characters must be writable, and they stay "00" even when the call then returns false.
  if (mu) language[0] = language[1] = '0';
  bool given_back = false;
  if (!stack.empty() && stack.back().level == level) {
    // The language is already on top at this level, so neither the file nor the texts in ctl are
    // loaded again.
    if (std::memcmp(stack.back().language, language, 2) == 0) return true;
    // Going back to the language beneath reuses its open file. The top entry is then one of a
    // lower level than the one asked for, which still keeps the levels increasing.
    if (stack.size() > 1 && std::memcmp(stack[stack.size() - 2].language, language, 2) == 0) {
      close_message_file(stack.back().file);
      stack.pop_back();
      given_back = true;
    }
  }
  if (!given_back) {
    // "MU" never opens a file: it succeeds only if "00" is on top at this level or directly
    // beneath such an entry.
    if (mu) return false;
    // The new file is opened before the old one is closed, so a failed open leaves the current
    // language and its texts in force.
    arb* file = open_message_file(language, level);
    if (!file) return false;
    if (!stack.empty() && stack.back().level == level) {
      close_message_file(stack.back().file);
      stack.back().file = file;
      std::memcpy(stack.back().language, language, 2);
    } else {
      // Reached only with an empty stack or a top of a lower level, so the push keeps the levels
      // strictly increasing.
      LanguageEntry entry{{language[0], language[1]}, file, level};
      stack.push_back(entry);
    }
  }
  // Must follow the change of the stack, because la_xlate reads from the file of the top entry.
  la_load_texts();
  return true;
}

std::string la_selected() {
  const auto& stack = message_state().stack;
  return stack.empty() ? std::string("  ") : std::string(stack.back().language, 2);
}

size_t la_stack_depth() { return message_state().stack.size(); }

namespace {

// One standard text and the ctl field it goes to, in the order of loading.
struct TextTarget {
  uint32_t msg_no;
  // Holds no terminating zero: the text is padded with blanks up to width.
  char* field;
  uint16_t width;
  bool upper;
};

// A number the message file lacks does not leave the field empty: la_xlate then supplies its
// "Unable to translate message" text, which is cut to the width. With no language selected the old
// contents stay, apart from the upper-casing.
void load_text(const TextTarget& t) {
  txt_desc dest{t.width, t.field};
  la_xlate(t.msg_no, &dest);
  if (t.upper) la_upcase(t.field, t.width);
}

// N and W come from the arrays themselves, so a length table and a text table with different row
// counts do not compile. A row's length leaves out its trailing blanks: "MAY" in a row of 9 gives
// 3.
template <size_t N, size_t W>
void store_trimmed_lengths(uint16_t (&lens)[N], char (&texts)[N][W]) {
  for (size_t i = 0; i < N; ++i) lens[i] = static_cast<uint16_t>(ut_trim_len(texts[i], W));
}

// The process-type names: type i from kProcessTypeMessages[i] (0: none).
constexpr uint32_t kProcessTypeMessages[kProcessTypeCount] = {0,    930,  940,  950,  960, 970, 980,
                                                              1310, 1320, 1330, 1340, 0,   1350};

}  // namespace

void la_load_texts() {
  // Without a selected language the code already in ctl is kept.
  if (!message_state().stack.empty()) std::memcpy(ctl.language, message_state().stack.back().language, 2);
  // The weekday and month entries name the first row but give the size of the whole table: one
  // message holds all the names end to end, each in a field as wide as a row.
  const TextTarget targets[] = {
      {790, ctl.labels[kLabelUser], 30, false},
      {780, ctl.labels[kLabelApplication], 30, false},
      {770, ctl.labels[kLabelDatabase], 30, false},
      {920, ctl.labels[kLabelMenuEntry], 30, false},
      {910, ctl.labels[kLabelDataEntry], 30, false},
      {800, ctl.labels[kLabelAutoReadnext], 30, false},
      {810, ctl.labels[kLabelExactKey], 30, false},
      {820, ctl.labels[kLabelMode], 30, false},
      {900, ctl.labels[kLabelMore], 30, false},
      {880, ctl.labels[kLabelWarning], 30, false},
      {890, ctl.labels[kLabelError], 30, false},
      {670, ctl.yes_no, sizeof ctl.yes_no, false},
      {680, ctl.operators, sizeof ctl.operators, false},
      {580, ctl.and_text, sizeof ctl.and_text, false},
      {590, ctl.or_text, sizeof ctl.or_text, false},
      {640, ctl.cr_text, sizeof ctl.cr_text, false},
      {630, ctl.dr_text, sizeof ctl.dr_text, false},
      {690, ctl.date_letters, sizeof ctl.date_letters, false},
      {700, ctl.julian_letters, sizeof ctl.julian_letters, false},
      {710, ctl.ampm_letters, sizeof ctl.ampm_letters, true},
      {720, ctl.weekday_abbrevs[0], sizeof ctl.weekday_abbrevs, true},
      {730, ctl.weekday_names[0], sizeof ctl.weekday_names, true},
      {740, ctl.month_abbrevs[0], sizeof ctl.month_abbrevs, true},
      {750, ctl.month_names[0], sizeof ctl.month_names, true},
  };
  for (const TextTarget& t : targets) load_text(t);
  // Measured after the loop above has loaded the labels. The three places hold the lengths of the
  // more, warning and error labels, in that order.
  ctl.label_lens[0] = static_cast<uint16_t>(ut_trim_len(ctl.labels[kLabelMore], 30));
  ctl.label_lens[1] = static_cast<uint16_t>(ut_trim_len(ctl.labels[kLabelWarning], 30));
  ctl.label_lens[2] = static_cast<uint16_t>(ut_trim_len(ctl.labels[kLabelError], 30));
  store_trimmed_lengths(ctl.weekday_name_lens, ctl.weekday_names);
  store_trimmed_lengths(ctl.month_name_lens, ctl.month_names);

  la_set_locale();

  for (int type = 0; type < kProcessTypeCount; ++type) {
    char* text = ctl.process_type_texts[type];
    // Types whose number in the table is 0, such as 0 and 11, load nothing and keep this blank
    // text, so their descriptors still point at 30 readable characters.
    std::memset(text, ' ', 30);
    ctl.process_type_names[type] = {30, text};
    if (kProcessTypeMessages[type]) load_text({kProcessTypeMessages[type], text, 30, false});
  }
}

// The widths above are those the seed check holds the texts to.
static_assert(find_standard_text(730)->span() == sizeof ControlBlock{}.weekday_names);
// These checks run at compile time: a row width changed in ControlBlock alone stops the build,
// where otherwise each name after the first would be split at the wrong place.
static_assert(find_standard_text(750)->span() == sizeof ControlBlock{}.month_names);
static_assert(find_standard_text(740)->span() == sizeof ControlBlock{}.month_abbrevs);
static_assert(find_standard_text(720)->span() == sizeof ControlBlock{}.weekday_abbrevs);
static_assert(find_standard_text(680)->span() == sizeof ControlBlock{}.operators);
static_assert(find_standard_text(690)->span() == sizeof ControlBlock{}.date_letters);
static_assert(find_standard_text(710)->span() == sizeof ControlBlock{}.ampm_letters);

// Searches the sources in order of precedence, separately for each value. If the application gives
// only a currency and SYSPARM only a separator, those two are used and the decimal point comes
// from the default block.
void la_set_locale() {
  const uint8_t* sources[3] = {appl_locale(pi_get_appl(std::string_view(ctl.cur_ap, 3), std::string_view(ctl.cur_ver, 2))),
                               sysparm_locale(pi_get_sysparm()), message_state().default_locale};
  const FieldLayout& currency = kLocaleArea.field("currency");
  const FieldLayout& flag = kLocaleArea.field("currency_flag");
  const FieldLayout& point = kLocaleArea.field("decimal_point");
  const FieldLayout& separator = kLocaleArea.field("separator");
  bool have_currency = false, have_flag = false, have_point = false, have_separator = false;
  for (const uint8_t* area : sources) {
    if (!area) continue;
    const char* chars = reinterpret_cast<const char*>(area);
    // Three blanks mean that this source gives no currency. A symbol such as "$" followed by two
    // blanks counts as given and gets length 1.
    if (!have_currency && !ut_all_chr(chars + currency.offset, ' ', 3)) {
      std::memcpy(ctl.currency, chars + currency.offset, 3);
      ctl.currency_len = static_cast<uint16_t>(ut_trim_len(ctl.currency, 3));
      have_currency = true;
    }
    // Here 0 means "not given", so a source cannot use it to override a flag set by a later one.
    if (!have_flag && area[flag.offset] != 0) {
      ctl.locale_flag = area[flag.offset];
      have_flag = true;
    }
    if (!have_point && chars[point.offset] != ' ') {
      ctl.decimal_point = chars[point.offset];
      have_point = true;
    }
    if (!have_separator && chars[separator.offset] != ' ') {
      ctl.thousands_sep = chars[separator.offset];
      have_separator = true;
    }
  }
}

void la_upcase(char* text, uint16_t len) {
  // The cast to unsigned char is needed because toupper is undefined for negative values, which a
  // plain char above 127 can have.
  for (uint16_t i = 0; i < len; ++i) text[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
}

}  // namespace vorn
