// CALC: the expression parser and the code of its tree.
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "compiler/statements/arithmetic_statements.h"
#include "compiler/instructions/core_builders.h"
#include "compiler/context/data_references.h"
#include "compiler/instructions/fused_instructions.h"
#include "compiler/statements/operands.h"
#include "compiler/statements/statement_compiler.h"
#include "conversions/packed_conversions.h"
#include "conversions/packed_decimal.h"
#include "core/bytes.h"
#include "core/design_records.h"
#include "platform/environment.h"

namespace vorn {

namespace {

constexpr size_t kTextOffset = 4;  // of the operand area: the expression
constexpr size_t kTextLength = 59;
constexpr uint16_t kOccurrenceField = 1;  // count operand kind: two characters
constexpr uint8_t kPushPacked = 8, kPushBinary = 5, kPushNumber = 12;
constexpr uint8_t kNumberLength = 9, kNumberDigits = 15;
constexpr char kSystemAppl[] = "0LA";
constexpr uint8_t kTypeBinary = 5, kTypeScaled = 12;
constexpr uint16_t kBinaryWorkLength = 4, kScaledWorkLength = 9;

constexpr CalcFunction kFunctions[] = {
    {"ACOS", 1, 1},  {"ASIN", 2, 1}, {"ATAN", 3, 1},   {"ATAN2", 19, 2}, {"COS", 4, 1},  {"SIN", 5, 1},
    {"TAN", 6, 1},   {"COSH", 7, 1}, {"SINH", 8, 1},   {"TANH", 9, 1},   {"EXP", 10, 1}, {"LOG", 11, 1},
    {"LOG10", 12, 1}, {"MOD", 13, 2}, {"POW", 14, 2},   {"SQRT", 15, 1},  {"CEIL", 16, 1}, {"ABS", 17, 1},
    {"FLOOR", 18, 1},
};

// A node of the expression tree.
struct Node {
  enum Kind : uint8_t { kWorkField, kNumber, kOperator, kCall };
  Kind kind = kNumber;
  std::string text;       // work field name or number text
  char op = 0;            // "+", "-", "*", "/", or "n" for negation
  uint8_t function = 0;   // code of a call
  std::unique_ptr<Node> left, right;
};
using NodePtr = std::unique_ptr<Node>;

// A syntax error: the statement is refused with its message.
struct CalcError {
  uint32_t message;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : text_(text) {}

  NodePtr parse() {
    NodePtr tree = expression();
    skip_blanks();
    if (pos_ < text_.size()) throw CalcError{kMsgCalc};
    return tree;
  }

