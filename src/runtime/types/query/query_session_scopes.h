// What a query's session file says about the records the query may take,
// beyond its own selection: the query process was itself run over another
// query's result (its request named a saved sort), or it was passed field
// values by its invoker. Its readers must then build the result from the
// same records the user saw the query define: the query's primary file is
// attached with
//   a query scope     the source query's result: the level of the query,
//                     the source's application, the query's version (the
//                     one the query process read the source with), its
//                     name, the option byte, no group events and the mode
//                     byte, all from the session header;
//   a constant-field  the passed values (one after the other) and their
//   scope             6-byte targets {field number, offset, length}, the
//                     session file's second and third records;
// in that order, each only when the header asks for it.
//
// The profile named in the header is the one in force when the user
// defined the query: the query's event points run under it.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "files/keys/record_scopes.h"
#include "runtime/process/process_control.h"

namespace vorn {

struct QuerySession;

// The scope chain of one query's primary file. The scb descriptors point
// into this block's own vectors: build it in place and keep it until the
// attach has copied the chain.
class QuerySessionScopes {
 public:
  QuerySessionScopes() = default;
  QuerySessionScopes(const QuerySessionScopes&) = delete;
  QuerySessionScopes& operator=(const QuerySessionScopes&) = delete;

  // Builds the chain the session asks for at the query's level, for a
  // query of the version over records of record_length bytes. False
  // (reported) when the passed-field records do not describe their values
  // or name bytes outside the record (a reader must not then read the whole
  // file as if nothing was passed), or when the source query is the query
  // itself.
  bool build(const QuerySession& session, uint32_t level, std::string_view version, uint32_t record_length);
  // The chain's first scope; null when the session asks for none.
  scb* first() { return first_; }

 private:
  std::vector<uint8_t> source_fields_;
  std::vector<uint8_t> values_;
  std::vector<ScopeField> fields_;
  scb source_{}, passed_{};
  scb* first_ = nullptr;
};

// Puts the profile the session names into p (the query's event points);
// false, p's profile unchanged, when the header names none or there is no
// such profile record.
bool take_session_profile(ProcessControl& p, const QuerySession& session);

}  // namespace vorn
