// The routines of each process type that the phases run: a start (no level
// of its own), a run (at a level of its own, only while the result is 1)
// and an end (no level of its own).
//
//   type           start      run (subtype 0 / other)   end
//   1 Menu         mp_setup   mp_exec                   mp_cleanup
//   2 Input        ip_setup   ip_exec / ip_start        ip_cleanup
//   3 Output       -          op_exec / op_auto         op_end: 4 or 37 replaces the result
//   4 Action       -          ap_run                    -
//   5 Query        qp_init    qp_run / qp_run_sub       qp_end
//   6 Subroutine   -          none: the result is 2     -
//   7 Update       -          ap_run                    -
//   8 Job          -          ap_run                    -
//   9 Inquiry      -          op_inquire                op_end, as for Output
//   10 Status      -          ap_run                    -
//
// Each type's piece of the runtime fills its ProcessType. A process of a
// type whose run is not in the table is refused when it is invoked (it
// never starts), with an internal error naming the type.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "runtime/process/process_control.h"

struct wm_attach_block;

namespace vorn {

struct FrameEntry;

// What a record call did to a record of the process's primary file.
enum class RecordChange : uint8_t { kAdded, kChanged, kDeleted };

// The steps a type needs no code for.
void no_type_start(ProcessControl& p, uint32_t& shared);
uint32_t no_type_end(ProcessControl& p, uint32_t& shared);
// Nothing to do (no status items, no record to read back, nothing to
// print, no read position to put back).
void no_type_step(ProcessControl& p);
// No record to hold around a child: the child may start.
bool no_record_to_hold(ProcessControl& p);
// A type without image runs: an internal error that stops the process (4).
uint32_t no_image_run(ProcessControl& p, const uint8_t* cfrm);
// Nothing to do before or after a frame, or when it is left backwards.
void no_frame_step(ProcessControl& p, FrameEntry& frame);
// A type without windows of its own for its images: an internal error that
// stops the process (4).
wnd* no_image_window(ProcessControl& p, const wm_attach_block& description, wnd* slot, uint32_t frame,
                     uint32_t image);
wnd* no_scrolled_window(ProcessControl& p, const uint8_t* cimg);
// No report of a modification log: 0.
uint32_t no_log_print(ProcessControl& p);
void no_report_item(ProcessControl& p, const uint8_t* citm, uint8_t* value, bool convert, uint32_t attribute,
                    uint32_t mask);
// Record steps of a type that reads no records and keeps no totals.
bool no_type_read_next(ProcessControl& p);
void no_type_summary(ProcessControl& p);
void no_type_summary_level(ProcessControl& p, uint16_t level);
bool no_type_delete_guard(const ProcessControl& owner, const ProcessControl& p, const uint8_t* record);
// A type that keeps no log of its record changes.
void no_record_log(ProcessControl& p, RecordChange change);

// What the runtime asks of a process's type. Each type fills one instance
// (designated initialisers: a step it leaves out keeps its default, which
// does what a type without that step needs), and the runtime's wiring puts
// it in the table below. The lower rooms of the runtime call a type's steps
// through it, never the type's own files.
struct ProcessType {
  // Phases. shared: one word the start and the end share within a pass
  // (zero first).
  void (*start)(ProcessControl& p, uint32_t& shared) = no_type_start;
  // Subtype 0; null: the type does not run in this build (pi_exec refuses
  // such a process before it starts).
  void (*run)(ProcessControl& p) = nullptr;
  // Any other subtype; null: run serves every subtype.
  void (*run_other)(ProcessControl& p) = nullptr;
  // A result that replaces the process's (0: none).
  uint32_t (*end)(ProcessControl& p, uint32_t& shared) = no_type_end;

  // Status steps: fills the status items of the type's screens (the
  // current database, application and version).
  void (*show_status)(ProcessControl& p) = no_type_step;

