#include "net/client_failure.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/option_codes.h"
#include "session/startup.h"
#include "net/wire_trace.h"
#include "terminal/dialogs/dialog_form.h"
#include "terminal/keys/key_input.h"
#include "terminal/screen/screen_image.h"
#include "terminal/screen/terminal_session.h"

namespace vorn {

namespace {

// The box's text column and width, and the most lines it shows: the rest
// is on standard error.
constexpr int kTextCol = 6;
constexpr size_t kTextWidth = 70;
constexpr size_t kLinesShown = 12;
constexpr int kOkButton = 1, kFirstLine = 100;

std::string trimmed(std::string text) {
  const size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

// The text's lines, tabs as blanks, without blanks around them; empty lines
// are left out. The text may come from the host: a control character would
// reach the terminal as it stands, so it shows as "?".
std::vector<std::string> text_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (size_t start = 0; start < text.size();) {
    const size_t end = std::min(text.find('\n', start), text.size());
    std::string line(text.substr(start, end - start));
    for (char& c : line) {
      if (c == '\t') c = ' ';
      else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    if (!(line = trimmed(line)).empty()) lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The lines of the box: at most kTextWidth characters each, a long line
// broken at a blank where there is one.
std::vector<std::string> box_lines(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string line : text_lines(text)) {
    while (line.size() > kTextWidth) {
      size_t cut = line.rfind(' ', kTextWidth);
      if (cut == std::string::npos || cut == 0) cut = kTextWidth;
      lines.push_back(line.substr(0, cut));
      line = trimmed(line.substr(cut));
    }
    lines.push_back(line);
  }
  if (lines.size() > kLinesShown) lines.resize(kLinesShown);
  return lines;
}

}  // namespace

void cli_failure_box(std::string_view title, std::string_view text) {
  const std::vector<std::string> lines = box_lines(text);
  const int rows = static_cast<int>(lines.size()) + 5;
  const int top = (kScreenRows - rows) / 2 + 1;
  DialogForm box{std::string(title), top, rows};
  for (size_t i = 0; i < lines.size(); ++i) {
    const int row = top + 2 + static_cast<int>(i);
    box.add_label(kFirstLine + static_cast<int>(i), row, kTextCol, lines[i]);
  }
  box.add_button(kOkButton, top + rows - 2, kTextCol, "OK", kOptEnter, "Enter");
  try {
    for (;;) {
      const uint32_t code = box.run();
      if (code == kOptEnter || code == kOptCancel) break;
    }
  } catch (const ProgramEnd& end) {
    // The input ended while the box waited: it has been shown, and standard
    // error says it again. A signal to end still ends the program.
    if (end.code() != kExitInputEnded) throw;
  }
}

std::string cli_failure_line(std::string_view title, std::string_view text) {
  std::string line = std::string(title) + ":";
  const std::vector<std::string> lines = text_lines(text);
  for (size_t i = 0; i < lines.size(); ++i) line += (i == 0 ? " " : "\n\t") + lines[i];
  return line + "\n";
}

void cli_fail(std::string_view title, std::string_view text) {
  const std::string line = cli_failure_line(title, text);
  tmnet_log(kTraceErrors, "cli_main: %s", line.c_str());
  cli_failure_box(title, text);
  tm_close_window();
  std::fflush(stdout);
  std::fputs(line.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace vorn
