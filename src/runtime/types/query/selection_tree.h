// A query's selection: the expression texts of its QPARM record parsed into
// a tree whose leaves are QSLCT selection lines.
//
// Grammar (blanks between tokens are skipped; keywords only in capitals):
//   expression = term { "OR" term }
//   term       = factor { "AND" factor }
//   factor     = "(" expression ")" | line number (one or more digits)
// Operators nest to the left. Errors, with the offset where parsing stopped:
//   200010  a factor that is neither "(" nor a number ("1 OR" at the end)
//   200000  a line number with no selection line of the expression's kind,
//           a missing ")" ("(1"), text left after the expression ("1 2")
// A blank text gives no tree.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

namespace vorn {

constexpr uint32_t kSelectionBadFactor = 200010;
constexpr uint32_t kSelectionBadExpression = 200000;

enum class SelectionOp : uint8_t { kOr = 1, kAnd = 2 };

struct SelectionNode {
  bool is_leaf = false;
  SelectionOp op = SelectionOp::kAnd;  // operator nodes
  uint32_t line = 0;                   // leaves: the selection line's number
  std::unique_ptr<SelectionNode> left, right;
};

struct SelectionParse {
  std::unique_ptr<SelectionNode> tree;  // null for a blank text or an error
  uint32_t error = 0;                   // 0, 200000 or 200010
  size_t error_offset = 0;              // where parsing stopped
};

// Parses one expression text. line_exists says whether a line number names a
// selection line of the expression's kind; without it (PB_VALID_EXPR) any
// number stands.
SelectionParse parse_selection(std::string_view text, const std::function<bool(uint32_t)>& line_exists = {});

// One QSLCT line as the tree's assembly sees it.
struct SelectionLine {
  uint8_t kind = 8;        // 8 the user's expression, 9 the fixed one
  uint32_t number = 0;
  bool empty = false;      // no operator: the line says nothing
  bool switched_off = false;
  bool has_right = false;  // the right operand is filled in
  bool named = false;      // set while parsing: an expression names the line
};

// The whole selection of a query: the fixed (kind 9) expression and the
// user's (kind 8), each joined with AND to the lines of its kind that no
// expression names (on, with a right operand, in line order), the two joined
// with AND; then empty and switched-off lines drop out and an operator left
// with one child gives way to it. Null tree: every record is selected.
SelectionParse build_selection(std::string_view fixed_text, std::string_view user_text,
                               std::vector<SelectionLine>& lines);

// Evaluates the tree directly (the reference the compiled jumps must match).
bool evaluate_selection(const SelectionNode& node, const std::function<bool(uint32_t)>& line_true);

}  // namespace vorn
