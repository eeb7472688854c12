// A loaded process assembled by hand for the interpreter tests: code blocks
// in memory, constants, data areas behind the slot table, and a process
// that runs them at a recovery level of its own.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "core/event_points.h"
#include "core/recovery_levels.h"
#include "interpreter/error_display.h"
#include "interpreter/interpreter.h"
#include "interpreter/interpreter_seams.h"
#include "support/file_manager_fixture.h"

namespace vorn::test {

class InterpreterTest : public FileManagerTest {
 public:
  void SetUp() override {
    FileManagerTest::SetUp();
    debugger_seams = DebuggerSeams{};
    process_seams = ProcessSeams{};
    dbg_state = 0;
    ii_init();
    ASSERT_EQ(reports.count(), 0u) << reports.texts().front();
    em.control = nullptr;
    process.em = &em;
    add_block();
  }

  // ---- code
  void add_block() {
    blocks.push_back(std::make_unique<std::array<uint8_t, kCodeBlockSize>>());
    blocks.back()->fill(0);
    block_pointers.push_back(blocks.back()->data());
    em.tables.code_blocks = block_pointers.data();
    em.tables.code_block_count = static_cast<uint16_t>(blocks.size());
    used = 0;
  }
  CodePosition here() const { return {static_cast<uint16_t>(blocks.size()), used}; }

  // Places an instruction as the compiler does: a continuation closes a
  // block the instruction does not fit.
  template <typename Inst>
  CodePosition emit(const Inst& i) {
    return emit(i, encoded_size(i));
  }
  template <typename Inst>
  CodePosition emit(const Inst& i, uint32_t size) {
    if (used + round_up4(size) >= 2017) {
      encode(at(here()), inst::continuation{.next = {static_cast<uint16_t>(blocks.size() + 1), 0}});
      add_block();
    }
    const CodePosition p = here();
    encode(at(p), i);
    used = static_cast<uint16_t>(used + round_up4(size));
    return p;
  }
  uint8_t* at(CodePosition p) { return blocks[p.block - 1]->data() + p.offset; }

  // ---- data
  uint32_t constant(const std::string& bytes) {
    constants.push_back(std::make_unique<std::vector<uint8_t>>(bytes.begin(), bytes.end()));
    constants.back()->push_back(0);
    constant_pointers.push_back(constants.back()->data());
    em.tables.constants = constant_pointers.data();
    em.tables.constant_count = static_cast<uint32_t>(constants.size());
    return em.tables.constant_count;
  }
  // A data area of n bytes (filled with bytes), answered by its ira.
  uint32_t area(size_t n, const std::string& bytes = "") {
    areas.push_back(std::make_unique<std::vector<uint8_t>>(std::max(n, bytes.size()), 0));
    std::memcpy(areas.back()->data(), bytes.data(), bytes.size());
    slot_pointers.push_back(areas.back()->data());
    em.tables.slots = slot_pointers.data();
    em.tables.slot_count = static_cast<uint32_t>(areas.size());
    return em.tables.slot_count;
  }
  uint8_t* area_bytes(uint32_t ira) { return areas[ira - 1]->data(); }
  std::string area_text(uint32_t ira) { return {reinterpret_cast<char*>(area_bytes(ira)), areas[ira - 1]->size()}; }

  // Runs the code from block 1 offset 0 at a level of its own: 1 when it
  // ended, else the leave code. The context's result word in `result`.
  uint32_t run(uint16_t event_point = 1) {
    ep_ctx ctx;
    const uint32_t code = protected_call([&] { mc_exec_ep_at(&process, event_point, &ctx, code_ref(1, 0)); });
    result = ctx.result;
    return code;
  }

  std::vector<std::unique_ptr<std::array<uint8_t, kCodeBlockSize>>> blocks;
  std::vector<uint8_t*> block_pointers;
  uint16_t used = 0;
  std::vector<std::unique_ptr<std::vector<uint8_t>>> constants, areas;
  std::vector<uint8_t*> constant_pointers{nullptr}, slot_pointers{nullptr};
  EM em;
  pcb process;
  uint32_t result = 0;
};

}  // namespace vorn::test
