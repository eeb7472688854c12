// Screen snapshots: the screen as text at the end of every edit, for tests
// that compare two runs.
//
// In test mode (VORN_TST_DIR set, terminal/test_scripts/test_script.h) each edit that
// ends with an option code writes the 24 rows of the screen, each its 80
// characters (hidden input as blanks) and "\n", to
//
//   <VORN_TST_DIR>/expect/screen.NNN   while a script is being recorded
//   <VORN_TST_DIR>/actual/screen.NNN   otherwise
//
// NNN counts the run's snapshots from 000 ("%03d"). Recording a run gives
// the expected screens, replaying its script the actual ones. The status
// window of file maintenance ("Performing Some Routine Maintenance ...")
// is a snapshot of its own when it comes (the program's wiring takes it),
// since it goes again before the edit ends.
#pragma once

#include <cstdint>
#include <string>

namespace vorn {

// Writes the next snapshot; false when not in test mode or the file cannot
// be written (the number is used up either way in test mode).
bool tm_snapshot();

// The path the next snapshot goes to, and the counter (tests).
std::string tm_snapshot_path(uint32_t number);
uint32_t tm_snapshot_count();
void tm_reset_snapshots();

}  // namespace vorn
