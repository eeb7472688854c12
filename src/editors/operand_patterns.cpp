// se_chk_opnd: which parts of the first field operand a verb lets the user
// fill or leave blank.
#include <array>

#include "editors/statement_parser.h"

namespace vorn {

namespace {

// What a pattern allows of one part.
enum allow : uint8_t { kFilled = 1, kBlank = 2, kAny = 3 };
// Parts in the order the column is chosen: appearance, application, name,
// and the "(AT APPEARANCE #" number of the attribute verbs.
using pattern = std::array<allow, 4>;

bool is_attribute_verb(uint16_t v) {
  for (uint16_t a : {5, 9, 11, 27, 28, 41, 46, 48, 49, 50, 56, 81, 82})
    if (v == a) return true;
  return false;
}

std::span<const pattern> patterns_of(uint16_t verb) {
  static const pattern attribute[] = {{kFilled, kFilled, kFilled, kAny},
                                      {kBlank, kFilled, kFilled, kAny},
                                      {kBlank, kFilled, kBlank, kBlank},
                                      {kBlank, kBlank, kBlank, kBlank}};
  static const pattern call_run[] = {{kAny, kFilled, kFilled, kAny}, {kBlank, kBlank, kAny, kAny}};
  static const pattern return_timeout[] = {{kAny, kFilled, kFilled, kAny}, {kBlank, kBlank, kBlank, kAny}};
  if (is_attribute_verb(verb)) return attribute;
  if (verb == kVerbCall || verb == kVerbRun) return call_run;
  if (verb == kVerbReturn || verb == kVerbTimeout) return return_timeout;
  return {};
}

bool allows(allow a, field_state s) {
  if (s == kFieldInvalid) return false;
  return (a & (s == kFieldValid ? kFilled : kBlank)) != 0;
}

}  // namespace

bool se_chk_opnd(const dstmt& stmt, std::span<const field_state> states, int& column) {
  const std::span<const pattern> patterns = patterns_of(stmt.verb());
  if (patterns.empty()) return true;
  const std::span<const layout_entry> group = se_layout_group(stmt.verb());
  const field_operand_entries f = se_field_operand(group, 0);
  if (!f.present() || states.size() != group.size()) return true;
  int number = -1;
  if (is_attribute_verb(stmt.verb()))
    for (size_t i = 0; i < group.size(); ++i)
      if (group[i].type == field_type::kAppearanceAt) number = static_cast<int>(i);
  const std::array<int, 4> parts = {f.appearance, f.appl, f.name, number};

  // The pattern broken in the fewest parts, and of those the one broken
  // first in the order of the parts, names the part to point at.
  int best_misses = 5, best_part = 4, best_column = -1;
  for (const pattern& p : patterns) {
    int misses = 0, first_part = 4;
    for (size_t k = 0; k < parts.size(); ++k) {
      if (parts[k] < 0 || allows(p[k], states[parts[k]])) continue;
      if (misses++ == 0) first_part = static_cast<int>(k);
    }
    if (misses == 0) return true;
    if (misses < best_misses || (misses == best_misses && first_part < best_part)) {
      best_misses = misses;
      best_part = first_part;
      best_column = group[parts[first_part]].column;
    }
  }
  column = best_column;
  return false;
}

}  // namespace vorn
