// The decoder and the reference check on code built by hand
// (hand_built_code.h): malformed chains are refused with the position of
// the fault and nothing read past a block; references are checked against
// the bounds of a loaded process.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiled/hand_built_code.h"
#include "compiled/instruction_set.h"
#include "compiled/operand_refs.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/process_blocks.h"

namespace vorn::test {
namespace {

// Malformed chains: each case spoils the hand-built chain in one way.
TEST(CodeBlockFaults, RefusedWithThePositionAndNothingReadPastTheEnd) {
  struct Case {
    const char* what;
    void (*spoil)(HandBuilt&);
    const char* error;
  };
  const Case cases[] = {
      {"unknown opcode", [](HandBuilt& h) { raw(h.blocks[1], 16, 28); }, "at 0002:0016: bad opcode 28"},
      {"opcode beyond the table", [](HandBuilt& h) { raw(h.blocks[0], 12, 781); }, "at 0001:0012: bad opcode 781"},
      {"instruction over the usable bytes",
       [](HandBuilt& h) {
         raw(h.blocks[0], 2008, 68);  // 16 bytes at 2008
       },
       "at 0001:2008: instruction ld_occ_1 of 16 bytes runs past the end of the code"},
      {"instruction past the end of the code", [](HandBuilt& h) { h.end = 20; },
       "at 0003:0016: instruction ib_186 of 8 bytes runs past the end of the code"},
      {"continuation to the wrong block", [](HandBuilt& h) { put_u16(h.blocks[0].data(), 2020, 3); },
       "at 0001:2016: broken continuation: it names 0003:0000, not the next block's start"},
      {"continuation to an offset", [](HandBuilt& h) { put_u16(h.blocks[1].data(), 2014, 8); },
       "at 0002:2008: broken continuation: it names 0003:0008"},
      {"continuation without a next block", [](HandBuilt& h) { h.blocks.pop_back(); h.end = 2016; },
       "at 0002:2008: broken continuation: there is no next block"},
      {"block not ending in a continuation", [](HandBuilt& h) { raw(h.blocks[0], 2016, 22); },
       "at 0001:2016: instruction end of 4 bytes runs past the end of the code"},
      {"short block", [](HandBuilt& h) { h.blocks[2].resize(100); }, "at 0003:0000: the block is 100 bytes"},
      {"end not on a boundary", [](HandBuilt& h) { h.end = 26; }, "the code ends at offset 26"},
      {"end in the continuation's bytes", [](HandBuilt& h) { h.end = 2020; }, "the code ends at offset 2020"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HandBuilt h = hand_built();
    c.spoil(h);
    // Each block in a buffer of its own size, so that the sanitizer build
    // catches a read past it.
    std::vector<CodeBlockView> v = views(h.blocks);
    std::vector<DecodedInstruction> code;
    std::string error;
    EXPECT_FALSE(decode_code(v, h.end, code, error));
    EXPECT_NE(error.find(c.error), std::string::npos) << error;
  }
}

// References checked against a loaded process of 3 blocks, 4 constants and
// 64999 data-list entries: the hand-built chain passes; each case puts one
// reference out of range.
TEST(OperandReferences, CheckedAgainstTheLoadedProcess) {
  const ReferenceBounds bounds{3, 4, 64999};
  const HandBuilt h = hand_built();
  std::vector<DecodedInstruction> code;
  std::string error;
  ASSERT_TRUE(decode_code(views(h.blocks), h.end, code, error)) << error;
  for (const DecodedInstruction& d : code) EXPECT_TRUE(check_references(d, bounds, error)) << error;

  auto decoded = [](const auto& instruction) {
    std::vector<uint8_t> bytes(round_up4(std::decay_t<decltype(instruction)>::kSize), 0);
    encode(bytes.data(), instruction);
    DecodedInstruction d;
    d.at = {1, 0};
    d.opcode = get_u16(bytes.data(), 0);
    d.layout = instruction_layout(d.opcode);
    for (const OperandLayout& o : d.layout->operands) d.operands.push_back(read_operand(bytes.data(), o));
    return d;
  };
  const std::pair<DecodedInstruction, const char*> cases[] = {
      {decoded(inst::cnst_1{.data = 5}), "data=cn#5 names no constant"},
      {decoded(inst::cnst_1{.data = uint32_t(kCtlReferenceBase + kCtlPrefixSize)}), "lies outside ctl's fixed prefix"},
      {decoded(inst::ld_addr_1{.area = 0}), "area=ira#0 names no data-list entry"},
      {decoded(inst::ld_addr_1{.area = 65000}), "area=ira#65000 names no data-list entry"},
      {decoded(inst::branch{.target = {4, 0}}), "target=0004:0000 names no code block"},
      {decoded(inst::jump{.target = {0, 0}}), "names no code block"},
      {decoded(inst::jump{.target = {2, 6}}), "names no instruction's offset"},
      {decoded(inst::jump{.target = {2, 2024}}), "names no instruction's offset"},
      {decoded(inst::if_exist{.file = 65000}), "file=ira#65000 names no data-list entry"},
  };
  for (const auto& [d, text] : cases) {
    EXPECT_FALSE(check_references(d, bounds, error)) << text;
    EXPECT_NE(error.find(text), std::string::npos) << error;
  }
  // Bounds met exactly, and no position, pass.
  for (const DecodedInstruction& d :
       {decoded(inst::cnst_1{.data = 4}), decoded(inst::cnst_1{.data = uint32_t(kCtlReferenceBase + kCtlPrefixSize - 1)}),
        decoded(inst::ld_addr_1{.area = 64999}), decoded(inst::jump{.target = kNoPosition}),
        decoded(inst::jump{.target = {3, 2020}}), decoded(inst::if_exist{.file = 0}),
        decoded(inst::open_file{.file = 1, .path_file = 0})})
    EXPECT_TRUE(check_references(d, bounds, error)) << error;
}

}  // namespace
}  // namespace vorn::test
