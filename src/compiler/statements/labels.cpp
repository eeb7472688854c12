// Label nodes, their references and definitions, and the end-of-group label
// pass (condition_branches.h).
#include <algorithm>
#include <cstring>

#include "compiler/context/compile_context.h"
#include "compiler/context/compile_errors.h"
#include "compiler/statements/condition_branches.h"
#include "compiler/statements/statement_compiler.h"
#include "core/bytes.h"
#include "core/statement_verbs.h"
#include "editors/statement_record.h"

namespace vorn {

namespace {

constexpr size_t kLabelNameLength = 30;
constexpr size_t kOperandArea = 88;  // where a statement's operands start

bool named(const LabelNode& node, std::string_view name30) {
  return std::string_view(node.name, kLabelNameLength) == name30.substr(0, kLabelNameLength);
}

LabelNode* find(std::list<LabelNode>& list, std::string_view name30) {
  auto it = std::find_if(list.begin(), list.end(), [&](const LabelNode& n) { return named(n, name30); });
  return it == list.end() ? nullptr : &*it;
}

LabelNode make_node(const sc& ctx, const char* application, std::string_view name30) {
  LabelNode node;
  if (application) std::memcpy(node.application, application, 3);
  std::memset(node.name, ' ', kLabelNameLength);
  std::memcpy(node.name, name30.data(), std::min(name30.size(), kLabelNameLength));
  node.statement = ctx.stmt;
  return node;
}

void report(sc& ctx, const LabelNode& node, uint32_t message) {
  pc_add_cmpl_err(*ctx.process, static_cast<uint16_t>(CmplErrKind::statement), node.statement, message);
}

// One statement the label pass generates, compiled by its compile function
// with the message word that tells it its generator reports its failure.
bool compile_generated(sc& ctx, uint32_t& line, uint16_t verb, std::string_view appl, std::string_view name) {
  uint8_t* s = ctx.stmt.data();
  std::memset(s + kStmtCondOffset, ' ', 5);
  put_u32(s, kStmtNumberOffset, ++line);
  put_u16(s, kStmtVerbOffset, verb);
  std::memset(s + kOperandArea, ' ', ctx.stmt.size() - kOperandArea);
  std::memcpy(s + kOperandArea, appl.data(), appl.size());
  std::memcpy(s + kOperandArea + appl.size(), name.data(), name.size());
  ctx.message = kMsgGenerated;
  return verb_compiler(verb)(ctx);
}

// END, LABEL name, mark 468, COPY of the library subroutine name, RETURN:
// behind the group's END, the code every GOSUB to the name in this group
// shares. False when a part of it failed.
bool generate_library_call(sc& ctx, LabelNode& node, uint32_t& line) {
  const std::array<uint8_t, kStmt.size> saved = ctx.stmt;
  const std::string name(node.name, kLabelNameLength);
  const char* appl_of = node.application[0] == ' ' ? ctx.process->application : node.application;
  const std::string appl(appl_of, 3);
  bool ok = compile_generated(ctx, line, kVerbEnd, "", "");
  ok = compile_generated(ctx, line, kVerbLabel, "", name) && ok;
  CodePosition here = kNoPosition;
  sc_flush_labels(ctx, here);
  ok = sc_emit(ctx, inst::mark_468{}) && ok;
  ok = compile_generated(ctx, line, kVerbCopy, appl, name) && ok;
  ok = compile_generated(ctx, line, kVerbReturn, "", "") && ok;
  ctx.stmt = saved;
  return ok;
}

}  // namespace

bool sc_flush_labels(sc& ctx, CodePosition& at) {
  if (at.none()) at = ctx.position();
  BranchState& b = ctx.branches;
  for (LabelNode& node : b.pending_definitions) node.position = at;
  b.labels.splice(b.labels.end(), b.pending_definitions);
  return true;
}

LabelNode* ib_label_ref(sc& ctx, const char* application, std::string_view name30, bool create) {
  BranchState& b = ctx.branches;
  if (LabelNode* node = find(b.labels, name30)) return node;
  if (!create) return nullptr;
  b.labels.push_back(make_node(ctx, application, name30));
  return &b.labels.back();
}

bool ib_label_def(sc& ctx, std::string_view name30) {
  BranchState& b = ctx.branches;
  // A name that waits for its position already is defined twice as well.
  if (find(b.pending_definitions, name30)) return false;
  auto it = std::find_if(b.labels.begin(), b.labels.end(), [&](const LabelNode& n) { return named(n, name30); });
  if (it != b.labels.end()) {
    if (it->defined()) return false;
    b.pending_definitions.splice(b.pending_definitions.end(), b.labels, it);
  } else {
    b.pending_definitions.push_back(make_node(ctx, nullptr, name30));
  }
  // The next statement tests its columns again: a jump may arrive here
  // from any state.
  std::memcpy(ctx.cond, "?????", 5);
  return true;
}

void ib_label_use(sc& ctx, const char* application, std::string_view name30, CodePosition field_at, bool gosub) {
  LabelNode* node = ib_label_ref(ctx, application, name30, true);
  node->references.push_back(field_at);
  node->kind = gosub ? 1 : 0;
}

bool sc_cmpl_ext_labels(sc& ctx) {
  BranchState& b = ctx.branches;
  // Inside a COPY the labels of the copied statements belong to the outer
  // compile, which resolves them with its own.
  if (b.copy_depth > 0) return true;
  bool result = true;
  uint32_t line = kGeneratedLineBase;
  while (!b.labels.empty()) {
    LabelNode& node = b.labels.front();
    if (!node.defined() && node.kind == 1) {
      if (!generate_library_call(ctx, node, line)) {
        report(ctx, node, kMsgLibrarySubroutine);
        result = false;
      }
      // The generated LABEL defined the node; its COPY may have named
      // labels of its own: start again from the head.
      if (node.defined()) continue;
      node.kind = 0;  // it could not be defined: reported, not generated again
      for (CodePosition field : node.references) sc_put_target(ctx, field, kUndefinedTarget);
      b.labels.pop_front();
      continue;
    }
    if (!node.defined()) {
      report(ctx, node, kMsgUndefinedLabel);
      result = false;
    }
    for (CodePosition field : node.references) sc_put_target(ctx, field, node.position);
    b.labels.pop_front();
  }
  return result;
}

}  // namespace vorn
