// Until the record calls of the primary file and the Input windows land,
// an Input process that reaches them reports that they are not part of the
// build. Each definition goes when its owner's file defines it.
#include "core/error_report.h"
#include "runtime/input_windows.h"
#include "runtime/primary_records.h"

namespace vorn {

namespace {
bool missing(const char* what) {
  sys_err("IP", __LINE__, "%s is not part of this build", what);
  return false;
}
}  // namespace

bool pi_read(ProcessControl&, uint16_t) { return missing("pi_read"); }
bool pi_readnext(ProcessControl&, uint16_t) { return missing("pi_readnext"); }
bool pi_write(ProcessControl&) { return missing("pi_write"); }
bool pi_rewrite(ProcessControl&) { return missing("pi_rewrite"); }
bool pi_del(ProcessControl&) { return missing("pi_del"); }

void ip_add_tag(ProcessControl&, uint8_t) { missing("ip_add_tag"); }
bool ip_next_row(ProcessControl&, uint16_t) { return missing("ip_next_row"); }
void fill_wnd(ProcessControl&) { missing("fill_wnd"); }
void ip_fill_rows(ProcessControl&) { missing("ip_fill_rows"); }
bool ip_back_to_last_row(ProcessControl&) { return missing("ip_back_to_last_row"); }
void scroll_slct_mode(ProcessControl&, uint32_t) { missing("scroll_slct_mode"); }
void ip_scroll(ProcessControl&) { missing("ip_scroll"); }
// The window cache keeps nothing yet: nothing to detach.
void ip_detach(uint32_t, std::string_view, std::string_view, uint16_t, bool, bool) {}
void ip_cleanup_windows(ProcessControl&) {}

}  // namespace vorn
