#include "runtime/types/query/active_queries.h"

#include <algorithm>

#include "runtime/types/query/query_events.h"

namespace vorn {

namespace {

std::vector<std::unique_ptr<ActiveQuery>>& registry() {
  static std::vector<std::unique_ptr<ActiveQuery>> queries;
  return queries;
}

uint32_t last_query_id = 0;

// Takes the query out of the registry before its end runs, so that an end
// that releases further levels cannot meet it again.
void finish(std::unique_ptr<ActiveQuery> query) {
  if (query->on_end) query->on_end();
}

}  // namespace

ActiveQuery* find_active_query(uint32_t level, const std::string& application, const std::string& process) {
  for (auto& query : registry())
    if (query->level == level && query->application == application && query->process == process) return query.get();
  return nullptr;
}

ActiveQuery* add_active_query(std::unique_ptr<ActiveQuery> query) {
  registry().push_back(std::move(query));
  return registry().back().get();
}

std::unique_ptr<ActiveQuery> hide_active_query(ActiveQuery* query) {
  auto& queries = registry();
  auto found = std::find_if(queries.begin(), queries.end(), [&](const auto& q) { return q.get() == query; });
  if (found == queries.end()) return nullptr;
  std::unique_ptr<ActiveQuery> owned = std::move(*found);
  queries.erase(found);
  return owned;
}

void end_active_query(ActiveQuery* query) {
  if (std::unique_ptr<ActiveQuery> owned = hide_active_query(query)) finish(std::move(owned));
}

uint32_t next_query_id() {
  last_query_id = last_query_id == 0 ? 1 : last_query_id + 20;
  return last_query_id;
}

size_t active_query_count() { return registry().size(); }

void pb_release(uint32_t level) {
  auto& queries = registry();
  // Newest first: a query built on another one's result ends before it.
  while (true) {
    auto found = std::find_if(queries.rbegin(), queries.rend(), [&](const auto& q) { return q->level >= level; });
    if (found == queries.rend()) return;
    std::unique_ptr<ActiveQuery> owned = std::move(*found);
    queries.erase(std::next(found).base());
    finish(std::move(owned));
  }
}

}  // namespace vorn
