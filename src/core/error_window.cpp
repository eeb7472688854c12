#include "core/error_window.h"

#include <algorithm>
#include <cstdio>

#include "core/control_block.h"
#include "core/process_request.h"
#include "core/text_utils.h"

namespace vorn {

namespace {

ErrorWindowHost* g_host = nullptr;

// Puts text, without its trailing blanks, at offset (72 - length) / 2.
void center(std::string& row, std::string_view text) {
  ut_center(row.data(), kErrWinCols, text.data(), static_cast<int>(text.size()));
}

// "PROCESS: app/type - name": the type's name as the language gives it, cut
// to its trimmed length, and the process name padded to 30.
std::string process_line(const uint8_t* request) {
  const std::string_view app = field_text(request, kInvocReq.field("application"));
  const unsigned type = static_cast<unsigned>(get_uint(request, kInvocReq.field("proc_type")));
  const std::string_view name = field_text(request, kInvocReq.field("name"));
  std::string_view type_name;
  if (type < kProcessTypeCount && ctl.process_type_names[type].text) {
    const txt_desc& d = ctl.process_type_names[type];
    type_name = std::string_view(d.text, static_cast<size_t>(ut_trim_len(d.text, d.len)));
  }
  std::string line = "PROCESS: ";
  line.append(app).append("/").append(type_name).append(" - ").append(name);
  return line;
}

}  // namespace

ErrorWindowText error_window_text(std::string_view module, int line, const uint8_t* request,
                                  std::string_view text) {
  ErrorWindowText rows;
  for (std::string& r : rows) r.assign(kErrWinCols, ' ');
  center(rows[0], "A VORN System Error has Occurred.");
  center(rows[2], "Please Contact Your VORN Support Representative");
  center(rows[3], "with the following information:");
  center(rows[5], "MODULE: " + std::string(module) + "." + std::to_string(line));
  if (request) {
    const std::string_view app = field_text(request, kInvocReq.field("application"));
    const bool empty = app[0] == '\0' || ut_all_chr(app.data(), ' ', static_cast<int>(app.size()));
    if (!empty) center(rows[6], process_line(request));
  }
  center(rows[11], "CANCEL to Abort Current Process     ENTER to Continue Processing");
  // The report runs from row 9, column 2 through the rows below it, over the
  // key line when it is long; what does not fit is cut.
  size_t pos = 2;
  for (int r = 9; r < kErrWinRows && !text.empty(); ++r) {
    const size_t n = std::min(text.size(), kErrWinCols - pos);
    rows[r].replace(pos, n, text.substr(0, n));
    text.remove_prefix(n);
    pos = 0;
  }
  return rows;
}

ErrorWindowHost* set_error_window_host(ErrorWindowHost* host) {
  ErrorWindowHost* old = g_host;
  g_host = host;
  return old;
}

ErrorWindowHost* error_window_host() { return g_host; }

}  // namespace vorn
