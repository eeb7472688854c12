/*
 * Translates date masks between the language form, where names stand as words, and the neutral
 * form, where they are "~" tokens. Both entry points hand a converter to run_translation, which
 * works on one area: 60 characters of mask followed by a result word. to_neutral reads tokens with
 * names recognised and to_language without, and each quotes text that would otherwise be read back
 * as a token.
 */
#include "conversions/date_mask_translation.h"

#include <cctype>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "conversions/date_mask.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

constexpr size_t kResultOffset = kDateMaskMax;

std::string quoted(const char* text, int len) {
  std::string q = "\"";
  for (int i = 0; i < len; ++i) {
    // literal_token removes these backslashes again, so the quoted text reads back unchanged.
    if (text[i] == '"' || text[i] == '\\') q += '\\';
    q += text[i];
  }
  return q + '"';
}

// Reads two characters, so the caller must make sure that both lie inside the mask. Any of the
// four endings counts, whatever the day, because a mask has no day number yet.
bool is_suffix(const char* p) {
  const char a = static_cast<char>(std::toupper(static_cast<unsigned char>(p[0])));
  const char b = static_cast<char>(std::toupper(static_cast<unsigned char>(p[1])));
  return (a == 'S' && b == 'T') || (a == 'N' && b == 'D') || (a == 'R' && b == 'D') || (a == 'T' && b == 'H');
}

// A name of the language in the token's case.
std::string in_case(char letter_case, const char* name, int len) {
  char buf[kDateMaskMax];
  const int n = cpy_case(letter_case, buf, len, name, len);
  return std::string(buf, static_cast<size_t>(n));
}

// Runs a translation on the area: the mask in, the result word set to 2 and,
// when translate gives a mask of at most 60 characters, the new mask and 1.
template <typename Translate>
int run_translation(uint8_t* area, Translate translate) {
  // The result word starts as 2 and becomes 1 only at the end. On failure, which includes an
  // output over 60 characters, the mask in the area stays as it was. The area must reach past the
  // mask to hold this word at offset 60.
  put_u32(area, kResultOffset, 2);
  char mask[kDateMaskMax];
  std::memcpy(mask, area, kDateMaskMax);
  std::string out;
  if (!translate(mask, ut_trim_len(mask, kDateMaskMax), &out) || out.size() > kDateMaskMax) return 0;
  std::memset(area, ' ', kDateMaskMax);
  std::memcpy(area, out.data(), out.size());
  put_u32(area, kResultOffset, 1);
  return 1;
}

bool to_neutral(const char* mask, int len, std::string* out) {
  bool seen[9] = {};
  bool seen_ampm = false, seen_day = false, seen_month = false;
  DateToken t;
  for (int pos = 0; pos < len;) {
    date_mask_token(mask, len, pos, true, &t);
    // "~" is refused only where a token starts. Inside quotes or after a backslash it is part of a
    // longer literal and passes.
    if (mask[pos] == '~') return false;
    const char* span = mask + pos;
    bool day_token = false;
    // A token already met is kept as quoted text; the first becomes the token.
    auto first_or_quoted = [&](bool* seen_flag, const std::string& token) {
      *out += *seen_flag ? quoted(span, t.length) : token;
      *seen_flag = true;
    };
    switch (t.kind) {
      case DateTokenKind::element:
        // "77/77" becomes 77/"77": the second pair stays visible as text but no longer stands for
        // the year.
        if (seen[t.element]) {
          *out += quoted(span, t.length);
        } else {
          out->append(span, static_cast<size_t>(t.length));
          seen[t.element] = true;
          day_token = t.element == kDay;
        }
        break;
      case DateTokenKind::julian:
        // The Julian day stands for month and day together, so it is quoted if either came before
        // it, and it marks both so that a later "66" or "55" is quoted in turn.
        if (seen[kDay] || seen[kMonth]) {
          *out += quoted(span, t.length);
        } else {
          out->append(span, static_cast<size_t>(t.length));
          seen[kDay] = seen[kMonth] = true;
          day_token = true;
        }
        break;
      case DateTokenKind::ampm:
        first_or_quoted(&seen_ampm, std::string("~A") + t.letter_case);
        break;
      case DateTokenKind::day_abbrev:
      case DateTokenKind::day_name:
        first_or_quoted(&seen_day, std::string("~") + date_token_code(t) + t.letter_case);
        break;
      case DateTokenKind::month_abbrev:
      case DateTokenKind::month_name:
        first_or_quoted(&seen_month, std::string("~") + date_token_code(t) + t.letter_case);
        break;
      default:
        out->append(span, static_cast<size_t>(t.length));
        break;
    }
    pos += t.length;
    // Checked before the next token is read, as the letters count as a suffix only directly after
    // the day: "55th" becomes "55~SL". A day that was quoted as a repeat leaves day_token false,
    // and its letters stay text.
    if (day_token && pos + 1 < len && is_suffix(mask + pos)) {
      *out += std::string("~S") + date_name_case(mask + pos, 2);
      pos += 2;
    }
  }
  return true;
}

