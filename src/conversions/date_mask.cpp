/*
 * Splits date masks into tokens and compiles a mask for one date field. date_mask_token reads one
 * token and holds no state, so callers advance by the token's length; date_mask_tokens does that
 * for a whole mask and keeps recent results per thread. cv_cmpl_date_msk walks the mask the same
 * way, lets token_valid drop what the field's range lacks and flag the elements present, and then
 * derives the final range from those flags and the stored length from that range.
 */
#include "conversions/date_mask.h"

#include <array>
#include <cctype>
#include <cstring>
#include <string_view>

#include "conversions/packed_date_length.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

bool is_element_digit(char c) { return c >= '1' && c <= '8'; }

char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }
bool is_upper(char c) { return std::isupper(static_cast<unsigned char>(c)) != 0; }

bool equal_ignoring_case(const char* a, const char* b, int len) {
  for (int i = 0; i < len; ++i)
    if (upper(a[i]) != upper(b[i])) return false;
  return true;
}

void set_token(DateToken* t, DateTokenKind kind, int start, int length) {
  t->kind = kind;
  t->start = start;
  t->length = length;
}

// "~" forms: "~nZ", "~JB", "~MU", ... False when the three characters form no token.
bool tilde_token(const char* m, int len, int pos, DateToken* t) {
  // All three characters must lie inside the mask. A "~" too near the end falls through to the
  // later forms and ends up as literal text.
  if (pos + 2 >= len) return false;
  const char code = m[pos + 1];
  const char letter = m[pos + 2];
  if ((is_element_digit(code) || code == 'J') && (letter == 'Z' || letter == 'B')) {
    set_token(t, code == 'J' ? DateTokenKind::julian : DateTokenKind::element, pos, 3);
    t->element = code == 'J' ? 0 : static_cast<uint8_t>(code - '0');
    t->fill = letter;
    return true;
  }
  if (letter != 'U' && letter != 'L' && letter != 'C') return false;
  DateTokenKind kind;
  switch (code) {
    case 'A': kind = DateTokenKind::ampm; break;
    case 'S': kind = DateTokenKind::suffix; break;
    case 'M': kind = DateTokenKind::month_abbrev; break;
    case 'm': kind = DateTokenKind::month_name; break;
    case 'D': kind = DateTokenKind::day_abbrev; break;
    case 'd': kind = DateTokenKind::day_name; break;
    default: return false;
  }
  set_token(t, kind, pos, 3);
  t->letter_case = letter;
  return true;
}

// "555", "005", "055", "nn", "0n".
bool digit_token(const char* m, int len, int pos, DateToken* t) {
  // The three-digit forms must be tried first, since "555" and "055" would otherwise match the
  // pair rules below as element 5. "0n" and "nn" differ only in fill: "05" is element 5 with 'Z',
  // "55" the same element with 'B'.
  if (pos + 2 < len) {
    const std::string_view three(m + pos, 3);
    if (three == "555" || three == "005" || three == "055") {
      set_token(t, DateTokenKind::julian, pos, 3);
      t->fill = three == "555" ? 'B' : 'Z';
      return true;
    }
  }
  if (pos + 1 >= len) return false;
  const char a = m[pos];
  const char b = m[pos + 1];
  if (is_element_digit(a) && b == a) {
    set_token(t, DateTokenKind::element, pos, 2);
    t->element = static_cast<uint8_t>(a - '0');
    t->fill = 'B';
    return true;
  }
  if (a == '0' && is_element_digit(b)) {
    set_token(t, DateTokenKind::element, pos, 2);
    t->element = static_cast<uint8_t>(b - '0');
    t->fill = 'Z';
    return true;
  }
  return false;
}

bool try_name(const char* m, int len, int pos, const char* name, int name_len, DateTokenKind kind, int index,
              DateToken* t) {
  // A blank name must not match: it would give a token of length 0, and a caller that advances by
  // the length would never move on.
  if (name_len <= 0 || pos + name_len > len || !equal_ignoring_case(m + pos, name, name_len)) return false;
  set_token(t, kind, pos, name_len);
  t->letter_case = date_name_case(m + pos, name_len);
  t->name_index = static_cast<uint8_t>(index);
  return true;
}

