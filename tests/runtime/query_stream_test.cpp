// The query driver's read-next over hand-made pointer files: group events
// and levels, readers without levels, empty results, records deleted since
// the sort, and the release of queries with their recovery level.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "files/status/file_status.h"
#include "runtime/types/query/active_queries.h"
#include "runtime/types/query/query_events.h"
#include "runtime/types/query/query_stream.h"

namespace vorn {
namespace {

// A pointer file written by hand: (level before, level after) per record;
// the position is the record number. Records named in `deleted` cannot be
// read any more.
struct HandMadeQuery {
  uint8_t levels = 0;
  std::vector<std::pair<uint16_t, uint16_t>> records;
  std::set<uint32_t> deleted;
  uint32_t failure = 0;  // a fetch status that is not the end of the result, from the last record on

  std::string read_all(bool levels_wanted) const {
    PointerFile pointers(4);
    for (uint32_t n = 0; n < records.size(); ++n)
      pointers.append(records[n].first, records[n].second, reinterpret_cast<const uint8_t*>(&n));
    pointers.finish();
    QueryStreamSource source;
    source.levels = levels;
    source.fetch = [&](uint64_t index, PointerRecord* record) -> uint32_t {
      if (failure && index + 1 >= records.size()) return failure;
      return pointers.read(index, record) ? 0 : kFmNotFound;
    };
    source.position = [&](const PointerRecord& record, arb& caller) {
      uint32_t n;
      std::memcpy(&n, record.position.data(), 4);
      caller.record_address = n;
      return !deleted.count(n);
    };
    QueryStreamState stream;
    stream.levels_wanted = levels_wanted;
    arb caller;
    std::string events;
    for (int guard = 0; guard < 1000; ++guard) {
      bool ok = pb_rdnxt_step(stream, source, caller);
      QueryEvent event = query_event(caller, ok);
      if (!events.empty()) events += ", ";
      switch (event.kind) {
        case QueryEventKind::kGroupStart: events += "start " + std::to_string(event.level); break;
        case QueryEventKind::kGroupEnd: events += "end " + std::to_string(event.level); break;
        case QueryEventKind::kRecord: events += "record " + std::to_string(caller.record_address); break;
        case QueryEventKind::kEndOfResult: return events + "end of result";
        case QueryEventKind::kFailure: return events + "failure " + std::to_string(event.status);
      }
    }
    return events + "...";
  }
};

// Two break levels; the second key field changes between records 1 and 2,
// the first between records 2 and 3 (3 = no break).
const HandMadeQuery kTwoLevels{2, {{0, 2}, {2, 1}, {1, 0}}, {}};

TEST(QueryStream, GroupEventsFollowTheBreakLevels) {
  EXPECT_EQ(kTwoLevels.read_all(true),
            "start 0, start 1, start 2, record 0, end 2, start 2, record 1, end 2, end 1, "
            "start 1, start 2, record 2, end 2, end 1, end 0, end of result");
}

TEST(QueryStream, AReaderWithoutLevelsGetsOnlyRecords) {
  EXPECT_EQ(kTwoLevels.read_all(false), "record 0, record 1, record 2, end of result");
}

TEST(QueryStream, EqualKeysBreakNowhere) {
  HandMadeQuery same{1, {{0, 2}, {2, 2}, {2, 0}}, {}};
  EXPECT_EQ(same.read_all(true), "start 0, start 1, record 0, record 1, record 2, end 1, end 0, end of result");
}

TEST(QueryStream, AnEmptyResultEndsAtOnce) {
  EXPECT_EQ((HandMadeQuery{2, {}, {}}).read_all(true), "end of result");
  EXPECT_EQ((HandMadeQuery{2, {}, {}}).read_all(false), "end of result");
}

// A record deleted between the sort and the read is skipped without an
// error; the groups around it still open and close in pairs.
TEST(QueryStream, ADeletedRecordIsSkippedAndGroupsStayPaired) {
  struct Case {
    std::set<uint32_t> deleted;
    const char* events;
  } cases[] = {
      {{0}, "start 0, start 1, start 2, record 1, end 2, end 1, start 1, start 2, record 2, end 2, end 1, end 0, end of result"},
      {{1}, "start 0, start 1, start 2, record 0, end 2, end 1, start 1, start 2, record 2, end 2, end 1, end 0, end of result"},
      {{2}, "start 0, start 1, start 2, record 0, end 2, start 2, record 1, end 2, end 1, end 0, end of result"},
      {{0, 1, 2}, "end of result"},
  };
  for (const auto& c : cases) {
    HandMadeQuery query = kTwoLevels;
    query.deleted = c.deleted;
    EXPECT_EQ(query.read_all(true), c.events) << "deleted first " << *c.deleted.begin();
  }
}

TEST(QueryStream, AFailedFetchEndsWithItsStatus) {
  HandMadeQuery query = kTwoLevels;
  query.failure = 200100;
  EXPECT_EQ(query.read_all(false), "record 0, record 1, failure 200100");
}

// Leaving a level ends the queries of that level and the deeper ones, not
// those of outer levels.
TEST(QueryStream, LeavingALevelReleasesItsQueriesAndDeeperOnes) {
  std::vector<std::string> ended;
  for (uint32_t level : {1u, 2u, 3u}) {
    auto query = std::make_unique<ActiveQuery>();
    query->level = level;
    query->application = "DEM";
    query->process = "BY REGION";
    query->on_end = [&ended, level] { ended.push_back(std::to_string(level)); };
    add_active_query(std::move(query));
  }
  pb_release(2);
  EXPECT_EQ(ended, (std::vector<std::string>{"3", "2"}));
  EXPECT_NE(find_active_query(1, "DEM", "BY REGION"), nullptr);
  EXPECT_EQ(find_active_query(2, "DEM", "BY REGION"), nullptr);
  pb_release(0);
  EXPECT_EQ(active_query_count(), 0u);
}

}  // namespace
}  // namespace vorn
