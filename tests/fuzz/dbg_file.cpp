// The DBG file of a compiled process, read and checked as the debugger's
// preparation reads it. Input: one byte of choices, the 16-byte header,
// then the records, 12 bytes each.
//
// The header's name stamp is made the process's when the choice byte's bit
// 0 is set, so that inputs get past that comparison. The file is written as
// the DBG file of process TST 01 in a data root whose compiled process has
// two code blocks. Whatever it holds, the reader refuses it or hands out
// tables whose every TOC record names trap records it has and whose every
// trap record names a place inside the two blocks where an instruction may
// start.
#include <array>
#include <cstring>
#include <string>

#include "compiled/code_blocks.h"
#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "compiler/loader/em_file.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/record_layout.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"
#include "runtime/debugger/debugger_file.h"

using namespace vorn;

namespace {

constexpr uint32_t kNameDay = 9000, kNameTime = 360000;
constexpr uint16_t kBlocks = 2;

struct Process {
  CompiledProcess em;
  std::array<std::array<uint8_t, kCodeBlockSize>, kBlocks> code{};
  std::array<uint8_t*, kBlocks> blocks{};
};

Process& process() {
  static Process* p = [] {
    fuzz::start_file_manager(true);
    auto* made = new Process;
    put_text(made->em.block.data(), kEmControl.field("application"), "TST");
    put_text(made->em.block.data(), kEmControl.field("version"), "01");
    put_u32(made->em.block.data(), kEmControl.field("name_stamp").offset, kNameDay);
    put_u32(made->em.block.data(), kEmControl.field("name_stamp").offset + 4, kNameTime);
    for (uint16_t b = 0; b < kBlocks; ++b) made->blocks[b] = made->code[b].data();
    made->em.tables.code_blocks = made->blocks.data();
    made->em.tables.code_block_count = kBlocks;
    return made;
  }();
  return *p;
}

void write_dbg(const uint8_t* header, fuzz::Input& in) {
  fdb fd;
  describe_dbg_file(fd, "TST", "01", kNameDay, kNameTime);
  fm_scratch(fd, 0);
  if (!fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kSystemOwn | fm_option::kNoStructFile, 2, 0))
    __builtin_trap();
  if (!write_from(fd.arb, header, 16)) __builtin_trap();
  for (int n = 0; in.left() > 0 && n < 4096; ++n) {
    const std::string_view r = in.take(12);
    if (!write_from(fd.arb, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())))
      __builtin_trap();
  }
  (void)fm_close(fd.arb, arb_mode::kCloseAll);  // the target looks for crashes; a close that fails is no finding
}

void check(const DbgFileContents& c) {
  if (c.toc.empty() || c.traps.empty()) __builtin_trap();
  for (const DbgToc& toc : c.toc) {
    if (toc.sequence() >= c.toc.size()) __builtin_trap();
    if (toc.last_trap() != 0xFFFFFFFF && toc.last_trap() >= c.traps.size()) __builtin_trap();
    if (toc.first_trap() > c.traps.size()) __builtin_trap();
  }
  for (const DbgTrap& trap : c.traps) {
    const uint32_t position = trap.position();
    if (position == 0) continue;
    const uint16_t block = code_ref_record(position), offset = code_ref_offset(position);
    if (block == 0 || block > kBlocks || offset % 4 != 0 || offset + 4 > kCodeBlockSize) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Process& p = process();
  fuzz::Input in(data, size);
  const uint8_t choices = in.byte();
  std::array<uint8_t, 16> header{};
  const std::string_view h = in.take(16);
  std::memcpy(header.data(), h.data(), h.size());
  if (choices & 1) {
    put_u32(header.data(), 0, kNameDay);
    put_u32(header.data(), 4, kNameTime);
  }
  write_dbg(header.data(), in);
  DbgFileContents contents;
  std::string why;
  if (dbg_read_file(p.em, contents, why) == DbgRead::ok) check(contents);
  return 0;
}