// Names of the language: full month, full day, 3-letter month, 3-letter day,
// the AM text, the PM text.
bool name_token(const char* m, int len, int pos, DateToken* t) {
  // Full names come before the 3-letter ones, so a full name is not cut into its abbreviation plus
  // literal letters. A name spelled the same in both forms therefore reads as the full one.
  for (int i = 1; i <= 12; ++i)
    if (try_name(m, len, pos, ctl.month_names[i], ctl.month_name_lens[i], DateTokenKind::month_name, i, t))
      return true;
  for (int i = 1; i <= 7; ++i)
    if (try_name(m, len, pos, ctl.weekday_names[i], ctl.weekday_name_lens[i], DateTokenKind::day_name, i, t))
      return true;
  for (int i = 1; i <= 12; ++i)
    if (try_name(m, len, pos, ctl.month_abbrevs[i], ut_trim_len(ctl.month_abbrevs[i], 3),
                 DateTokenKind::month_abbrev, i, t))
      return true;
  for (int i = 1; i <= 7; ++i)
    if (try_name(m, len, pos, ctl.weekday_abbrevs[i], ut_trim_len(ctl.weekday_abbrevs[i], 3),
                 DateTokenKind::day_abbrev, i, t))
      return true;
  // ampm_letters holds two texts of 2 characters side by side, AM at offset 0 and PM at offset 2.
  for (int i = 0; i < 2; ++i)
    if (try_name(m, len, pos, ctl.ampm_letters + 2 * i, ut_trim_len(ctl.ampm_letters + 2 * i, 2),
                 DateTokenKind::ampm, i, t))
      return true;
  return false;
}

// Literal text: a quoted run, an escaped character or one character.
void literal_token(const char* m, int len, int pos, DateToken* t) {
  // length counts mask characters and text_len the characters shown, and the two differ for quoted
  // or escaped text. The mask text "a\"b" with its outer quotes takes 6 characters and shows 3: a,
  // the inner quote and b.
  set_token(t, DateTokenKind::literal, pos, 1);
  t->text = t->text_buf;
  t->text_len = 0;
  if (m[pos] == '"') {
    int p = pos + 1;
    while (p < len && m[p] != '"') {
      if (m[p] == '\\' && p + 1 < len) ++p;
      if (t->text_len < kDateMaskMax) t->text_buf[t->text_len++] = m[p];
      ++p;
    }
    // Without a closing quote the literal runs to the end of the mask, and there is no quote
    // character to step over.
    t->length = (p < len ? p + 1 : p) - pos;
    return;
  }
  if (m[pos] == '\\' && pos + 1 < len) {
    t->length = 2;
    t->text_buf[t->text_len++] = m[pos + 1];
    return;
  }
  t->text_buf[t->text_len++] = m[pos];
}

}  // namespace

char date_name_case(const char* text, int len) {
  // Only the first two letters count: "MARCH" gives U, "March" C and "mARCH" L. A single capital
  // gives C.
  if (len > 0 && is_upper(text[0])) return len > 1 && is_upper(text[1]) ? 'U' : 'C';
  return 'L';
}

// The fields that only some kinds use are reset first, so a caller can reuse one token for a whole
// mask without seeing values of the token before. The order of the attempts below is the
// precedence of the forms, and literal_token comes last because it accepts any character.
void date_mask_token(const char* mask, int len, int pos, bool names, DateToken* token) {
  token->element = 0;
  token->fill = 0;
  token->letter_case = 0;
  token->name_index = 0;
  token->text = nullptr;
  token->text_len = 0;
  if (pos >= len) {
    set_token(token, DateTokenKind::end, pos, 0);
    return;
  }
  if (mask[pos] == '~' && tilde_token(mask, len, pos, token)) return;
  if (digit_token(mask, len, pos, token)) return;
  if (names && name_token(mask, len, pos, token)) return;
  literal_token(mask, len, pos, token);
}

namespace {

using MaskTokens = std::shared_ptr<const std::vector<DateToken>>;

MaskTokens read_mask_tokens(const char* mask, int len) {
  auto tokens = std::make_shared<std::vector<DateToken>>();
  DateToken t;
  for (int mp = 0; mp < len; mp += t.length) {
    date_mask_token(mask, len, mp, false, &t);
    if (t.length <= 0) break;  // a token takes at least one character
    tokens->push_back(t);
  }
  // A literal's text lies in its own token, which the vector moved.
  for (DateToken& token : *tokens)
    if (token.text) token.text = token.text_buf;
  return tokens;
}

struct KeptMaskTokens {
  char mask[kDateMaskMax];
  // -1 marks an unused slot. It can't equal a requested length, because negative lengths bypass
  // the kept masks.
  int len = -1;
  MaskTokens tokens;
};
constexpr size_t kKeptMasks = 8;
// One set per thread, so lookups and replacements need no lock. Slots are reused in turn, whatever
// their last use. A caller's shared pointer keeps its token list alive after the slot is
// overwritten.
thread_local std::array<KeptMaskTokens, kKeptMasks> kept_masks;
thread_local size_t next_kept_mask = 0;

}  // namespace

