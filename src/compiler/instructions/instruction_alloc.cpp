/*
 * Hands out space in the code blocks of the process being compiled, one block of the code file at
 * a time. The context carries the current block number, its memory and the bytes used;
 * sc_code_start must set them up before anything is placed. Each placement moves the used offset
 * forward, and a full block is closed with a continuation to the next. Earlier code is reached
 * again by position, and the newest code can be withdrawn within the current block.
 */
#include "compiler/instructions/instruction_alloc.h"

#include <cstring>
#include <vector>

#include "compiled/code_blocks.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"

namespace vorn {

namespace {

// Adds block number `block` to the code file (zero-filled) and makes it the
// current block.
bool add_block(sc& ctx, uint16_t block) {
  static const std::vector<uint8_t> kZeroBlock(kCodeBlockSize, 0);
  if (!write_from(ctx.code_file, kZeroBlock.data(), kCodeBlockSize)) {
    sys_err("SC", __LINE__, "instructions file write failed");
    return false;
  }
  // The new record is read back to get its address in the file's own memory. The context is
  // changed only after both the write and the read succeed, so a failure leaves the old block
  // current.
  uint8_t* mem = fm_read_addr(ctx.code_file, block);
  if (!mem) {
    sys_err("SC", __LINE__, "instructions file read failed");
    return false;
  }
  ctx.block = block;
  ctx.block_mem = mem;
  ctx.used = 0;
  return true;
}

}  // namespace

bool sc_code_start(sc& ctx, uint32_t level) {
  fdb fd;
  fd_work2024(fd);
  if (!fm_create(fd, level, 4, fm_option::kKeepOpen | fm_option::kNoStructChecks, 15, 15)) {
    sys_err("SC", __LINE__, "instructions file create failed");
    return false;
  }
  ctx.code_file = fd.arb;
  ctx.branches = BranchState{};
  return add_block(ctx, 1);
}

uint8_t* sc_inst_alloc(uint16_t size, CodePosition* at, sc& ctx) {
  if (!ctx.code_file || !ctx.block_mem) {
    sys_err("SC", __LINE__, "sc_inst_alloc() - no code file");
    return nullptr;
  }
  const uint32_t placed = round_up4(size);
  if (placed == 0 || placed > kCodeBlockUsable) {
    sys_err("SC", __LINE__, "sc_inst_alloc() - instruction of %u bytes cannot be placed", size);
    return nullptr;
  }
  // With 2000 bytes used, a 16-byte instruction ends at 2016 and fits, while a 20-byte one would
  // end at 2020 and opens a new block.
  if (placed + ctx.used >= kCodeBlockUsable + 1u) {
    // Block number 65535 stands for no position, so 65534 is the last one that can be used.
    if (ctx.block == 0xFFFE) {
      sys_err("SC", __LINE__, "sc_inst_alloc() - code file full");
      return nullptr;
    }
    const auto next = static_cast<uint16_t>(ctx.block + 1);
    // The continuation goes at the used offset but is not counted in it, because add_block resets
    // the offset to 0.
    uint8_t* cont = ctx.block_mem + ctx.used;
    std::memset(cont, 0, round_up4(inst::continuation::kSize));
    encode(cont, inst::continuation{.next = {next, 0}});
    if (!add_block(ctx, next)) return nullptr;
  }
  if (at) *at = ctx.position();
  uint8_t* p = ctx.block_mem + ctx.used;
  std::memset(p, 0, placed);
  ctx.used = static_cast<uint16_t>(ctx.used + placed);
  return p;
}

bool sc_inst_take_back(sc& ctx, CodePosition from) {
  if (!ctx.block_mem || from.block != ctx.block || from.offset > ctx.used) return false;
  // Zeroing restores the state of untouched space. A position equal to the used offset is accepted
  // and changes nothing.
  std::memset(ctx.block_mem + from.offset, 0, ctx.used - from.offset);
  ctx.used = from.offset;
  return true;
}

uint8_t* sc_code_at(sc& ctx, CodePosition at) {
  uint8_t* mem = at.none() || at.block == 0 || at.block > ctx.block || at.offset >= kCodeBlockSize || !ctx.code_file
                     ? nullptr
                     : fm_read_addr(ctx.code_file, at.block);
  if (!mem) sys_err("SC", __LINE__, "sc_code_at() - no code at %u:%u", at.block, at.offset);
  return mem ? mem + at.offset : nullptr;
}

bool sc_check_register(uint8_t reg, const char* module, int line) {
  if (reg == 0 || reg > 5) {
    sys_err(module, line, "bad register number");
    return false;
  }
  return reg <= 4;
}

}  // namespace vorn
