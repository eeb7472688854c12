// The query driver: a query's result presented to the file manager as a
// file. A process whose primary file is attached with a query scope reads,
// through the ordinary record calls, the records of the underlying file
// that the query selected, in the query's sort order, and, when the scope
// asks for levels, the group events between them (query_events.h).
//
// Query scope (the bytes of an scb of type 3, as the data set-up builds it
// for a saved sort):
//   0   u32  the recovery level that owns the query (its query files lie
//            at that level)
//   4   3    application of the query process
//   7   2    its version
//   9   30   its name
//   39  u8   option (not read here)
//   40  u8   1: the reader wants group events
//   41  u8   mode: 1 reuse the active query while its QPARM, QSLCT and
//            QSORT records are unchanged, else build it again; 2 build it
//            again under the same query id; 3 constrain: build it again
//            over the active query's result (its selection narrows what
//            the older one selected, in its own sort order); 4 reuse it as
//            it is
//
// The result is built on the first read-next or start of any stream of the
// query and shared by all of them; each stream keeps its own place. Writes,
// rewrites, deletes and releases pass through to the underlying file.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "files/driver_interface/driver_vector.h"
#include "files/keys/record_scopes.h"
#include "runtime/process/process_control.h"

namespace vorn {

// The query scope's fields.
struct QueryScope {
  uint32_t level = 0;
  std::string_view application, version, process;
  bool levels_wanted = false;
  uint8_t mode = 1;
};
constexpr size_t kQueryScopeSize = 42;
bool decode_query_scope(const uint8_t* bytes, size_t length, QueryScope& out);
std::vector<uint8_t> encode_query_scope(const QueryScope& scope);

extern const fms_vector query_vector;

// The file manager's open of a stream with a query scope: finds or builds
// the query and puts the driver into the stream. False with 200650 in the
// caller's status when the query cannot be built.
bool pb_open_qry(arb* access, STRM* stream, const fscb* scope);

// Before a process opens its files: a query its scopes name that has no
// active query and no prepared files is prepared by running the query
// process with subtype 1 (its defaults into the query files).
void pb_open_all(ProcessControl& p, scb* scopes);

// pb_get_pos: for an access block that reads a query, the query's included
// count and the 4-character tag its query process left in its "PROCESS
// CODE" (sorting first when that is still to do); false for any other file.
struct QueryPosition {
  uint32_t included = 0;
  std::array<char, 4> tag{' ', ' ', ' ', ' '};
};
bool pb_get_pos(arb* access, QueryPosition& out);
// The tag of the query the process's primary file reads, for a
// record-driven run with break levels; false when it reads none.
bool pb_query_tag(ProcessControl& p, char tag[4]);

// Plugs the driver into the file manager.
void install_query_driver();
// The query files of the primary file's query scopes, opened (pb_open_all):
// the engine's service to the file opening, which reads the primary file
// under all of its scopes.
scb* open_query_files(ProcessControl& p, scb* scopes);

}  // namespace vorn