MaskTokens date_mask_tokens(const char* mask, int len) {
  // A longer mask would not fit KeptMaskTokens::mask, so it is read afresh on each call.
  if (len < 0 || len > kDateMaskMax) return read_mask_tokens(mask, len);
  for (const KeptMaskTokens& k : kept_masks)
    if (k.len == len && std::memcmp(k.mask, mask, static_cast<size_t>(len)) == 0) return k.tokens;
  KeptMaskTokens& k = kept_masks[next_kept_mask];
  next_kept_mask = (next_kept_mask + 1) % kKeptMasks;
  k.tokens = read_mask_tokens(mask, len);
  std::memcpy(k.mask, mask, static_cast<size_t>(len));
  k.len = len;
  return k.tokens;
}

char date_token_code(const DateToken& t) {
  switch (t.kind) {
    case DateTokenKind::element: return static_cast<char>('0' + t.element);
    case DateTokenKind::julian: return 'J';
    case DateTokenKind::ampm: return 'A';
    case DateTokenKind::suffix: return 'S';
    case DateTokenKind::month_abbrev: return 'M';
    case DateTokenKind::month_name: return 'm';
    case DateTokenKind::day_abbrev: return 'D';
    case DateTokenKind::day_name: return 'd';
    default: return 0;
  }
}

int date_token_width(const DateToken& t) {
  switch (t.kind) {
    case DateTokenKind::element:
    case DateTokenKind::ampm:
    case DateTokenKind::suffix: return 2;
    case DateTokenKind::julian:
    case DateTokenKind::month_abbrev:
    case DateTokenKind::day_abbrev: return 3;
    case DateTokenKind::month_name:
    case DateTokenKind::day_name: return 10;
    case DateTokenKind::literal: return t.text_len;
    default: return 0;
  }
}

namespace {

enum class TokenStatus { pending, valid, invalid };

// Whether a token belongs to a field of range hi..lo, and the elements it
// marks present.
bool token_valid(const DateToken& t, int hi, int lo, bool ampm_allowed, date_desc* desc) {
  // Flags are set only once a token is accepted, because range_of_flags later takes them as what
  // the mask shows. A Julian token flags both month and day, as it stands for the two together.
  // Weekday names and the suffix flag nothing: they need other elements but supply none.
  int8_t* flags = desc->date;
  switch (t.kind) {
    case DateTokenKind::element:
      if (!range_holds(hi, lo, t.element)) return false;
      date_elem(flags, t.element) = 1;
      return true;
    case DateTokenKind::ampm:
      // AM/PM needs the hour in the range and the permission that the caller took from h24 on
      // entry. Accepting it turns h24 off for the result.
      if (!range_holds(hi, lo, kHour) || !ampm_allowed) return false;
      desc->h24 = 0;
      return true;
    case DateTokenKind::day_abbrev:
    case DateTokenKind::day_name:
      return hi >= kYear && lo <= kDay && lo > 0;
    case DateTokenKind::julian:
      if (!(hi >= kMonth && lo <= kDay && lo > 0)) return false;
      desc->julian = 1;
      date_elem(flags, kMonth) = 1;
      date_elem(flags, kDay) = 1;
      return true;
    case DateTokenKind::month_abbrev:
    case DateTokenKind::month_name:
      if (!range_holds(hi, lo, kMonth)) return false;
      date_elem(flags, kMonth) = 1;
      return true;
    case DateTokenKind::suffix:
      return range_holds(hi, lo, kDay);
    default:
      sys_err("CVDAT", __LINE__, "cv_cmpl_date_msk() - bad mask token");
      return false;
  }
}

// Highest and lowest flagged element when the flags are contiguous; 0, 0
// otherwise.
void range_of_flags(const int8_t* flags, uint8_t* hi, uint8_t* lo) {
  // l is the lowest element met so far, so the next flagged one must be l - 1. Flags for 7, 6 and
  // 5 give 7..5; flags for 8 and 6 leave a gap and give 0, 0. The order of the tokens in the mask
  // plays no part.
  int h = 0, l = 0;
  for (int e = kCentury; e >= kHundredths; --e) {
    if (!date_elem(flags, e)) continue;
    if (h == 0) h = e;
    else if (l != e + 1) {
      *hi = *lo = 0;
      return;
    }
    l = e;
  }
  *hi = static_cast<uint8_t>(h);
  *lo = static_cast<uint8_t>(l);
}

// The output of a compilation: bounded to 60 characters.
struct CompiledMask {
  char text[kDateMaskMax];
  int len = 0;
  int width = 0;
  bool overflow = false;

