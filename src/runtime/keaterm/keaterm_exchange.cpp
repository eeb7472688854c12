/*
 * Lets called code exchange text with the terminal emulator. Each routine checks its arguments
 * first and answers 0 for unusable ones, the same answer as for a failed exchange, so a caller
 * cannot tell the two apart. What is sent is built up completely in one string and handed over in
 * a single call. The routines can be called by name once register_keaterm_functions has run.
 */
#include "runtime/keaterm/keaterm_exchange.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.h"
#include "files/front/record_access.h"
#include "interpreter/file_control_area.h"
#include "interpreter/internal_functions.h"
#include "interpreter/parameter_records.h"
#include "terminal/screen/emulator_exchange.h"

namespace vorn {

namespace {

constexpr std::string_view kControlStart = "\x1bP4.z";
constexpr std::string_view kControlEnd = "\x1b\\";
constexpr size_t kLineWidth = 80;

// A text argument up to its first NUL, never past its field.
std::string_view text_of(const CallArg& a) {
  // The address must not be null; the callers check it beforehand.
  const char* text = reinterpret_cast<const char*>(a.address);
  return {text, static_cast<size_t>(std::find(text, text + a.length, '\0') - text)};
}

// A binary argument of 1, 2 or 4 bytes; false for another length.
bool number_of(const CallArg& a, uint32_t* value) {
  if (!a.address) return false;
  switch (a.length) {
    case 1: *value = a.address[0]; return true;
    case 2: *value = get_u16(a.address, 0); return true;
    case 4: *value = get_u32(a.address, 0); return true;
    default: return false;
  }
}

// One record's line: its first 80 characters without trailing blanks.
std::string line_of(const uint8_t* record, uint16_t length) {
  std::string_view line(reinterpret_cast<const char*>(record), std::min<size_t>(length, kLineWidth));
  const size_t last = line.find_last_not_of(' ');
  // A record of blanks becomes an empty line and still gets its line feed, so there is one line
  // per record.
  line = last == std::string_view::npos ? std::string_view() : line.substr(0, last + 1);
  return std::string(line) + "\n";
}

}  // namespace

uint32_t RT_KEATERM_EXEC(pcb*, std::span<const CallArg> args) {
  if (args.empty() || !args[0].address || args[0].cls != kPifFile) return 0;
  arb* file = FileControl(args[0].address).main();
  if (!file) return 0;
  std::string control(kControlStart);
  // When no start position is found, the control string is still sent, with no lines between its
  // start and end.
  if (start_at(file, 0, nullptr, 0)) {
    // 0xFFFF is the largest length a uint16_t can give, so the cast below loses nothing.
    std::vector<uint8_t> record(0xFFFF);
    uint16_t length = 0;
    while (read_next_into(file, record.data(), static_cast<uint16_t>(record.size()), &length))
      control += line_of(record.data(), length);
  }
  control += kControlEnd;
  return tm_send_to_emulator(control) ? 1 : 0;
}

uint32_t RT_KEAPUT(pcb*, std::span<const CallArg> args) {
  if (args.empty() || !args[0].address) return 0;
  return tm_send_to_emulator("$START$ " + std::string(text_of(args[0])) + " $STOP$") ? 1 : 0;
}

uint32_t RT_KEAGET(pcb*, std::span<const CallArg> args) {
  uint32_t wanted = 0;
  if (args.size() < 2 || !args[0].address || !number_of(args[1], &wanted)) return 0;
  std::string answer;
  if (!tm_read_from_emulator(&answer)) return 0;
  // The smallest of the three limits wins: an answer of 12 characters, 20 wanted and a field of 8
  // store 8. No NUL or padding is added, so the rest of the field keeps its old bytes.
  const size_t stored = std::min<size_t>({answer.size(), wanted, args[0].length});
  std::memcpy(args[0].address, answer.data(), stored);
  return 1;
}

void register_keaterm_functions() {
  ii_set_internal_function("RT_KEATERM_EXEC", RT_KEATERM_EXEC);
  ii_set_internal_function("RT_KEAPUT", RT_KEAPUT);
  ii_set_internal_function("RT_KEAGET", RT_KEAGET);
}

}  // namespace vorn
