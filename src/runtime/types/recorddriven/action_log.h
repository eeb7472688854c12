// The action log of the batch processes (Action, Update, Job, Status).
//
// The messages a batch process's frames queue are collected, record by
// record, into STDALOG (action_log_records.h) under the log id of the
// process's family: a batch process invoked as a SUBPROCESS of another
// writes into its parent's log, any other starts a log of its own. When
// the process that owns a log ends (log_end) and the log holds messages,
// the "0LA" Action process "CONSTRAIN ALOG ID" is run DETACHED with the log
// id in ALOGID, and the log goes afterwards.
//
// A process whose design asks for the "ACTION LOG" process instead (its
// action-log flag) collects nothing: its messages stay in its message list
// and log_end runs the "0LA" Input process "ACTION LOG" with a tag naming
// the process type.
//
// The process's design: the start text is PROCESS bytes 246-305; the
// action-log flag and the stop flag are PROCESS bytes 376 and 377 ("1" on).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"
#include "runtime/types/recorddriven/action_log_records.h"
#include "runtime/types/recorddriven/record_identification.h"

namespace vorn {

// The standard texts of the log's phases and of the progress window.
constexpr uint32_t kPhaseStart = 1260, kPhaseEnd = 1270, kPhaseRecord = 1280, kProgressDefaultText = 1300;

// The session's log files and the next log id (1 first).
struct ActionLogFiles {
  arb* stdalog = nullptr;
  arb* alogfam = nullptr;
  arb* alogid = nullptr;
  uint32_t next_log_id = 1;
  // The last record id written, by log id: a batch counts on from it
  // instead of reading its whole log first. A log not in it (never written
  // this session) is read once.
  std::map<uint32_t, uint32_t> last_record_ids;
};
ActionLogFiles& action_log_files();

// Creates STDALOG, ALOGFAM and ALOGID at the system level, sets the next log
// id to 1 and writes ALOGID holding 0. Internal error "Can't create ALOG
// file " or "Bad alog_id write " on failure.
void ap_open_alog();

// The process design's bytes this module reads.
std::string ap_start_text(const ProcessControl& p);
bool ap_log_flag(const ProcessControl& p);
bool ap_stop_flag(const ProcessControl& p);

// True when p is a batch process nested in a batch family: its parent is an
// Action, Update or Job process.
bool ap_nested(const ProcessControl& p);

// The start of a batch run: the session's current application from p, the
// log owner, the progress window, and (without the action-log flag) the
// family record.
void ap_start_log(ProcessControl& p);

// What a run's log records carry beside the message that stays the same
// through the run, worked out on first use rather than for every record:
// the phase texts, the identification of the PCF records, the key of the
// process's family record (the record itself is read for every batch) and
// the log record's room.
class ActionLogRun {
 public:
  explicit ActionLogRun(ProcessControl& p) : identifier_(p) {}
  const std::string& phase_text(uint32_t phase);
  RecordIdentification identify() { return identifier_.identify(); }
  const AlogFamImage& family_key(const ProcessControl& p);
  // The log record being filled: one for the run, whose texts keep their
  // room from one record to the next.
  AlogEntry& entry() { return entry_; }

 private:
  RecordIdentifier identifier_;
  std::map<uint32_t, std::string> phases_;
  std::optional<AlogFamImage> family_key_;
  AlogEntry entry_;
};

// Moves the messages of p's message list into the log under the phase text
// of `phase` (1260, 1270 or 1280) and empties the list; `run` is p's run.
void ap_log_msgs(ProcessControl& p, uint32_t phase, ActionLogRun& run);

// The end of the log for p: presents the log when p owns it. The process
// result of the presenting process, or 2.
uint32_t log_end(ProcessControl& p);

// A run left before its end (a CANCEL, an error that abandons it): when p
// owns its log, the log and its family record go without being shown, so
// that the next run's log holds that run's messages only. Messages of a
// nested process stay in its owner's log.
void ap_drop_log(ProcessControl& p);

// Whether p showed a progress window (tests; the window lives at p's
// surface level and goes with it).
bool ap_has_progress_window(const ProcessControl& p);


}  // namespace vorn
