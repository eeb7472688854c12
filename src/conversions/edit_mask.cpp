/*
 * Parses numeric display masks, refits them to an element's digits and swaps their characters
 * between neutral and language form. Three passes share one index: the text left of the digits,
 * the digit field, the text right of it; SignRules carries sign and bracket state from the first
 * pass to the last. The resulting MaskPlan holds offsets into one exact text, so set_cnv_num
 * parses again after rewriting a mask. cv_num_msk condenses a plan into the area's counts and
 * flags, and planned_num_mask serves repeated plans from a small per-thread store.
 */
#include "conversions/edit_mask.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

bool is_position(char c) { return c == '9' || c == '8' || c == '*' || c == '0'; }

// Order of the integer runs (9, 8, *, 0) and of the decimal runs (0, *, 8, 9).
int integer_rank(char c) { return static_cast<int>(std::strchr("98*0", c) - "98*0"); }
// Both rank functions need a character that passed is_position; for another one strchr gives null
// and the subtraction means nothing.
int decimal_rank(char c) { return static_cast<int>(std::strchr("0*89", c) - "0*89"); }

// Expects "(" or "<"; whatever is not "(" is paired with ">".
char closing_of(char open) { return open == '(' ? ')' : '>'; }

// An underscore divides parts and takes no column. One can still lie inside part 4: right-aligned
// "99-_a" has part 4 "-_a", which counts 2.
int count_shown(const char* mask, int begin, int end) {
  int n = 0;
  for (int i = begin; i < end; ++i)
    if (mask[i] != '_') ++n;
  return n;
}

// The sign and bracket rules shared by both sides of the digits.
struct SignRules {
  // Stays set from the left side to the right, so "-99-" is refused.
  bool sign_seen = false;  // a "-", "cr" or "dr" stood already
  char open = 0;           // the open bracket, 0 when none
  uint8_t form = kSignNone;

  // "-", "cr", "dr": not inside brackets, not after another of them.
  bool sign() {
    // A sign after a closed pair passes, because close_bracket has reset open by then.
    if (open || sign_seen) return false;
    sign_seen = true;
    // The higher form wins, so a sign following closed brackets cannot lower what they set.
    form = std::max<uint8_t>(form, kSignPosition);
    return true;
  }
  // An opening bracket: not after a sign or another opening bracket.
  bool open_bracket(char c) {
    if (sign_seen || open) return false;
    open = c;
    return true;
  }
  bool close_bracket(char c) {
    // Refuses a close with nothing open as well as a mismatched pair such as "(99>".
    if (!open || closing_of(open) != c) return false;
    open = 0;
    form = kSignBrackets;
    return true;
  }
};

// Mask parts 1 and 2: up to the first digit position (or a point followed by one).
bool plan_left(const char* mask, int len, MaskPlan& plan, SignRules& signs, int& i) {
  // Without an underscore part 1 is empty and everything before the digits is part 2. In "-_$99"
  // part 1 is "-" and part 2 is "$".
  int underscore = -1;
  int currencies = 0;
  while (i < len) {
    const char c = mask[i];
    // A point with no digit position after it does not start the digit field here; it is passed
    // over as ordinary text.
    if (is_position(c) || (c == '.' && i + 1 < len && is_position(mask[i + 1]))) break;
    if (c == '_') {
      if (underscore >= 0) return false;
      underscore = i++;
      continue;
    }
    const int n = mask_element_len(mask, i, len);
    if (n == 2 || c == '-') {
      if (!signs.sign()) return false;
    } else if (c == '(' || c == '<') {
      if (!signs.open_bracket(c)) return false;
    } else if (c == ')' || c == '>') {
      // No digits have been seen yet, so a closing bracket here cannot enclose a number.
      return false;
    } else if (c == '$') {
      if (currencies++) return false;
    }
    i += n;
  }
  // Part 2 has no stored end: it runs up to digits_begin, which plan_digits sets from the same
  // index.
  plan.part1_end = underscore >= 0 ? underscore : 0;
  plan.part2_begin = underscore >= 0 ? underscore + 1 : 0;
  plan.currency_form = static_cast<uint8_t>(currencies);
  return true;
}

