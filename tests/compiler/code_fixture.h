// A code file on a temporary data root, for the builder tests: the
// instructions placed so far, read back through the decoder and shown by
// the disassembler.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiler/instructions/instruction_alloc.h"
#include "core/control_block.h"
#include "files/front/record_wrappers.h"
#include "support/file_manager_fixture.h"

namespace vorn::test {

// Every block of ctx's code file, decoded and disassembled.
inline std::string disassemble_code(const sc& ctx) {
  std::vector<CodeBlockView> blocks;
  for (uint16_t b = 1; b <= ctx.block; ++b) blocks.emplace_back(fm_read_addr(ctx.code_file, b), kCodeBlockSize);
  std::vector<DecodedInstruction> out;
  std::string error;
  EXPECT_TRUE(decode_code(blocks, ctx.used, out, error)) << error;
  return disassemble(out);
}

class CodeTest : public FileManagerTest {
 protected:
  void SetUp() override {
    FileManagerTest::SetUp();
    ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  }
  std::string code() { return disassemble_code(ctx); }
  sc ctx;
};

}  // namespace vorn::test
