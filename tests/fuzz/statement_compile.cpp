// STMT design records compiled by the statement compiler. Input: records of
// 152 bytes (the last may come short), written into a memory STMT work file
// in key order and compiled. Whatever the records hold (event points, verb
// codes, condition columns, operands), the compiler answers with code that
// decodes, one trap record at most per statement, and compile errors
// instead of reads outside its tables.
#include <cstring>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiled/em_files.h"
#include "compiler/context/compile_errors.h"
#include "compiler/statements/statement_compiler.h"
#include "core/control_block.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "fuzz_support.h"
#include "interpreter/error_display.h"

using namespace vorn;

namespace {

arb* create(bool (*describe)(fdb&, KeyArray, SegArray)) {
  fdb fd;
  std::array<kdb, kMaxWorkKeys> keys{};
  std::array<key_seg, kMaxWorkSegs> segs{};
  if (!describe(fd, keys, segs)) return nullptr;
  if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn, 15, 15)) return nullptr;
  return fd.arb;
}

void remove(arb*& file) {
  if (file) (void)fm_close(file, arb_mode::kRemoveFile);  // the target looks for crashes; a close that fails is no finding
  file = nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::start_compiler();
  fuzz::Input in(data, size);
  pc p;
  std::memcpy(p.application, "FUZ", 3);
  if (!pc_open_work_files(p, ctl.sys_level)) __builtin_trap();
  arb* stmts = create(fd_pc_stmt);
  if (!stmts) __builtin_trap();
  size_t statements = 0;
  while (in.left() > 0 && statements < 64) {
    const std::string_view bytes = in.take(kStmt.size);
    std::array<uint8_t, kStmt.size> rec{};
    std::memcpy(rec.data(), bytes.data(), bytes.size());
    if (write_from(stmts, rec.data(), kStmt.size)) ++statements;
  }
  sc& ctx = p.stmt;
  ctx.stmt_file = stmts;
  if (sc_read_first(ctx, nullptr, 0)) (void)sc_cmpl(ctx, false);
  if (em_count(p, "trap_count") > statements) __builtin_trap();
  if (ctx.code_file) {
    std::vector<CodeBlockView> blocks;
    for (uint16_t b = 1; b <= ctx.block; ++b) blocks.emplace_back(fm_read_addr(ctx.code_file, b), kCodeBlockSize);
    std::vector<DecodedInstruction> code;
    std::string error;
    if (!decode_code(blocks, ctx.used, code, error)) __builtin_trap();
  }
  (void)fm_del_all(cmpl_err_file());  // the target looks for crashes; a file left unemptied is no finding
  for (arb** f : {&p.toc_file, &p.trap_file, &p.ap_file, &p.fl_file, &p.cn_file, &p.ct_file, &p.dlf_file,
                  &ctx.code_file, &stmts})
    remove(*f);
  return 0;
}