 private:
  void skip_blanks() {
    while (pos_ < text_.size() && text_[pos_] == ' ') ++pos_;
  }
  char peek() {
    skip_blanks();
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void expect(char c) {
    if (peek() != c) throw CalcError{kMsgCalc};
    ++pos_;
  }
  static NodePtr binary(char op, NodePtr left, NodePtr right) {
    auto n = std::make_unique<Node>();
    n->kind = Node::kOperator;
    n->op = op;
    n->left = std::move(left);
    n->right = std::move(right);
    return n;
  }

  NodePtr expression() {
    NodePtr left = term();
    for (char c = peek(); c == '+' || c == '-'; c = peek()) {
      ++pos_;
      left = binary(c, std::move(left), term());
    }
    return left;
  }

  NodePtr term() {
    NodePtr left = unary();
    for (char c = peek(); c == '*' || c == '/'; c = peek()) {
      ++pos_;
      left = binary(c, std::move(left), unary());
    }
    return left;
  }

  NodePtr unary() {
    const char c = peek();
    if (c == '-') {
      ++pos_;
      return binary('n', unary(), nullptr);
    }
    if (c == '(') {
      ++pos_;
      NodePtr inner = expression();
      expect(')');
      return inner;
    }
    return primary();
  }

  NodePtr primary() {
    const char c = peek();
    // The text ends where an operand is still expected.
    if (c == '\0') throw CalcError{kMsgCalc};
    if (c >= 'A' && c <= 'Z') {
      auto n = std::make_unique<Node>();
      n->kind = Node::kWorkField;
      n->text = std::string(1, c);
      ++pos_;
      if (pos_ < text_.size() && text_[pos_] == 'I') {
        n->text += 'I';
        ++pos_;
      }
      return n;
    }
    if (c == '@') return call();
    const size_t start = pos_;
    while (pos_ < text_.size() && ((text_[pos_] >= '0' && text_[pos_] <= '9') || text_[pos_] == '.')) ++pos_;
    if (pos_ == start) throw CalcError{kMsgBadConstant};
    auto n = std::make_unique<Node>();
    n->text = std::string(text_.substr(start, pos_ - start));
    return n;
  }

  NodePtr call() {
    ++pos_;  // "@"
    const size_t open = text_.find('(', pos_);
    if (open == std::string_view::npos) throw CalcError{kMsgCalc};
    const std::string_view name = text_.substr(pos_, open - pos_);
    const CalcFunction* f = nullptr;
    for (const CalcFunction& g : kFunctions)
      if (name == g.name) f = &g;
    if (!f) throw CalcError{kMsgCalc};
    pos_ = open + 1;
    auto n = std::make_unique<Node>();
    n->kind = Node::kCall;
    n->function = f->code;
    n->left = expression();
    if (f->arguments == 2) {
      expect(',');
      n->right = expression();
    }
    expect(')');
    return n;
  }

  std::string_view text_;
  size_t pos_ = 0;
};

bool fail(sc& ctx, uint32_t message) {
  ctx.message = message;
  return false;
}

int digits_of(const uint8_t* value) {
  __int128 v = pd_to_int128(value, kPdWorkLen);
  int n = 0;
  for (; v != 0; v /= 10) ++n;
  return n;
}

// A field operand of "0LA" naming a work field (30 bytes, no occurrence).
std::array<uint8_t, kFieldOperandSize> work_field_operand(std::string_view name) {
  std::array<uint8_t, kFieldOperandSize> o;
  o.fill(' ');
  put_u16(o.data(), 0, 0);
  put_u16(o.data(), 2, 2);
  std::memcpy(o.data() + 4, kSystemAppl, 3);
  std::memcpy(o.data() + 7, name.data(), name.size());
  return o;
}

// The push type of a work field by the form the dictionary gives it, not
// by its name: a letter with "I" is binary and a letter alone scaled as a
// rule, but a loop counter of one letter may be a binary field, and read
// as packed bytes it would be a wrong value. A field of any other form is
// not a CALC work field.
std::optional<uint8_t> push_type(const celem& e) {
  if (e.type() == kTypeBinary && e.length() == kBinaryWorkLength) return kPushBinary;
  if (e.type() == kTypeScaled && e.length() == kScaledWorkLength) return kPushPacked;
  return std::nullopt;
}

// Loads a work field into operand register 1 and pushes it. An operand
// that is binary is made packed at once (the "$" conversion), so that the
// arithmetic runs on packed values; the target stays as it is.
bool push_work_field(sc& ctx, std::string_view name, bool operand_of_tree) {
  const auto operand = work_field_operand(name);
  celem e;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, e, 1, kind, 0)) return false;
  const std::optional<uint8_t> type = push_type(e);
  if (!type) return fail(ctx, kMsgCalc);
  if (!sc_emit(ctx, inst::calc_push{.type = *type})) return false;
  return !(*type == kPushBinary && operand_of_tree) || sc_emit(ctx, inst::calc_to_packed{.top = 1});
}

// A number becomes a constant of 8 packed bytes (15 digits) and its own
// scale; fraction digits beyond the 15 are rounded away.
bool push_number(sc& ctx, std::string_view text) {
  uint8_t value[kPdWorkLen];
  pd_desc d{value, kPdWorkLen, 0, 0};
  if (!pd_from_text(text.data(), static_cast<uint16_t>(text.size()), '.', &d)) return fail(ctx, kMsgBadConstant);
  int scale = d.scale;
  while (digits_of(value) > kNumberDigits && scale > 0) {
    pd_shift(value, kPdWorkLen, -1);
    --scale;
  }
  uint8_t constant[kNumberLength];
  if (!pd_set(constant, kNumberLength - 1, value, kPdWorkLen)) return fail(ctx, kMsgBadConstant);
  constant[kNumberLength - 1] = static_cast<uint8_t>(scale);
  const uint32_t address = pc_put_cnst(*ctx.process, constant);
  return address != 0 && bld_cnst(&ctx, address, 1) && sc_emit(ctx, inst::calc_push{.type = kPushNumber});
}

uint8_t operator_code(char op) { return op == '+' ? 1 : op == '-' ? 2 : op == '*' ? 3 : 4; }

// The tree in postfix order.
bool bld_calc_code(sc& ctx, const Node& n) {
  switch (n.kind) {
    case Node::kWorkField: return push_work_field(ctx, n.text, true);
    case Node::kNumber: return push_number(ctx, n.text);
    case Node::kCall:
      return bld_calc_code(ctx, *n.left) && (!n.right || bld_calc_code(ctx, *n.right)) &&
             sc_emit(ctx, inst::calc_function{.function = n.function});
    case Node::kOperator:
      if (n.op == 'n') return bld_calc_code(ctx, *n.left) && sc_emit(ctx, inst::calc_negate{});
      return bld_calc_code(ctx, *n.left) && bld_calc_code(ctx, *n.right) &&
             sc_emit(ctx, inst::calc_op{.op = operator_code(n.op)});
  }
  return false;
}

// ---- binary CALC
//
// CALC computes in packed decimal, a binary work field made packed on the
// way in and the result converted back. For the trees below, 32-bit binary
// arithmetic gives the same outcome: every value is an integer of 32 bits,
// so the exact result of one "+", "-" or "*" is held by the 16-byte packed
// value without loss, and the packed route stores it into the binary target
// when it fits 32 bits and raises the overflow error, storing nothing, when
// it does not; the binary route raises the same error, storing nothing. A
// deeper tree is not the same in 32 bits: an inner result may pass them
// where the packed route goes on (AI + 1 - 1 with AI at the largest
// value), so it is computed in 64 bits, and only where no value of it can
// pass those (742, below). A quotient is kept with its fraction there and
// rounded differently in binary, so a tree with one stays packed.
//
// A leaf is a binary work field or an integer constant of 32 bits, the
// constant with a minus before it or not. The binary form of a tree is one
// leaf (leaf + 0), a negated work field (0 - field), or "+", "-" or "*" of
// two leaves; it is the one instruction 716 with the target and both
// operands in it, where the calculation stack would take nine.

// An operand of 716: a work field's data-list reference, or 0 and a value.
struct BinaryOperand {
  uint32_t ira = 0;
  uint32_t value = 0;
};

// The value of an integer constant leaf, when it is one.
std::optional<int64_t> integer_constant(const Node& n) {
  if (n.kind == Node::kOperator && n.op == 'n' && n.left->kind == Node::kNumber) {
    const std::optional<int64_t> v = integer_constant(*n.left);
    return v ? std::optional<int64_t>(-*v) : std::nullopt;
  }
  if (n.kind != Node::kNumber || n.text.empty()) return std::nullopt;
  int64_t v = 0;
  for (char c : n.text) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + (c - '0');
    if (v > int64_t{INT32_MAX} + 1) return std::nullopt;
  }
  return v;
}

