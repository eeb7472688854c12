// The selection of a query: its expression grammar and errors, the tree
// with the lines no expression names, pruning, and the compiled jumps
// against direct evaluation of every tree of up to five leaves.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime/types/query/selection_code.h"
#include "runtime/types/query/selection_tree.h"

namespace vorn {
namespace {

std::string shape(const SelectionNode* node) {
  if (!node) return "-";
  if (node->is_leaf) return std::to_string(node->line);
  return "(" + shape(node->left.get()) + (node->op == SelectionOp::kAnd ? " AND " : " OR ") +
         shape(node->right.get()) + ")";
}

TEST(QuerySelection, TheGrammarNestsLeftAndBindsAndTighter) {
  struct Case {
    const char* text;
    const char* tree;
  } cases[] = {
      {"1", "1"},
      {"  12  ", "12"},
      {"1 OR 2 AND 3", "(1 OR (2 AND 3))"},
      {"1 AND 2 AND 3", "((1 AND 2) AND 3)"},
      {"(1 OR 2) AND 3", "((1 OR 2) AND 3)"},
      {"((4))", "4"},
      {"", "-"},
      {"     ", "-"},
  };
  for (const auto& c : cases) {
    SelectionParse parsed = parse_selection(c.text);
    EXPECT_EQ(parsed.error, 0u) << c.text;
    EXPECT_EQ(shape(parsed.tree.get()), c.tree) << c.text;
  }
}

TEST(QuerySelection, BadTextGivesItsErrorAndWhereParsingStopped) {
  struct Case {
    const char* text;
    uint32_t error;
    size_t offset;
  } cases[] = {
      {"1 OR", 200010, 4}, {"(1", 200000, 2},  {"1 2", 200000, 2}, {"AND 1", 200010, 0},
      {"1 or 2", 200000, 2}, {"()", 200010, 1}, {"1 AND (2 OR X)", 200010, 12}, {"7", 200000, 1},
  };
  auto lines_1_to_6 = [](uint32_t n) { return n >= 1 && n <= 6; };
  for (const auto& c : cases) {
    SelectionParse parsed = parse_selection(c.text, lines_1_to_6);
    EXPECT_EQ(parsed.error, c.error) << c.text;
    EXPECT_EQ(parsed.error_offset, c.offset) << c.text;
    EXPECT_FALSE(parsed.tree) << c.text;
  }
  // Without selection lines (the check before the text is stored) any number stands.
  EXPECT_EQ(parse_selection("7").error, 0u);
}

TEST(QuerySelection, UnnamedLinesJoinWithAndAndSwitchedOffLinesDropOut) {
  struct Case {
    const char* fixed;
    const char* user;
    std::vector<SelectionLine> lines;
    const char* tree;
  } cases[] = {
      // A blank expression with two lines of its kind selects by both.
      {"", "", {{.kind = 8, .number = 1, .has_right = true}, {.kind = 8, .number = 2, .has_right = true}}, "(1 AND 2)"},
      // A switched-off line drops out; its AND gives way to the other child.
      {"", "1 AND 2", {{.kind = 8, .number = 1, .has_right = true}, {.kind = 8, .number = 2, .switched_off = true}}, "1"},
      // An empty line drops out too, and a line without a right operand is
      // not added unnamed.
      {"", "1 OR 2", {{.kind = 8, .number = 1, .empty = true}, {.kind = 8, .number = 2, .has_right = true}, {.kind = 8, .number = 3}}, "2"},
      // The fixed expression and the user's join with AND; an unnamed line of
      // the user's kind joins the user's expression.
      {"5", "1", {{.kind = 9, .number = 5, .has_right = true}, {.kind = 8, .number = 1, .has_right = true}, {.kind = 8, .number = 3, .has_right = true}}, "(5 AND (3 AND 1))"},
  };
  for (const auto& c : cases) {
    std::vector<SelectionLine> lines = c.lines;
    SelectionParse built = build_selection(c.fixed, c.user, lines);
    EXPECT_EQ(built.error, 0u) << c.user;
    EXPECT_EQ(shape(built.tree.get()), c.tree) << c.fixed << " / " << c.user;
  }
}

TEST(QuerySelection, AnAndStopsAfterOneFalseTestAndAnOrAfterOneTrue) {
  SelectionCode code = compile_selection(parse_selection("1 AND (2 OR 3)").tree.get());
  int tests = 0;
  EXPECT_FALSE(run_selection(code, [](uint32_t line) { return line != 1; }, &tests));
  EXPECT_EQ(tests, 1);
  tests = 0;
  EXPECT_TRUE(run_selection(code, [](uint32_t line) { return line == 1 || line == 2; }, &tests));
  EXPECT_EQ(tests, 2);
  EXPECT_TRUE(run_selection(compile_selection(nullptr), [](uint32_t) { return false; })) << "no selection";
}

// The nested expression that jumps chosen by the grandparent's operator got
// wrong: lines 1 and 3 true, 2 and 4 false.
TEST(QuerySelection, ANestedExpressionCompilesRight) {
  SelectionCode code = compile_selection(parse_selection("(1 AND (2 OR 3)) OR 4").tree.get());
  EXPECT_TRUE(run_selection(code, [](uint32_t line) { return line == 1 || line == 3; }));
}

// Every tree shape of one to five leaves, with every choice of operators,
// under every truth assignment: the compiled jumps agree with the tree.
std::vector<std::unique_ptr<SelectionNode>> all_trees(uint32_t first, uint32_t leaves) {
  std::vector<std::unique_ptr<SelectionNode>> trees;
  if (leaves == 1) {
    auto leaf = std::make_unique<SelectionNode>();
    leaf->is_leaf = true;
    leaf->line = first;
    trees.push_back(std::move(leaf));
    return trees;
  }
  for (uint32_t left = 1; left < leaves; ++left) {
    auto lefts = all_trees(first, left);
    auto rights = all_trees(first + left, leaves - left);
    for (const auto& l : lefts)
      for (const auto& r : rights)
        for (SelectionOp op : {SelectionOp::kAnd, SelectionOp::kOr}) {
          auto node = std::make_unique<SelectionNode>();
          node->op = op;
          std::function<std::unique_ptr<SelectionNode>(const SelectionNode&)> copy = [&](const SelectionNode& n) {
            auto c = std::make_unique<SelectionNode>();
            c->is_leaf = n.is_leaf;
            c->op = n.op;
            c->line = n.line;
            if (n.left) c->left = copy(*n.left);
            if (n.right) c->right = copy(*n.right);
            return c;
          };
          node->left = copy(*l);
          node->right = copy(*r);
          trees.push_back(std::move(node));
        }
  }
  return trees;
}

TEST(QuerySelection, CompiledJumpsAgreeWithTheTreeForEveryTreeOfUpToFiveLeaves) {
  size_t checked = 0;
  for (uint32_t leaves = 1; leaves <= 5; ++leaves) {
    for (const auto& tree : all_trees(1, leaves)) {
      SelectionCode code = compile_selection(tree.get());
      for (uint32_t truth = 0; truth < (1u << leaves); ++truth) {
        auto line_true = [truth](uint32_t line) { return ((truth >> (line - 1)) & 1) != 0; };
        ASSERT_EQ(run_selection(code, line_true), evaluate_selection(*tree, line_true))
            << shape(tree.get()) << " truth " << truth;
        ++checked;
      }
    }
  }
  EXPECT_EQ(checked, 7882u);  // trees Catalan(n-1) x 2^(n-1), each under 2^n assignments
}

}  // namespace
}  // namespace vorn
