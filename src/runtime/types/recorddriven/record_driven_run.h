// The run of the record-driven process types 4 Action, 7 Update, 8 Job and
// 10 Status (ap_run): no dialogue of their own; they read their primary
// control file (PCF) record by record and run their frames on each.
//
// Frames by frame type (the compiled frame's first byte): 0 the record
// frame, 1 the start frame and 2 the end frame of a level. Level 0 is the
// whole run (a blank break field); level n is entry n of the level-break
// table (a PCF read through a sorted query with breaks). A break entry
// asks for a start frame by its subheading byte (59) and for an end frame
// by its subtotal byte (60): the same bytes that ask an Output process for
// its standard subheading and subtotal.
//
// A query stream reports group events besides records
// (runtime/types/query/query_events.h): a group starts, a group ends, each at the
// level its driver gives, a record, the end of the result. Any other failed read
// becomes a message of the run's log and ends the run normally, with break
// levels or without.
//
// Between two records a pending break request stops the run with result 4
// when the process's interrupt switch (byte 0 of system area 3) is "1" and
// its request's stop byte is not 0.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

// Frame types of record-driven processes.
constexpr uint8_t kRecordFrame = 0, kLevelStartFrame = 1, kLevelEndFrame = 2;

// The frame-table index of the first frame of a type (0: none).
uint32_t ap_cfrm_attach(const ProcessControl& p, uint8_t frame_type);
// The start (which 1) or end (which 2) frame of a level (0: none).
uint32_t ap_level_ep(const ProcessControl& p, uint32_t level, uint8_t which);

// The type run; never returns (leaves its level with the process result).
[[noreturn]] void ap_run(ProcessControl& p);

// A record-driven parent back on its PCF record after a child returned.
void ap_restore_pos(ProcessControl& p);

// The record-driven types' read step: the next PCF record (pi_readnext).
bool ap_read_next(ProcessControl& p);

// Fills start-up's ap_open_alog.
// The Action, Update, Job and Status rows of the process-type table are
// filled where their totals are (install_record_driven_types).
void install_record_driven_processes();

}  // namespace vorn