// A work field (the target too) that is a 4-byte binary field.
std::optional<BinaryOperand> binary_work_field(sc& ctx, std::string_view name) {
  const auto operand = work_field_operand(name);
  celem e;
  uint8_t kind = 0;
  if (!sc_parse_opnd(ctx, operand, e, 0, kind, 0) || e.type() != kTypeBinary || e.length() != kBinaryWorkLength)
    return std::nullopt;
  return BinaryOperand{.ira = e.address()};
}

std::optional<BinaryOperand> binary_leaf(sc& ctx, const Node& n) {
  if (n.kind == Node::kWorkField) return binary_work_field(ctx, n.text);
  const std::optional<int64_t> v = integer_constant(n);
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return BinaryOperand{.value = static_cast<uint32_t>(static_cast<int32_t>(*v))};
}

// The tree as one 716 into the target, when it has the binary form.
std::optional<inst::calc_binary> binary_form(sc& ctx, const Node& tree, uint32_t target) {
  std::optional<BinaryOperand> left, right;
  uint8_t op = 1;
  if ((left = binary_leaf(ctx, tree))) {
    right = BinaryOperand{};
  } else if (tree.kind == Node::kOperator && tree.op == 'n') {
    if (tree.left->kind != Node::kWorkField) return std::nullopt;
    left = BinaryOperand{};
    right = binary_leaf(ctx, *tree.left);
    op = 2;
  } else if (tree.kind == Node::kOperator && tree.op != '/') {
    left = binary_leaf(ctx, *tree.left);
    right = binary_leaf(ctx, *tree.right);
    op = operator_code(tree.op);
  }
  if (!left || !right) return std::nullopt;
  return inst::calc_binary{.op = op,
                           .target = target,
                           .left = left->ira,
                           .right = right->ira,
                           .left_value = left->value,
                           .right_value = right->value};
}

// ---- deeper binary trees
//
// A tree of "+", "-", "*" and negation over up to four leaves is 742
// when 64-bit arithmetic holds every value of it: the packed route then
// computes the same exact values (far inside its 31 digits) and both
// store the result when it fits 32 bits and raise the overflow error,
// storing nothing, when it does not. Whether a value fits is decided from
// the leaves alone: a work field is at most 2^31 in size, a constant its
// own size; a sum or difference at most the sum of its operands' sizes, a
// product their product. A quotient keeps the tree packed, as above.

using Size = unsigned __int128;
constexpr Size kTreeBound = static_cast<Size>(INT64_MAX);
constexpr Size kFieldSize = Size{1} << 31;  // the size of INT32_MIN

struct TreeCode {
  uint32_t steps = 0;
  int step_count = 0;
  std::array<BinaryOperand, calc_tree::kMaxLeaves> leaves{};
  unsigned leaf_count = 0;

  bool add_step(uint8_t op, unsigned into, unsigned other) {
    if (step_count == calc_tree::kMaxSteps) return false;
    steps |= uint32_t{calc_tree::step(op, into, other)} << (calc_tree::kStepBits * step_count++);
    return true;
  }
};

