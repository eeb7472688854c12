// A failure point in a process's file writes, for tests that kill a writer.
//
// With VORN_FAIL_AT_WRITE=N in the environment, the process ends at once
// (_exit with kWriteFaultExit) just before its Nth write to a data, index or
// journal file, as a SIGKILL there would: nothing of that write reaches the
// file, nothing after it runs. Writes are counted from the moment the
// setting is read (write_faults_reset, which the descriptor cache calls
// when it starts), so a forked test child sets the variable, resets, and
// counts its own writes only. Unset or 0: no failure, writes still counted.
//
// With VORN_STOP_AT_WRITE=N the process stops itself (SIGSTOP) just before
// its Nth write instead, and goes on with it when continued: a test sees
// the files as another process does while a writer is held in the middle
// of a change.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kWriteFaultExit = 86;

// Counts one write; ends or stops the process when it is the one named.
void write_fault_point();

// Reads VORN_FAIL_AT_WRITE and VORN_STOP_AT_WRITE again and starts
// counting from zero.
void write_faults_reset();

// Writes counted since the last reset.
uint64_t writes_counted();

}  // namespace vorn