  // Frame steps. The image run of a frame (cfrm: its compiled record):
  // answers a frame status.
  uint32_t (*run_image)(ProcessControl& p, const uint8_t* cfrm) = no_image_run;
  // After "Start of Frame" and before "End of Frame".
  void (*before_frame)(ProcessControl& p, FrameEntry& frame) = no_frame_step;
  void (*after_frame)(ProcessControl& p, FrameEntry& frame) = no_frame_step;
  // A frame that is not an input frame, left backwards.
  void (*frame_left_back)(ProcessControl& p, FrameEntry& frame) = no_frame_step;

  // Image steps. The window of an image of a frame that is neither a
  // Menu's nor a selection frame (description, the image's window slot,
  // frame number, image number).
  wnd* (*image_window)(ProcessControl& p, const wm_attach_block& description, wnd* slot, uint32_t frame,
                       uint32_t image) = no_image_window;
  // The window of a scrolled frame made ready for the image (cimg): its
  // region for this record; null stops the process.
  wnd* (*scrolled_window)(ProcessControl& p, const uint8_t* cimg) = no_scrolled_window;
  // Before END and CANCEL leave an image: a process that owns its
  // modification log prints it.
  void (*print_mod_log)(ProcessControl& p) = no_type_step;

  // Child steps. Around a child of a frame: the current record held (false:
  // the hold failed, the child is not started), then read back; the read
  // position of the primary file put back.
  bool (*hold_record)(ProcessControl& p) = no_record_to_hold;
  void (*flush_record)(ProcessControl& p) = no_type_step;
  void (*restore_position)(ProcessControl& p) = no_type_step;

  // Report steps. Prints an Input process's modification log (p.mod_log,
  // positioned at its first line) as a report of the type, a SUBPROCESS of
  // p on p's surfaces: the result of the print (the Output type runs
  // "STANDARD MOD LOG" of "0LA"). Default: not printed, the log stays as it
  // is (0).
  uint32_t (*print_log)(ProcessControl& p) = no_log_print;

  // A lookup's item in a report frame updated in the
  // process's report: its characteristic under mask, and with convert its
  // value shown again from value. Default: the type has no report.
  void (*update_report_item)(ProcessControl& p, const uint8_t* citm, uint8_t* value, bool convert,
                             uint32_t attribute, uint32_t mask) = no_report_item;

  // Record steps: the record-driven run's reads and totals.
  // The next PCF record (group events included); false at the end of the
  // file or on a failed read (the PCF's status tells which).
  bool (*read_next)(ProcessControl& p) = no_type_read_next;
  // The summary chain: built as the run starts, its current level set at
  // each group event, and a level's totals rolled into the one above at a
  // group's end.
  void (*build_summary)(ProcessControl& p) = no_type_summary;
  void (*set_summary_level)(ProcessControl& p, uint16_t level) = no_type_summary_level;
  void (*roll_totals)(ProcessControl& p, uint16_t level) = no_type_summary_level;
  // Whether owner (p itself or an ancestor of p, a process of this type)
  // refuses p's delete of a record of p's primary file: true refuses it as
  // a protected record's. A Query guards the selection lines its
  // expression names.
  bool (*refuses_delete)(const ProcessControl& owner, const ProcessControl& p,
                         const uint8_t* record) = no_type_delete_guard;
  // After a record of p's primary file was added, changed (the stored
  // record differs from the before image) or deleted. An Input process that
  // owns its modification log logs it there.
  void (*log_record)(ProcessControl& p, RecordChange change) = no_record_log;
};

constexpr uint8_t kProcTypeCount = 10;
// Entries 1 to 10 by process type; entry 0 unused.
extern std::array<ProcessType, kProcTypeCount + 1> process_types;

// The type of p (a process of an unknown type: entry 0, every step its
// default).
const ProcessType& type_of(const ProcessControl& p);

// True for types 1 to 10.
bool known_proc_type(uint8_t type);
// The type's name ("Menu", "Input", ...; "type N" for others).
std::string_view proc_type_name(uint8_t type);
// The run routine of a type and subtype, or null.
void (*type_run(uint8_t type, uint8_t subtype))(ProcessControl&);
// True when a process of the type and subtype can run in this build: a
// Subroutine always, another known type when its run is in the table.
bool proc_type_runs(uint8_t type, uint8_t subtype);

}  // namespace vorn