// The digit field: integer runs with their separators, the point, decimal runs.
bool plan_digits(const char* mask, int len, MaskPlan& plan, int& i) {
  // A mask without any digit position arrives here with i at len and gets an empty digit field,
  // which is accepted.
  plan.digits_begin = i;
  int rank = 0, group = 0;
  while (i < len) {
    const char c = mask[i];
    if (is_position(c)) {
      // Ranks may stay or rise but not fall: "9980" passes, "099" is refused.
      if (integer_rank(c) < rank) return false;
      rank = integer_rank(c);
      ++plan.int_positions;
      ++group;
      if (c == '0') ++plan.zero_int_positions;
      if (c == '*') plan.star_positions = true;
      ++i;
    } else if (c == ',' && plan.int_positions > 0 && i + 1 < len && is_position(mask[i + 1])) {
      // The first group may have one to three positions, every later one exactly three. "9,999"
      // passes, "9999,999" is refused.
      if (plan.has_separators ? group != 3 : group > 3) return false;
      plan.has_separators = true;
      group = 0;
      ++i;
    } else {
      break;
    }
  }
  // The last group has no separator after it to trigger the check above, so "9,99" is caught here.
  if (plan.has_separators && group != 3) return false;
  if (i < len && mask[i] == '.' && (plan.int_positions > 0 || i == plan.digits_begin)) {
    plan.point = i++;
    // The decimal order is its own sequence, so the rank restarts after the point. "99." is valid
    // too, with a point and no decimal positions.
    rank = 0;
    while (i < len && is_position(mask[i])) {
      if (decimal_rank(mask[i]) < rank) return false;
      rank = decimal_rank(mask[i]);
      if (mask[i] == '*') plan.star_positions = true;
      ++plan.dec_positions;
      ++i;
    }
  }
  plan.digits_end = i;
  return true;
}

// Mask parts 3 and 4.
bool plan_right(const char* mask, int len, bool right_aligned, MaskPlan& plan, SignRules& signs, int& i) {
  bool in_part4 = false, underscore = false;
  int currencies = 0;
  // Until an underscore or trailing sign is met, all the remaining text is part 3 and part 4 is
  // empty.
  plan.part3_end = plan.part4_begin = len;
  while (i < len) {
    const char c = mask[i];
    if (c == '_') {
      if (underscore) return false;
      underscore = true;
      // After a trailing sign part 4 has already begun, and a later underscore must not move its
      // start.
      if (!in_part4) {
        plan.part3_end = i;
        plan.part4_begin = i + 1;
        in_part4 = true;
      }
      ++i;
      continue;
    }
    if (is_position(c)) return false;  // one digit field only
    const int n = mask_element_len(mask, i, len);
    bool ends_number = false;
    if (n == 2 || c == '-') {
      if (!signs.sign()) return false;
      ends_number = true;
    } else if (c == ')' || c == '>') {
      if (!signs.close_bracket(c)) return false;
      ends_number = true;
    } else if (c == '(' || c == '<') {
      return false;
    } else if (c == '$') {
      if (currencies++) return false;
    }
    // A right-aligned mask keeps its trailing sign at the right edge.
    if (ends_number && right_aligned && !in_part4) {
      // Part 4 starts at the sign itself: right-aligned "99 cr" leaves " " in part 3 and "cr" in
      // part 4. After an underscore the sign is in part 4 anyway, and trailing_sign stays false.
      plan.part3_end = plan.part4_begin = i;
      plan.trailing_sign = true;
      in_part4 = true;
    }
    i += n;
  }
  // The form ends as 0 for no currency sign, 1 for one on either side and 2 for one on both.
  if (currencies) plan.currency_form = plan.currency_form ? 2 : 1;
  return true;
}

}  // namespace

// Matches the lower-case neutral spelling. A lone "c" or "d", or one whose "r" would lie at or
// beyond end, is a single ordinary character.
int mask_element_len(const char* mask, int i, int end) {
  return (mask[i] == 'c' || mask[i] == 'd') && i + 1 < end && mask[i + 1] == 'r' ? 2 : 1;
}

// The passes must run in this order, each starting where the last one stopped. On false the plan
// may be partly filled and must not be used. An empty mask is accepted with no positions.
bool plan_num_mask(const char* mask, int len, bool right_aligned, MaskPlan& plan) {
  plan = MaskPlan{};
  if (len < 0 || len > kNumMaskLen) return false;
  plan.len = len;
  SignRules signs;
  int i = 0;
  if (!plan_left(mask, len, plan, signs, i)) return false;
  if (!plan_digits(mask, len, plan, i)) return false;
  if (!plan_right(mask, len, right_aligned, plan, signs, i)) return false;
  if (signs.open) return false;  // unclosed bracket
  plan.sign_form = signs.form;
  plan.part_counts[0] = static_cast<uint8_t>(count_shown(mask, 0, plan.part1_end));
  plan.part_counts[1] = static_cast<uint8_t>(count_shown(mask, plan.part2_begin, plan.digits_begin));
  plan.part_counts[2] = static_cast<uint8_t>(count_shown(mask, plan.digits_end, plan.part3_end));
  plan.part_counts[3] = static_cast<uint8_t>(count_shown(mask, plan.part4_begin, len));
  const int int_end = plan.point >= 0 ? plan.point : plan.digits_end;
  // Looks at the text before the point; "cr" and "dr" standing there are not counted.
  plan.leading_signs = static_cast<int>(std::count_if(mask, mask + int_end, [](char c) { return c == '(' || c == '-' || c == '<'; }));
  return true;
}

