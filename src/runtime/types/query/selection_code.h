// The jumps of a compiled selection: the leaves of the selection tree in code
// order (left to right), each a test of its line followed by one jump.
//
// Targets: the root's true outcome ends the code with result 1 (selected),
// its false outcome with result 2. Under an AND the left child's true target
// is the first leaf of the right child and its false target the AND's; under
// an OR the left child's false target is the first leaf of the right child
// and its true target the OR's; a right child inherits both.
//
// Each leaf falls through to the next leaf in code order. It jumps when false
// to its false target when its true target is that fall-through, else it
// jumps when true to its true target (then its false target is the
// fall-through, or, after the last leaf, the end with result 2). Choosing by
// the leaf's own targets, not by its parent's or grandparent's operator,
// keeps nested expressions right: (1 AND (2 OR 3)) OR 4 with lines 1 and 3
// true selects the record.
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/types/query/selection_tree.h"

namespace vorn {

// A target: a leaf's number in code order, or one of the ends.
constexpr int32_t kSelectionEndTrue = -1;   // end with result 1
constexpr int32_t kSelectionEndFalse = -2;  // end with result 2

struct SelectionStep {
  uint32_t line = 0;
  bool jump_when_true = false;  // else jump when false
  int32_t target = kSelectionEndFalse;
};

// No steps: no selection (every record is selected).
struct SelectionCode {
  std::vector<SelectionStep> steps;
};

SelectionCode compile_selection(const SelectionNode* tree);

// Runs the code for one record: true when it ends with result 1. tests, when
// given, counts the lines tested. It runs for every record a query reads, so
// the line test is called directly, not through a std::function.
template <typename LineTrue>
bool run_selection(const SelectionCode& code, LineTrue&& line_true, int* tests = nullptr) {
  if (code.steps.empty()) return true;
  const auto end = static_cast<int32_t>(code.steps.size());
  int32_t at = 0;
  while (at >= 0 && at < end) {
    const SelectionStep& step = code.steps[at];
    bool result = line_true(step.line);
    if (tests) ++*tests;
    if (result == step.jump_when_true) {
      at = step.target;
    } else {
      ++at;
      if (at == end) at = kSelectionEndFalse;
    }
  }
  return at == kSelectionEndTrue;
}

}  // namespace vorn
