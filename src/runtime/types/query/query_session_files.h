// The session file of a query: what a Query process leaves at its end
// (qp_suspend) for the processes that read its query, and its load when
// the query's result is built (load_query_session). The query's event
// points (query_event_points.h) then run with the process's own data areas
// as the Query process left them.
//
// Session file: a memory file of variable-length records (at most 32767
// bytes) in the session directory, owner the query process's application
// and version, named by pl_gen_nam from the process's name stamp (the one
// that names its compiled-process file), at the level that owns the
// query's files (the owner level of its QPARM file, which is the level a
// reader's query scope names). Little-endian. Records in order:
//
//   1. Header, 120 bytes:
//        0 3   application of the query process
//        3 30  process name
//       33 1   process type (5)
//       34 2   not set
//       36 u32 first name-stamp word of the compiled process
//       40 u32 second name-stamp word
//       44 3   application of the query this query reads (its request's
//              saved sort; blank: it reads its file directly)
//       47 30  name of that query
//       77 1   option byte of that query's scope (from the request)
//       78 1   mode byte of that query's scope (from the request)
//       79 1   not set
//       80 u32 number of fields passed to the query process
//       84 u32 total length of their values
//       88 1   1: a tagged query
//       89 30  name of the user profile in force, or blanks
//      119 1   not set
//   2. Only when fields were passed: their values, one after the other, as
//      one record of the total length; then the passed-field targets, 6
//      bytes per field, as one record.
//   3. One record per data area of the process (the query is the owner of
//      all of them when it is loaded), in the order of the compiled data
//      list, an area taken once (at its first entry): areas
//      of kinds 0, 2 and 3 whole; a file slot (kind 1) as the 28-byte
//      identification of its compiled file record, the first word the
//      slot's create level for a temporary file; kinds 4 to 6 not at all.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "runtime/process/process_control.h"
#include "runtime/types/query/pending_queries.h"

namespace vorn {

// Scratch and open (with owner level), create (kept open).
constexpr uint32_t kSessionOpen = fm_option::kTemporary | fm_option::kOwnerLevel;
constexpr uint32_t kSessionCreate = kSessionOpen | fm_option::kKeepOpen;

namespace session_header {
constexpr size_t kSize = 120;
constexpr size_t kApplication = 0, kName = 3, kType = 33, kStamp = 36, kSourceApplication = 44, kSourceName = 47,
                 kSourceOption = 77, kSourceMode = 78, kPassedCount = 80, kPassedLength = 84, kTagged = 88,
                 kProfileName = 89;
constexpr size_t kPassedTargetSize = 6;
constexpr size_t kFileSlotRecord = kFdbIdentitySize;
}  // namespace session_header

struct SessionHeader {
  std::string application, process;
  uint8_t type = 0;
  uint32_t stamp[2] = {0, 0};
  std::string source_application, source_name;  // blank: no source query
  uint8_t source_option = 0, source_mode = 0;
  uint32_t passed_count = 0, passed_length = 0;
  bool tagged = false;
  std::string profile;
};
std::array<uint8_t, session_header::kSize> encode_session_header(const SessionHeader& h);
// False when the record is not a header (its length).
bool decode_session_header(const uint8_t* bytes, size_t length, SessionHeader& out);

// What a session file holds.
struct QuerySession {
  SessionHeader header;
  std::vector<uint8_t> passed_values, passed_targets;
  std::vector<std::vector<uint8_t>> areas;  // the own-area records in order
};

// The description of a session file from its identification.
fdb session_file_of(const SessionIdentity& identity);
// Whether an identification names a session file as qp_suspend makes them:
// a design-kind name of "0AD" "00" in the session directory, no database,
// and a name (a blank name is a temporary file, gone at its close).
bool is_session_identity(const SessionIdentity& identity);
// The session file of a query process at a level; false when the process's
// PROCESS record cannot be read.
bool describe_query_session_file(fdb& fd, std::string_view application, std::string_view version,
                                 std::string_view process, uint32_t level);

// qp_suspend: p's session file, made afresh at the level of its query
// files and pending there. A session file that cannot be created ends p
// (pi_file_err: the error display with message 300230 and the file's
// status, result 4; it does not return). False (reported) when the file
// could not be written whole; no session file is then left.
bool qp_suspend(ProcessControl& p);

// Reads a session file (open, from its first record). False (reported)
// when a record is missing or of the wrong length.
bool read_query_session(arb* file, QuerySession& out);

// load_query_session: the session file of the query at the level, read
// and removed, no longer pending. False when there is none (or it could
// not be read: reported, removed all the same).
bool load_query_session(uint32_t level, std::string_view application, std::string_view version,
                        std::string_view process, QuerySession& out);
// Whether the query has a pending session file at the level.
bool query_session_pending(uint32_t level, std::string_view application, std::string_view version,
                           std::string_view process);

// The saved own areas back into p, whose data set-up has just run (for the
// same compiled process): every area of kinds 0, 2 and 3 gets its saved
// bytes; file slots stay as the set-up made them.
void restore_session_areas(ProcessControl& p, const QuerySession& session);

// Fills the start-up's seam with the pending-query file's making.
void register_query_sessions();
// A suspended process takes its parent's pending queries (the engine's
// service to the data set-up).
void add_parents_pending_queries(ProcessControl& p);

}  // namespace vorn
