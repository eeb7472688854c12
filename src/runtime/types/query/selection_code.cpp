/*
 * Flattens a selection tree into test-and-jump steps in two passes. assign_targets gives each
 * leaf, left to right, the place to go on true and on false; compile_selection then reduces each
 * pair to one jump plus a fall-through. A leaf's number is its index in steps, so the walk must
 * push leaves in the order leaf_count numbers them.
 */
#include "runtime/types/query/selection_code.h"

namespace vorn {

namespace {

struct LeafTargets {
  const SelectionNode* leaf;
  int32_t if_true;
  int32_t if_false;
};

int32_t leaf_count(const SelectionNode* node) {
  return node->is_leaf ? 1 : leaf_count(node->left.get()) + leaf_count(node->right.get());
}

// Walks the tree left to right; first is the code number of the subtree's
// first leaf.
void assign_targets(const SelectionNode* node, int32_t first, int32_t if_true, int32_t if_false,
                    std::vector<LeafTargets>& out) {
  if (node->is_leaf) {
    out.push_back({node, if_true, if_false});
    return;
  }
  int32_t right_first = first + leaf_count(node->left.get());
  if (node->op == SelectionOp::kAnd)
    assign_targets(node->left.get(), first, right_first, if_false, out);
  else
    assign_targets(node->left.get(), first, if_true, right_first, out);
  assign_targets(node->right.get(), right_first, if_true, if_false, out);
}

}  // namespace

SelectionCode compile_selection(const SelectionNode* tree) {
  SelectionCode code;
  if (!tree) return code;
  std::vector<LeafTargets> leaves;
  assign_targets(tree, 0, kSelectionEndTrue, kSelectionEndFalse, leaves);
  for (int32_t n = 0; n < static_cast<int32_t>(leaves.size()); ++n) {
    const LeafTargets& leaf = leaves[n];
    bool last = n + 1 == static_cast<int32_t>(leaves.size());
    int32_t fall_through = last ? kSelectionEndFalse : n + 1;
    SelectionStep step;
    step.line = leaf.leaf->line;
    if (leaf.if_true == fall_through) {
      step.jump_when_true = false;
      step.target = leaf.if_false;
    } else {
      step.jump_when_true = true;
      step.target = leaf.if_true;
    }
    code.steps.push_back(step);
  }
  return code;
}

}  // namespace vorn
