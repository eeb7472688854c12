// The sequence numbers of the records a process adds to its primary file:
// the next number after the highest of the process's scope, proposed in
// add mode and checked again when the record is written.
#pragma once

#include "runtime/process/process_control.h"

namespace vorn {

// The next sequence number into the PCF record; with `search` the highest
// number of the scope is looked up first. False when it does not fit.
bool find_nxt_sno(ProcessControl& p, bool search);
// Add mode's proposal: the next sequence number into the PCF record, kept
// as the engine's own. When none fits, message 300540 is queued and the
// number field keeps what the default record gave it.
void ip_propose_number(ProcessControl& p);
// Forgets the proposal: the record's number is no longer the engine's.
void ip_forget_number(ProcessControl& p);
// Before an add is written: false (message 300540 queued) while the number
// field still holds what a proposal that could not be made left there, a
// key the numbering never gives; the user must type a number first.
bool ip_number_writable(ProcessControl& p);
// After an add was refused for its duplicate key: when the field still
// holds the engine's proposal (another user took that number meanwhile),
// the next free number goes into the record and true is returned for the
// caller to write again. False when the number was typed (it is never
// changed), or when no next number fits (message 300540 queued).
bool ip_retake_number(ProcessControl& p);
// After an add was written: the proposal is done with; when it was taken
// again, message 300740 names the number the record was stored under.
void ip_number_written(ProcessControl& p, bool retaken);

}  // namespace vorn
