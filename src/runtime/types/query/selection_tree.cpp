/*
 * Builds a query's selection tree and can evaluate it directly. Parser reads an expression by
 * recursive descent, and parse_kind adds the lines of that kind which the text left out.
 * build_selection does this for the fixed and then the user expression, prunes each and joins
 * them. The steps share the caller's lines: parsing marks lines as named, and the collecting of
 * unnamed lines relies on those marks.
 */
#include "runtime/types/query/selection_tree.h"

#include <algorithm>

namespace vorn {

namespace {

class Parser {
 public:
  Parser(std::string_view text, const std::function<bool(uint32_t)>& line_exists)
      : text_(text), line_exists_(line_exists) {}

  SelectionParse run() {
    SelectionParse result;
    skip_blanks();
    if (at_ == text_.size()) return result;
    auto tree = expression();
    if (!error_) {
      skip_blanks();
      if (at_ != text_.size()) error_ = kSelectionBadExpression;
    }
    if (error_) {
      result.error = error_;
      result.error_offset = at_;
      return result;
    }
    result.tree = std::move(tree);
    return result;
  }

 private:
  void skip_blanks() {
    while (at_ < text_.size() && text_[at_] == ' ') ++at_;
  }

  // Consumes the word only on a match, though leading blanks are skipped either way. No blank is
  // required around a word, so "1AND2" parses like "1 AND 2".
  bool keyword(std::string_view word) {
    skip_blanks();
    if (text_.substr(at_, word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  static std::unique_ptr<SelectionNode> join(SelectionOp op, std::unique_ptr<SelectionNode> left,
                                             std::unique_ptr<SelectionNode> right) {
    auto node = std::make_unique<SelectionNode>();
    node->op = op;
    node->left = std::move(left);
    node->right = std::move(right);
    return node;
  }

  std::unique_ptr<SelectionNode> expression() {
    auto node = term();
    while (!error_ && keyword("OR")) node = join(SelectionOp::kOr, std::move(node), term());
    return node;
  }

  // Sits below expression, so AND binds tighter than OR: "1 OR 2 AND 3" becomes 1 OR (2 AND 3).
  std::unique_ptr<SelectionNode> term() {
    auto node = factor();
    while (!error_ && keyword("AND")) node = join(SelectionOp::kAnd, std::move(node), factor());
    return node;
  }

  std::unique_ptr<SelectionNode> factor() {
    if (error_) return nullptr;
    skip_blanks();
    if (keyword("(")) {
      auto node = expression();
      // An error from inside the parentheses is kept, not replaced by the one for the missing
      // bracket.
      if (!error_ && !keyword(")")) error_ = kSelectionBadExpression;
      return node;
    }
    size_t start = at_;
    uint64_t number = 0;
    while (at_ < text_.size() && text_[at_] >= '0' && text_[at_] <= '9' && number <= UINT32_MAX)
      number = number * 10 + static_cast<uint64_t>(text_[at_++] - '0');
    if (at_ == start) {
      error_ = kSelectionBadFactor;
      return nullptr;
    }
    if (number > UINT32_MAX || (line_exists_ && !line_exists_(static_cast<uint32_t>(number)))) {
      error_ = kSelectionBadExpression;
      return nullptr;
    }
    auto leaf = std::make_unique<SelectionNode>();
    leaf->is_leaf = true;
    leaf->line = static_cast<uint32_t>(number);
    return leaf;
  }

  std::string_view text_;
  // Held by reference, so a Parser must not outlive the function it was given; parse_selection
  // uses it up within one statement.
  const std::function<bool(uint32_t)>& line_exists_;
  size_t at_ = 0;
  uint32_t error_ = 0;
};

// A null side means no condition, so the other side is returned unchanged and no operator node
// ever gets a null child here.
std::unique_ptr<SelectionNode> and_of(std::unique_ptr<SelectionNode> left, std::unique_ptr<SelectionNode> right) {
  if (!left) return right;
  if (!right) return left;
  auto node = std::make_unique<SelectionNode>();
  node->op = SelectionOp::kAnd;
  node->left = std::move(left);
  node->right = std::move(right);
  return node;
}

std::unique_ptr<SelectionNode> leaf_of(uint32_t line) {
  auto leaf = std::make_unique<SelectionNode>();
  leaf->is_leaf = true;
  leaf->line = line;
  return leaf;
}

SelectionLine* find_line(std::vector<SelectionLine>& lines, uint8_t kind, uint32_t number) {
  for (auto& line : lines)
    if (line.kind == kind && line.number == number) return &line;
  return nullptr;
}

// Sets the mark and never clears it, so lines must arrive with named false for a fresh build.
void mark_named(const SelectionNode* node, std::vector<SelectionLine>& lines, uint8_t kind) {
  if (!node) return;
  if (node->is_leaf) {
    if (SelectionLine* line = find_line(lines, kind, node->line)) line->named = true;
    return;
  }
  mark_named(node->left.get(), lines, kind);
  mark_named(node->right.get(), lines, kind);
}

// Parses one kind's text and joins it with the lines of that kind no
// expression named.
SelectionParse parse_kind(std::string_view text, uint8_t kind, std::vector<SelectionLine>& lines) {
  // Empty and switched-off lines still count as existing, so an expression may name them; prune
  // takes them out later.
  SelectionParse parsed = parse_selection(text, [&](uint32_t n) { return find_line(lines, kind, n) != nullptr; });
  if (parsed.error) return parsed;
  mark_named(parsed.tree.get(), lines, kind);
  std::vector<const SelectionLine*> unnamed;
  for (const auto& line : lines)
    if (line.kind == kind && !line.switched_off && !line.named && line.has_right) unnamed.push_back(&line);
  std::sort(unnamed.begin(), unnamed.end(), [](auto* a, auto* b) { return a->number < b->number; });
  std::unique_ptr<SelectionNode> joined;
  for (const auto* line : unnamed) joined = and_of(std::move(joined), leaf_of(line->number));
  parsed.tree = and_of(std::move(joined), std::move(parsed.tree));
  return parsed;
}

std::unique_ptr<SelectionNode> prune(std::unique_ptr<SelectionNode> node, const std::vector<SelectionLine>& lines,
                                     uint8_t kind) {
  if (!node) return nullptr;
  if (node->is_leaf) {
    for (const auto& line : lines)
      if (line.kind == kind && line.number == node->line) return line.empty || line.switched_off ? nullptr : std::move(node);
    return node;
  }
  node->left = prune(std::move(node->left), lines, kind);
  node->right = prune(std::move(node->right), lines, kind);
  if (!node->left) return std::move(node->right);
  if (!node->right) return std::move(node->left);
  return node;
}

}  // namespace

SelectionParse parse_selection(std::string_view text, const std::function<bool(uint32_t)>& line_exists) {
  return Parser(text, line_exists).run();
}

SelectionParse build_selection(std::string_view fixed_text, std::string_view user_text,
                               std::vector<SelectionLine>& lines) {
  SelectionParse fixed = parse_kind(fixed_text, 9, lines);
  if (fixed.error) return fixed;
  SelectionParse user = parse_kind(user_text, 8, lines);
  if (user.error) return user;
  // Each kind prunes against its own lines before the two are joined: line
  // numbers repeat between the kinds.
  SelectionParse result;
  result.tree = and_of(prune(std::move(fixed.tree), lines, 9), prune(std::move(user.tree), lines, 8));
  return result;
}

// The right side is tested only when the left leaves the outcome open. Operator nodes need both
// children, and a null tree has to be handled by the caller.
bool evaluate_selection(const SelectionNode& node, const std::function<bool(uint32_t)>& line_true) {
  if (node.is_leaf) return line_true(node.line);
  bool left = evaluate_selection(*node.left, line_true);
  if (node.op == SelectionOp::kAnd) return left && evaluate_selection(*node.right, line_true);
  return left || evaluate_selection(*node.right, line_true);
}

}  // namespace vorn