// A subtree placed: the largest size its value can have, and the register
// that holds it (its leftmost leaf's).
struct Subtree {
  Size size;
  unsigned reg;
};

uint8_t tree_operator(char op) {
  return op == '+' ? calc_tree::kAdd : op == '-' ? calc_tree::kSubtract : calc_tree::kMultiply;
}

// The leaves and steps of a subtree; none when it has no 64-bit form.
std::optional<Subtree> tree_code(sc& ctx, const Node& n, TreeCode& code) {
  if (const std::optional<BinaryOperand> leaf = binary_leaf(ctx, n)) {
    if (code.leaf_count == calc_tree::kMaxLeaves) return std::nullopt;
    const int64_t value = static_cast<int32_t>(leaf->value);
    code.leaves[code.leaf_count] = *leaf;
    return Subtree{leaf->ira ? kFieldSize : static_cast<Size>(value < 0 ? -value : value), code.leaf_count++};
  }
  if (n.kind != Node::kOperator || n.op == '/') return std::nullopt;
  const std::optional<Subtree> left = tree_code(ctx, *n.left, code);
  if (!left) return std::nullopt;
  if (n.op == 'n') return code.add_step(calc_tree::kNegate, left->reg, left->reg) ? left : std::nullopt;
  const std::optional<Subtree> right = tree_code(ctx, *n.right, code);
  if (!right || !code.add_step(tree_operator(n.op), left->reg, right->reg)) return std::nullopt;
  const Size size = n.op == '*' ? left->size * right->size : left->size + right->size;  // both below 2^64: no wrap
  if (size > kTreeBound) return std::nullopt;
  return Subtree{size, left->reg};
}

// The tree as one 742 into the target, when it has a 64-bit form.
std::optional<inst::calc_binary_tree> binary_tree_form(sc& ctx, const Node& tree, uint32_t target) {
  TreeCode code;
  if (!tree_code(ctx, tree, code)) return std::nullopt;
  const auto& l = code.leaves;
  return inst::calc_binary_tree{.steps = code.steps,
                                .target = target,
                                .leaf_1 = l[0].ira,
                                .leaf_2 = l[1].ira,
                                .leaf_3 = l[2].ira,
                                .leaf_4 = l[3].ira,
                                .value_1 = l[0].value,
                                .value_2 = l[1].value,
                                .value_3 = l[2].value,
                                .value_4 = l[3].value};
}

// The target: a count operand of kind 1 naming a work field.
bool target_name(const uint8_t* operand, std::string& name) {
  const char first = static_cast<char>(operand[0]), second = static_cast<char>(operand[1]);
  if (get_u16(operand, 2) != kOccurrenceField || first < 'A' || first > 'Z' || (second != 'I' && second != ' '))
    return false;
  name = second == 'I' ? std::string{first, second} : std::string(1, first);
  return true;
}

}  // namespace

uint8_t sc_binary_calc = env_value(EnvVar::packed_calc) ? 0 : 1;

std::span<const CalcFunction> calc_functions() { return kFunctions; }

bool cmpl_calc(sc& ctx) {
  ctx.message = kMsgCalc;
  const uint8_t* operands = ctx.stmt.data() + kStmtOperand1;
  std::string target;
  if (!target_name(operands, target)) {
    sc_error(ctx, kMsgCalc);
    return false;
  }
  NodePtr tree;
  try {
    const std::string_view text(reinterpret_cast<const char*>(operands + kTextOffset), kTextLength);
    tree = Parser(text).parse();
  } catch (const CalcError& e) {
    sc_error(ctx, e.message);
    return false;
  }
  std::optional<inst::calc_binary> in_binary;
  std::optional<inst::calc_binary_tree> tree_in_binary;
  if (sc_binary_calc)
    if (const std::optional<BinaryOperand> t = binary_work_field(ctx, target)) {
      in_binary = binary_form(ctx, *tree, t->ira);
      if (!in_binary) tree_in_binary = binary_tree_form(ctx, *tree, t->ira);
    }
  const std::optional<inst::calc_bin_add> adding = in_binary ? add_to_itself(*in_binary) : std::nullopt;
  const bool built = adding           ? sc_emit(ctx, *adding)
                     : in_binary      ? sc_emit(ctx, *in_binary)
                     : tree_in_binary ? sc_emit(ctx, *tree_in_binary)
                                      : sc_emit(ctx, inst::calc_reset{}) && push_work_field(ctx, target, false) &&
                                            bld_calc_code(ctx, *tree) && sc_emit(ctx, inst::calc_store{});
  if (!built) sc_error(ctx, ctx.message ? ctx.message : kMsgCalc);
  return built;
}

}  // namespace vorn
