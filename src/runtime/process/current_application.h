// The session's current data application (pi_set_cur_appl): the database,
// application and version that the status items of Menu and Input screens
// show, taken from the running process or the nearest ancestor that is not
// a process of the system application "0LA":
//   none                     blanks
//   a process of "0AD"       no database; the application and version being
//                            worked on (database area)
//   a process of "0SA"/"0DB" no database; its own application and version
//   any other                its requested database; its own application
//                            and version
// then has the process's type fill the status items of its screens (the
// Menu and Input types: mp_upd_stat, ip_upd_stat).
#pragma once

#include "runtime/process/process_control.h"

namespace vorn {

void pi_set_cur_appl(ProcessControl& p);

}  // namespace vorn
