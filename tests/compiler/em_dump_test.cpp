// The text dumps of emdump and the tests: a sub-file's records through their
// layouts, the code disassembled, a code fault ending the dump.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiled/em_files.h"
#include "compiler/loader/em_dump.h"
#include "compiler/instructions/instruction_alloc.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "support/file_manager_fixture.h"

namespace vorn::test {
namespace {

class EmDump : public FileManagerTest {};

// A dump shows records through their layouts and the code disassembled.
TEST_F(EmDump, SubFilesThroughTheirLayoutsAndCodeDisassembled) {
  WorkFileDesc d;
  ASSERT_TRUE(em_fd_li(d.fd, d.keys, d.segs));
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 4, fm_option::kNoStructChecks | fm_option::kKeepOpen, 15, 15));
  std::vector<uint8_t> lib(kClib.size, ' ');
  put_text(lib.data(), kClib.field("application"), "TST");
  put_text(lib.data(), kClib.field("name"), "ADD LINE");
  put_uint(lib.data(), kClib.field("serial"), 2);
  put_uint(lib.data(), kClib.field("stamp").at(0), 0xFFFFFFFFu);
  put_uint(lib.data(), kClib.field("stamp").at(1), 0);
  ASSERT_TRUE(write_from(d.fd.arb, lib.data(), kClib.size));
  EXPECT_EQ(dump_sub_file(d.fd.arb, *work_file_spec("EM", "LI")),
            "EM/LI:\n  application=\"TST\" name=\"ADD LINE\" serial=2 stamp=[4294967295,0]\n");

  sc ctx;
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  ASSERT_TRUE(sc_emit(ctx, inst::abort{.message = 101910}));
  ASSERT_TRUE(sc_emit(ctx, inst::end_event{}));
  EXPECT_EQ(dump_code(ctx.code_file, ctx.block, ctx.used),
            "code:\n0001:0000  abort message=101910 data=cn#0\n0001:0012  end_event\n");
  // A fault ends the dump with its text.
  put_u16(ctx.block_mem, 12, 28);
  EXPECT_EQ(dump_code(ctx.code_file, ctx.block, ctx.used),
            "code:\n0001:0000  abort message=101910 data=cn#0\ncode block fault at 0001:0012: bad opcode 28\n");
}

}  // namespace
}  // namespace vorn::test