namespace {

// The masks a run displays through are few (a report's numeric items): the
// last plans made are kept by their whole input, which is all a plan reads.
struct RememberedPlan {
  // Just the first len bytes are filled and compared; the rest may be left over from an earlier
  // mask.
  char mask[kNumMaskLen];
  // -1 marks an unused slot: lookups come with a length of 0 or more, so it cannot match.
  int len = -1;
  bool right_aligned = false;
  // Refused masks are remembered as well, so a bad mask is not parsed anew on each display.
  bool valid = false;
  MaskPlan plan;
};
constexpr size_t kRememberedPlans = 8;
// Each thread has its own slots, so neither lookup nor replacement needs a lock.
thread_local std::array<RememberedPlan, kRememberedPlans> remembered_plans;
thread_local size_t next_remembered_plan = 0;

}  // namespace

bool planned_num_mask(const char* mask, int len, bool right_aligned, MaskPlan& plan) {
  // A length outside the limits would overrun a slot's mask; plan_num_mask refuses it without
  // reading the text.
  if (len < 0 || len > kNumMaskLen) return plan_num_mask(mask, len, right_aligned, plan);
  for (const RememberedPlan& r : remembered_plans)
    if (r.len == len && r.right_aligned == right_aligned && std::memcmp(r.mask, mask, static_cast<size_t>(len)) == 0) {
      plan = r.plan;
      return r.valid;
    }
  // Slots are replaced in rotation, whether or not they were used recently.
  RememberedPlan& r = remembered_plans[next_remembered_plan];
  next_remembered_plan = (next_remembered_plan + 1) % kRememberedPlans;
  r.valid = plan_num_mask(mask, len, right_aligned, r.plan);
  std::memcpy(r.mask, mask, static_cast<size_t>(len));
  r.len = len;
  r.right_aligned = right_aligned;
  plan = r.plan;
  return r.valid;
}

// Reads mask, mask_len and right_aligned, which must be set beforehand. The derived fields are
// cleared first, so a refused mask leaves zeros and not the previous mask's counts.
bool cv_num_msk(cnv_num_area& area) {
  area.positions = area.int_positions = area.dec_positions = 0;
  area.sign_form = area.currency_form = area.has_point = area.has_separators = 0;
  area.trailing_sign = 0;
  std::memset(area.part_counts, 0, sizeof area.part_counts);
  MaskPlan plan;
  if (!plan_num_mask(area.mask, std::min<int>(area.mask_len, kNumMaskLen), area.right_aligned != 0, plan))
    return false;
  area.int_positions = static_cast<uint8_t>(plan.int_positions);
  area.dec_positions = static_cast<uint8_t>(plan.dec_positions);
  area.positions = static_cast<uint8_t>(plan.int_positions + plan.dec_positions);
  area.sign_form = plan.sign_form;
  area.currency_form = plan.currency_form;
  area.has_point = plan.point >= 0;
  area.has_separators = plan.has_separators;
  area.trailing_sign = plan.trailing_sign;
  std::memcpy(area.part_counts, plan.part_counts, sizeof area.part_counts);
  return true;
}

// Builds an area from loose values instead of a num_source. The mask is blank-padded or cut to
// kNumMaskLen, and trailing blanks do not count in mask_len.
bool num_mask_area(cnv_num_area& area, uint8_t kind, uint8_t int_digits, uint8_t decimals, uint8_t is_signed,
                   std::string_view mask) {
  area = cnv_num_area{};
  area.kind = kind;
  area.int_digits = int_digits;
  area.decimals = decimals;
  // The sum is formed as int and capped, so 200 + 100 is stored as 255 and does not wrap to 44.
  area.total_digits = static_cast<uint8_t>(std::min(int_digits + decimals, 255));
  area.is_signed = is_signed;
  std::memset(area.mask, ' ', kNumMaskLen);
  std::memcpy(area.mask, mask.data(), std::min<size_t>(mask.size(), kNumMaskLen));
  area.mask_len = static_cast<uint8_t>(ut_trim_len(area.mask, kNumMaskLen));
  return cv_num_msk(area);
}

