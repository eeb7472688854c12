/*
 * Turns a print request into the option lines the print script reads. job_file_text writes the
 * lines in a fixed order, passing text through value_of and codes through the word functions,
 * while the date goes through job_date_text. Nothing here touches a file or changes the request.
 */
#include "runtime/print/job_file.h"

#include <cstdio>

namespace vorn {

namespace {

// A value as the script reads it: trailing blanks cut, no line breaks.
std::string value_of(std::string_view field) {
  // Line breaks go first, so a blank standing before one is cut as well: "ABC \n" gives "ABC".
  std::string value;
  for (const char c : field) {
    if (c != '\r' && c != '\n') value.push_back(c);
  }
  while (!value.empty() && value.back() == ' ') value.pop_back();
  return value;
}

// The request's texts have no terminator, so the length comes from the array type.
template <size_t N>
std::string value_of(const char (&field)[N]) {
  return value_of(std::string_view(field, N));
}

const char* disposition_word(uint8_t disposition) {
  switch (disposition) {
    case kPrintSave: return "SAVE";
    case kPrintRequeue: return "REQUEUE";
    default: return "SCRATCH";
  }
}

const char* yes_no(uint8_t flag) { return flag != 0 ? "Yes" : "No"; }

// An element of the internal date: its byte, or fallback when absent or
// unknown (negative).
int element(const uint8_t (&date)[8], int index, int fallback) {
  // Read as signed, the bytes 0x80 to 0xFF turn negative and give the fallback.
  const auto value = static_cast<int8_t>(date[index]);
  return value < 0 ? fallback : value;
}

}  // namespace

const char* pm_mode_word(uint8_t mode) {
  switch (mode) {
    case kPrintSpool: return "SPOOL";
    case kPrintKeep: return "KEEP";
    case kPrintOnline: return "ONLINE";
    default: return "HOLD";
  }
}

std::string job_date_text(const uint8_t (&date)[8]) {
  // The century, year, month and day bytes decide this; the time bytes are not looked at.
  if (date[0] == 0xFF && date[1] == 0xFF && date[2] == 0xFF && date[3] == 0xFF) return {};
  // Century, year, month, day, hour, minute, second, hundredths.
  const int year = element(date, 0, 0) * 100 + element(date, 1, 0);
  // The remainders hold each number to its width: 20, 24, 3, 5, 14, 0xFF gives "2024-03-05 14:00".
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", year % 10000, element(date, 2, 1) % 100,
                element(date, 3, 1) % 100, element(date, 4, 0) % 100, element(date, 5, 0) % 100);
  return text;
}

std::string job_file_text(const pm_req& req, std::string_view user_name) {
  std::string text;
  const auto line = [&text](std::string_view option, const std::string& value) {
    text.append(option).append(value).push_back('\n');
  };
  line("-mode=", pm_mode_word(req.mode));
  line("-disposition=", disposition_word(req.disposition));
  line("-copies=", std::to_string(req.copies));
  line("-notify=", yes_no(req.notify));
  line("-banner=", yes_no(req.banner));
  line("-format=", value_of(req.form_format));
  line("-priority=", value_of(req.priority));
  line("-date=", job_date_text(req.print_date));
  line("-user=", value_of(user_name));
  line("-printer_name=", value_of(req.printer_name));
  line("-printer_id=", value_of(req.printer_id));
  // The blank after "=" belongs to the option text, so it stays even when the value is empty.
  line("-printer_ctl= ", value_of(req.printer_ctl));
  line("-printer_queue=", value_of(req.printer_queue));
  line("-form_name=", value_of(req.form_name));
  line("-form_id=", value_of(req.form_id));
  line("-form_ctl= ", value_of(req.form_ctl));
  return text;
}

}  // namespace vorn
