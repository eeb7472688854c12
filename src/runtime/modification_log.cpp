#include "runtime/modification_log.h"

#include "core/error_report.h"

namespace vorn {

// Until the log writer lands, a process that keeps a log reports it.
void ml_log_add(ProcessControl&) { sys_err("PIPCF", __LINE__, "the modification log is not in this build"); }
void ml_log_delete(ProcessControl&) { sys_err("PIPCF", __LINE__, "the modification log is not in this build"); }
void ml_log_change(ProcessControl&) { sys_err("PIPCF", __LINE__, "the modification log is not in this build"); }
void ip_open_stdmlog(ProcessControl&) { sys_err("IP", __LINE__, "the modification log is not in this build"); }
void ip_open_delem(ProcessControl&) { sys_err("IP", __LINE__, "the modification log is not in this build"); }
void ip_log_mod(ProcessControl&) { sys_err("IP", __LINE__, "the modification log is not in this build"); }

}  // namespace vorn