namespace {

// Leaves kind untouched when it answers false.
bool kind_of(const num_source& src, uint8_t* kind) {
  switch (src.data_type) {
    case 5:
      switch (src.stored_len) {
        case 1: *kind = src.is_signed ? kNumSigned8 : kNumUnsigned8; return true;
        case 2: *kind = src.is_signed ? kNumSigned16 : kNumUnsigned16; return true;
        case 4: *kind = src.is_signed ? kNumSigned32 : kNumUnsigned32; return true;
        default: return false;
      }
    case 8:
      *kind = kNumPacked;
      return src.stored_len > 0;
    case 12:
      *kind = kNumPackedScaled;
      return src.stored_len == kNumScaledLen;  // a shorter field cannot hold the scale byte
    default:
      return false;
  }
}

// Rebuilds mask so that it has want_int integer and want_dec decimal
// positions: added integer positions take the kind of the first one and go in
// front, removed ones go from the left; decimals are added as the kind of the
// last digit position or dropped from the right. Separators are laid out
// again every three positions. A point without decimals is kept only when
// the mask is the element's own.
void fit_mask(char* mask, const MaskPlan& plan, int want_int, int want_dec, bool keep_bare_point) {
  // Built apart because mask is still being read as the source.
  char out[kNumMaskLen];
  int n = 0;
  auto put = [&](char c) {
    // Characters past the limit are dropped, so an overlong result loses its right end. If that
    // takes a closing bracket, the later parse refuses the mask.
    if (n < kNumMaskLen) out[n++] = c;
  };
  for (int i = 0; i < plan.digits_begin; ++i) put(mask[i]);

  const int int_end = plan.point >= 0 ? plan.point : plan.digits_end;
  char kinds[kNumMaskLen];
  int have = 0;
  for (int i = plan.digits_begin; i < int_end; ++i)
    if (is_position(mask[i])) kinds[have++] = mask[i];
  const char first = have > 0 ? kinds[0] : '9';
  want_int = std::min(want_int, kNumMaskLen);
  for (int j = 0; j < want_int; ++j) {
    // Aligns old and new positions at the right. With "9990", six wanted gives from = -2 to 3 and
    // "999990"; two wanted gives from = 2 and 3 and "90".
    const int from = have - want_int + j;  // negative: an added position
    put(from >= 0 ? kinds[from] : first);
    // Counts the positions still to come. With five wanted, after is 3 behind the second one,
    // which gives "99,990".
    const int after = want_int - j - 1;
    if (plan.has_separators && after > 0 && after % 3 == 0) put(',');
  }

  char last = '9';
  // Without a point this is the last integer position, so "9990" given two decimals becomes
  // "9990.00". After a bare point the added decimals are "9".
  if (plan.digits_end > plan.digits_begin && mask[plan.digits_end - 1] != '.') last = mask[plan.digits_end - 1];
  if (want_dec > 0 || (plan.point >= 0 && keep_bare_point)) put('.');
  for (int j = 0; j < want_dec; ++j) {
    const int at = plan.point + 1 + j;
    // The index at has meaning just when there is a point, hence the test before mask[at] is read.
    put(plan.point >= 0 && j < plan.dec_positions ? mask[at] : last);
  }
  for (int i = plan.digits_end; i < plan.len; ++i) put(mask[i]);
  // The blank fill lets the caller find the new length by trimming.
  std::memset(mask, ' ', kNumMaskLen);
  std::memcpy(mask, out, n);
}

}  // namespace

// On success columns receives the length of the final mask; on failure status receives the reason
// and columns is left alone.
bool set_cnv_num(cnv_num_area& area, const num_source& src, uint16_t* columns, uint32_t* status) {
  area = cnv_num_area{};
  if (!kind_of(src, &area.kind)) {
    *status = kStatusBadNumType;
    return false;
  }
  area.right_aligned = src.justification == 2;
  area.int_digits = src.digits;
  area.decimals = src.decimals;
  area.total_digits = static_cast<uint8_t>(src.digits + src.decimals);
  area.is_signed = src.is_signed;
  std::memcpy(area.mask, src.display_mask, kNumMaskLen);
  int len = ut_trim_len(area.mask, kNumMaskLen);
  bool own = src.mask_own != 0;
  if (len == 0) {
    sys_err("CVNUM.C", __LINE__, "set_cnv_num() - blank mask not allowed");
    // The empty mask still parses, so fit_mask builds one from nothing: 5 digits and 2 decimals
    // give "99999.99".
    own = false;  // go on with a plain mask of the element's digits
  }
  // An element's own mask without extra positions is used as it stands; the others are laid out
  // again.
  if (!own || src.extra_positions) {
    MaskPlan plan;
    if (!plan_num_mask(area.mask, len, area.right_aligned, plan)) {
      *status = kStatusBadNumMask;
      return false;
    }
    // An own mask grows from its own position count, a foreign one is set to the element's digits;
    // extra positions widen the integer side alone.
    const int want_int = (own ? plan.int_positions : src.digits) + src.extra_positions;
    const int want_dec = own ? plan.dec_positions : src.decimals;
    fit_mask(area.mask, plan, want_int, want_dec, own);
    len = ut_trim_len(area.mask, kNumMaskLen);
  }
  area.mask_len = static_cast<uint8_t>(len);
  if (!cv_num_msk(area)) {
    *status = kStatusBadNumMask;
    return false;
  }
  area.null_check = src.null_check;
  area.zero_blank = src.zero_blank;
  area.blank_mask = src.mask_blank;
  area.stored_as_text = 0;
  *columns = static_cast<uint16_t>(len);
  return true;
}

