// How the test instructions turn a comparison into a condition level, for
// the handlers of IF, AND and OR and for the tests that call them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "interpreter/register_block.h"

namespace vorn {

// 1 (true) or 2 (false): whether relation holds for outcome (below 0 less,
// 0 equal, above 0 greater). A code outside 0-7 never holds.
inline uint32_t relation_truth(uint8_t relation, int outcome) {
  const int bit = outcome < 0 ? 0 : outcome == 0 ? 1 : 2;
  return (relation_holds_for(relation) >> bit) & 1u ? 1u : 2u;
}

// Stores a test's value at width: the levels above are kept, the level
// becomes value, the deeper ones undefined. Width 0 stores nothing. IF
// stores through the condition setter, AND and OR in place: the same
// effect, so the flag only documents where the test came from.
inline void ii_put_cond(uint32_t value, uint32_t width, bool, ii_blk& blk) { ii_cond_set(blk, value, width); }

// The truth of a test's relation for its outcome, stored at its width.
inline void store_test(ii_blk& blk, uint32_t width, uint8_t relation, int outcome, uint8_t is_if) {
  ii_put_cond(relation_truth(relation, outcome), width, is_if != 0, blk);
}

// The level at width (3, undefined, for a width that names none).
inline uint32_t ii_level_at(const ii_blk& blk, uint32_t width) {
  return width >= 2 && width <= 10 ? (blk.cond >> (width - 2)) & 3u : 3u;
}

// What the level before an AND (sense 0) or OR (sense 1) makes of its
// test: an OR after a true level and an AND after a false one leave the
// level as it is; an AND after a level that is neither has nothing to
// join. A statement whose columns are all filled (width 0) has no level:
// its test runs and stores nothing.
enum class JoinStep { test, skip, no_level };
inline JoinStep join_step(const ii_blk& blk, uint32_t width, uint8_t sense) {
  if (width == 0) return JoinStep::test;
  const uint32_t level = ii_level_at(blk, width);
  if (sense == 1) return level == 1 ? JoinStep::skip : JoinStep::test;
  return level == 1 ? JoinStep::test : level == 2 ? JoinStep::skip : JoinStep::no_level;
}

// -1, 0 or 1: the bytes compared unsigned.
int compare_bytes(const uint8_t* a, const uint8_t* b, size_t n);

}  // namespace vorn
