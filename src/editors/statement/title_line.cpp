/*
 * Builds the editor's title from a se_parm. The event point decides both halves: its range says
 * how many numbers follow the process name on the left, and together with the process type it
 * selects the message that describes it on the right. The halves are then laid over a blank line
 * of fixed width, the right one last, so it wins where they overlap.
 */
#include "editors/statement/title_line.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/bytes.h"
#include "core/control_block.h"
#include "editors/statement_record.h"
#include "session/messages.h"

namespace vorn {

namespace {

std::string trimmed(const char* text, size_t length) {
  std::string s(text, length);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\0')) s.pop_back();
  return s;
}

uint32_t parm_u(const uint8_t* parm, const char* field) {
  return static_cast<uint32_t>(get_uint(parm, kSeParm.field(field)));
}

std::string left_part(const uint8_t* parm) {
  std::string left = trimmed(reinterpret_cast<const char*>(parm + kSeParm.field("proc_name").offset), 30);
  const uint8_t ep = static_cast<uint8_t>(parm_u(parm, "event_point"));
  char buf[64];
  // The thresholds nest, so a higher event point keeps the parts of the lower ones: 11 shows the
  // name alone, 21 adds "(1)2", 41 makes it "(1)2.3" and 61 "(1)2.3.4".
  if (ep > 11) {
    std::snprintf(buf, sizeof buf, "(%d)%ld", static_cast<int>(parm_u(parm, "frame_part1")),
                  static_cast<long>(parm_u(parm, "frame_part2")));
    left += buf;
  }
  if (ep > 25) {
    std::snprintf(buf, sizeof buf, ".%ld", static_cast<long>(parm_u(parm, "owner_part1")));
    left += buf;
  }
  if (ep > 46) {
    std::snprintf(buf, sizeof buf, ".%ld", static_cast<long>(parm_u(parm, "owner_part4")));
    left += buf;
  }
  return left;
}

std::string description(uint8_t ep, uint8_t type) {
  const uint32_t number = se_event_point_message(ep, type);
  if (number == 0) return "???";
  txt_desc d{};
  if (la_xlate(number, &d) == 0 || !d.text) return "???";
  return trimmed(d.text, d.len);
}

}  // namespace

// Numbers run in steps of ten within each range, so event point 44 gives 1220. The gaps between
// ranges, such as 12 to 20, give 0.
uint32_t se_event_point_message(uint8_t ep, uint8_t type) {
  if (ep == 1) return type == 6 ? 1040 : 1030;
  if (ep >= 2 && ep <= 10) return 1050 + 10u * (ep - 2);
  if (ep == 11) return 1250;
  if (ep >= 21 && ep <= 25) return 1140 + 10u * (ep - 21);
  if (ep >= 41 && ep <= 44) return 1190 + 10u * (ep - 41);
  if (ep == 61) return 1230;
  if (ep == 62) return 1240;
  return 0;
}

std::string se_type_name(uint8_t proc_type, bool upper) {
  std::string name;
  // A type beyond the table, or one without text, leaves the name empty.
  if (proc_type < kProcessTypeCount && ctl.process_type_names[proc_type].text)
    name = trimmed(ctl.process_type_names[proc_type].text, ctl.process_type_names[proc_type].len);
  if (upper) std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::toupper(c); });
  return name;
}

std::string se_fmt_title(const uint8_t* parm, int width) {
  const uint8_t type = static_cast<uint8_t>(parm_u(parm, "proc_type"));
  const uint8_t ep = static_cast<uint8_t>(parm_u(parm, "event_point"));
  // The width must not be negative, as it becomes an unsigned size here.
  std::string line(static_cast<size_t>(width), ' ');
  const std::string left = left_part(parm);
  line.replace(0, std::min(left.size(), line.size()), left.substr(0, line.size()));
  const std::string right = se_type_name(type, false) + "  (" + description(ep, type) + ")";
  // The right part ends in the last column; a long one gives way to nothing
  // but the line's own width.
  const size_t keep = std::min(right.size(), line.size());
  // Cuts from the front, so the closing bracket stays in the last column.
  line.replace(line.size() - keep, keep, right.substr(right.size() - keep));
  return line;
}

}  // namespace vorn