// ---- translation ----

namespace {

// An empty text must match nothing: with no currency text, num_mask_to_neutral would otherwise
// advance by 0 and loop forever.
bool starts_with(const char* text, int at, int len, const char* what, int what_len) {
  return what_len > 0 && at + what_len <= len && std::memcmp(text + at, what, what_len) == 0;
}

int currency_text_len() { return std::min<int>(ctl.currency_len, 3); }

}  // namespace

// Works through a local buffer, so both arguments may be the same memory, as CV_UNXLATE_NUM_MSK
// passes them. Each element yields as many characters as it takes up, so positions do not shift.
void num_mask_to_language(const char* neutral, char* language) {
  char out[kNumMaskLen];
  std::memset(out, ' ', kNumMaskLen);
  const int len = ut_trim_len(neutral, kNumMaskLen);
  int n = 0;
  auto put = [&](char c) {
    if (n < kNumMaskLen) out[n++] = c;
  };
  for (int i = 0; i < len; ++i) {
    const char c = neutral[i];
    if (mask_element_len(neutral, i, len) == 2) {
      const char* text = c == 'c' ? ctl.cr_text : ctl.dr_text;
      put(text[0]);
      put(text[1]);
      // Steps over the "r"; the loop itself steps over the first letter.
      ++i;
    } else if (c == '.') {
      put(ctl.decimal_point);
    } else if (c == ',') {
      put(ctl.thousands_sep);
    } else if (c == '$') {
      // A language without a currency text keeps the "$" so that the mask
      // still translates back.
      put(currency_text_len() > 0 ? ctl.currency[0] : '$');
    } else {
      put(c);
    }
  }
  std::memcpy(language, out, kNumMaskLen);
}

void num_mask_to_neutral(const char* language, char* neutral) {
  char out[kNumMaskLen];
  std::memset(out, ' ', kNumMaskLen);
  const int len = ut_trim_len(language, kNumMaskLen);
  const int cur_len = currency_text_len();
  int n = 0;
  auto put = [&](char c) {
    if (n < kNumMaskLen) out[n++] = c;
  };
  for (int i = 0; i < len;) {
    // Whole texts are tried before single characters, so a point or separator inside a currency
    // text is not translated on its own.
    if (starts_with(language, i, len, ctl.currency, cur_len)) {
      put('$');
      i += cur_len;
    } else if (starts_with(language, i, len, ctl.cr_text, 2)) {
      put('c');
      put('r');
      i += 2;
    } else if (starts_with(language, i, len, ctl.dr_text, 2)) {
      put('d');
      put('r');
      i += 2;
    } else {
      const char c = language[i++];
      // Both characters are exchanged in one step, since two successive replacements would merge
      // them. With "." for thousands and "," for decimals, "9.999,99" becomes "9,999.99".
      put(c == ctl.decimal_point ? '.' : c == ctl.thousands_sep ? ',' : c);
    }
  }
  std::memcpy(neutral, out, kNumMaskLen);
}

int CV_XLATE_NUM_MSK(void* /*unused*/, uint8_t* area) {
  char* mask = reinterpret_cast<char*>(area);
  num_mask_to_neutral(mask, mask);
  // The result word follows directly after the mask, so the area must extend four bytes beyond
  // kNumMaskLen. The mask is translated without being checked, and the answer is 1 in each case.
  put_u32(area, kNumMaskLen, 1);
  return 1;
}

int CV_UNXLATE_NUM_MSK(void* /*unused*/, uint8_t* area) {
  char* mask = reinterpret_cast<char*>(area);
  num_mask_to_language(mask, mask);
  put_u32(area, kNumMaskLen, 1);
  return 1;
}

}  // namespace vorn