// Plain literal text that would read as a name, an AM/PM text or a "~"
// token in the language form goes into quotes.
std::string literal_for_language(const std::string& run) {
  DateToken t;
  const int len = static_cast<int>(run.size());
  // Each position is tried, since a name may start in the middle of the run. One hit puts the
  // whole run in quotes.
  for (int pos = 0; pos < len; ++pos) {
    date_mask_token(run.data(), len, pos, true, &t);
    if (t.kind != DateTokenKind::literal || run[pos] == '~') return quoted(run.data(), len);
  }
  return run;
}

bool to_language(const char* mask, int len, std::string* out) {
  std::string run;  // plain literal text not yet written
  bool after_day = false;
  DateToken t;
  for (int pos = 0; pos < len; pos += t.length) {
    date_mask_token(mask, len, pos, false, &t);
    const char* span = mask + pos;
    // Quoted and escaped literals are already protected, so they skip the run and are copied as
    // written by the default case below.
    if (t.kind == DateTokenKind::literal && span[0] != '"' && span[0] != '\\') {
      run.append(span, static_cast<size_t>(t.length));
      after_day = false;
      continue;
    }
    *out += literal_for_language(run);
    run.clear();
    // Saved and cleared before the switch, so that only the token directly after the day can see
    // it. Plain text in between clears it too.
    const bool was_after_day = after_day;
    after_day = false;
    switch (t.kind) {
      case DateTokenKind::element:
        // The neutral form writes elements and the Julian day as digits; a "~" here belongs to the
        // compiled form and fails the translation.
        if (span[0] == '~') return false;
        *out += t.fill == 'Z' ? std::string{'0', static_cast<char>('0' + t.element)}
                              : std::string(2, static_cast<char>('0' + t.element));
        after_day = t.element == kDay;
        break;
      case DateTokenKind::julian:
        if (span[0] == '~') return false;
        *out += t.fill == 'Z' ? "005" : "555";
        after_day = true;
        break;
      case DateTokenKind::ampm:
        *out += in_case(t.letter_case, ctl.ampm_letters, ut_trim_len(ctl.ampm_letters, 2));
        break;
      case DateTokenKind::day_abbrev:
        *out += in_case(t.letter_case, ctl.weekday_abbrevs[1], ut_trim_len(ctl.weekday_abbrevs[1], 3));
        break;
      case DateTokenKind::day_name:
        *out += in_case(t.letter_case, ctl.weekday_names[1], ctl.weekday_name_lens[1]);
        break;
      case DateTokenKind::month_abbrev:
        *out += in_case(t.letter_case, ctl.month_abbrevs[1], ut_trim_len(ctl.month_abbrevs[1], 3));
        break;
      case DateTokenKind::month_name:
        *out += in_case(t.letter_case, ctl.month_names[1], ctl.month_name_lens[1]);
        break;
      case DateTokenKind::suffix:
        // The language form has a suffix only as letters after the day.
        if (!was_after_day) return false;
        *out += in_case(t.letter_case, "TH", 2);
        break;
      default:
        out->append(span, static_cast<size_t>(t.length));
        break;
    }
  }
  *out += literal_for_language(run);
  return true;
}

}  // namespace

int CV_XLATE_DAT_MSK(void*, uint8_t* area) { return run_translation(area, to_neutral); }

int CV_UNXLATE_DAT_MSK(void*, uint8_t* area) { return run_translation(area, to_language); }

}  // namespace vorn