  void append(const char* s, int n, int w) {
    // A piece that does not fit is left out whole and the flag stays set, which makes the
    // compilation return 0. This can happen to a short source, since a pair such as "77" grows to
    // the three characters "~7B".
    if (len + n > kDateMaskMax) {
      overflow = true;
      return;
    }
    std::memcpy(text + len, s, static_cast<size_t>(n));
    len += n;
    width += w;
  }
};

int stored_length(date_desc* desc, int width) {
  // Reads the range and Julian flag that the mask turned out to have, so it must run after
  // range_of_flags. The three compile types are settled here and replaced in the descriptor; types
  // that are already final stay as they are.
  const bool julian = desc->julian != 0;
  const int hi = desc->hi, lo = desc->lo;
  switch (desc->type) {
    case kDateCompileChar:
      desc->type = julian ? kDateCharJulian : kDateChar;
      return width;
    case kDateCharJulian:
    case kDateChar:
      return width;
    case kDateCompileBinary:
    case kDateBinaryJulian:
    case kDateBinary:
      if (desc->type == kDateCompileBinary) desc->type = julian ? kDateBinaryJulian : kDateBinary;
      // Binary dates take 8 bytes when the range holds both day and hour, and 4 when it lies on
      // one side of that border.
      return hi >= kDay && lo <= kHour ? 8 : 4;
    case kDateCompilePacked:
    case kDatePackedJulian:
    case kDatePacked:
      if (desc->type == kDateCompilePacked) desc->type = julian ? kDatePackedJulian : kDatePacked;
      return packed_date_length(desc->type == kDatePackedJulian, hi, lo);
    case kDateText16:
      return 16;
    default:
      sys_err("CVDAT", __LINE__, "cv_cmpl_date_msk() - bad storage type");
      return 0;
  }
}

}  // namespace

int cv_cmpl_date_msk(date_desc* desc) {
  // h24 has one meaning on entry and another on return, so it is read before it is overwritten. A
  // mask compiled with AM/PM leaves it 0, which a second compilation would take as forbidding the
  // token; set it again before compiling the same descriptor anew.
  const bool ampm_allowed = desc->h24 != 0;
  const int hi = desc->hi, lo = desc->lo;
  desc->julian = 0;
  desc->h24 = 1;
  std::memset(desc->date, 0, 8);

  const int source_len = ut_trim_len(desc->mask, desc->mask_len < kDateMaskMax ? desc->mask_len : kDateMaskMax);
  char source[kDateMaskMax];
  std::memcpy(source, desc->mask, static_cast<size_t>(source_len));

  // Literal text takes the status of the token before it; text before the
  // first token waits for it. What follows the last written token is cut
  // when the last token fell outside the range.
  CompiledMask out;
  // Can't overflow: it takes separate pieces of a source that is itself at most 60 characters.
  char pending[kDateMaskMax];
  int pending_len = 0, pending_width = 0;
  int cut_len = 0, cut_width = 0;
  TokenStatus status = TokenStatus::pending;
  DateToken t;
  for (int pos = 0; pos < source_len; pos += t.length) {
    date_mask_token(source, source_len, pos, false, &t);
    if (t.kind == DateTokenKind::literal) {
      if (status == TokenStatus::valid) {
        out.append(source + pos, t.length, t.text_len);
      } else if (status == TokenStatus::pending) {
        std::memcpy(pending + pending_len, source + pos, static_cast<size_t>(t.length));
        pending_len += t.length;
        pending_width += t.text_len;
      }
      continue;
    }
    // With range 7..6, "77-66-55" writes "~7B-~6B-" and then meets element 5, which is outside.
    // The trailing "-" is cut afterwards, leaving "~7B-~6B" with width 2 + 1 + 2 = 5. Had a valid
    // token followed, the "-" would have stayed as its separator.
    if (!token_valid(t, hi, lo, ampm_allowed, desc)) {
      status = TokenStatus::invalid;
      pending_len = pending_width = 0;
      continue;
    }
    out.append(pending, pending_len, pending_width);
    pending_len = pending_width = 0;
    // The third character is the fill for elements and the Julian day, and the case letter for the
    // others. tilde_token reads this form back to the same token.
    const char code[3] = {'~', date_token_code(t), t.kind == DateTokenKind::element || t.kind == DateTokenKind::julian
                                                       ? t.fill
                                                       : t.letter_case};
    out.append(code, 3, date_token_width(t));
    cut_len = out.len;
    cut_width = out.width;
    status = TokenStatus::valid;
  }
  if (status == TokenStatus::invalid) {
    out.len = cut_len;
    out.width = cut_width;
  }

  std::memcpy(desc->mask, out.text, static_cast<size_t>(out.len));
  std::memset(desc->mask + out.len, ' ', static_cast<size_t>(kDateMaskMax - out.len));
  desc->mask_len = static_cast<uint16_t>(out.len);
  range_of_flags(desc->date, &desc->hi, &desc->lo);
  const int length = stored_length(desc, out.width);
  // hi is also 0 when no token was accepted, as for a mask of literal text only, whose text stays
  // in pending and is never written. The mask, range and type in the descriptor have been replaced
  // even when 0 is returned.
  if (out.overflow || desc->hi == 0) return 0;
  return length;
}

}  // namespace vorn
