// The session's active queries, each owned by the recovery level that
// opened it.
//
// An active query lives from the first open of a stream with its scope until
// its level is left or a newer query of the same key replaces it. Leaving a
// level (pb_release) ends the queries of that level and of every level
// inside it, never those of outer levels, and removes their work files.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace vorn {

struct ActiveQuery {
  uint32_t level = 0;
  std::string application;  // 3 characters: the query process's application
  std::string process;      // 30 characters: the query process's name
  uint32_t query_id = 0;    // work-file names derive from it
  // Ends what the query holds (its streams' access blocks, its pointer and
  // merge files); run once, when the query ends.
  std::function<void()> on_end;
};

// The active query of the key, or null.
ActiveQuery* find_active_query(uint32_t level, const std::string& application, const std::string& process);

// Registers the query; the registry owns it from here on.
ActiveQuery* add_active_query(std::unique_ptr<ActiveQuery> query);

// Ends one query (its on_end runs) and forgets it.
void end_active_query(ActiveQuery* query);

// Takes the query out of the registry without ending it: a constrained
// query reads its result, hides it from every later look-up and ends it
// with its own end.
std::unique_ptr<ActiveQuery> hide_active_query(ActiveQuery* query);

// The next query id: ids start at 1 and grow by 20 per query, which leaves
// room for the merge files' names (id + 1 ... id + 6) between two queries.
uint32_t next_query_id();

// How many queries are active (for tests and the status display).
size_t active_query_count();

}  // namespace vorn
