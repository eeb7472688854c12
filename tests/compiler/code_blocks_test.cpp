// Code blocks built by hand, byte by byte, against the decoder, the
// disassembler and the allocator: a chain decoded and placed again through
// sc_inst_alloc gives the same bytes, continuations included; malformed
// chains are refused with the position of the fault.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiler/instruction_alloc.h"
#include "compiled/operand_refs.h"
#include "core/control_block.h"
#include "support/file_manager_fixture.h"
#include "files/record_wrappers.h"

namespace vorn::test {
namespace {

using Block = std::vector<uint8_t>;

Block empty_block() { return Block(kCodeBlockSize, 0); }

// Raw writers: the hand-built bytes do not go through the instruction table.
void raw(Block& b, uint16_t off, uint16_t opcode) { put_u16(b.data(), off, opcode); }
void raw_continuation(Block& b, uint16_t off, uint16_t next) {
  raw(b, off, 464);
  put_u16(b.data(), off + 4, next);
  put_u16(b.data(), off + 6, 0);
}

// Three blocks: block 1 full to 2016 exactly, block 2 closed early because
// a 16-byte instruction does not fit at 2008, block 3 the end of the code.
struct HandBuilt {
  std::vector<Block> blocks;
  uint16_t end = 0;
};

HandBuilt hand_built() {
  HandBuilt h;
  Block b1 = empty_block();
  raw(b1, 0, 50);  // abort: message 101910, data address 0
  put_u32(b1.data(), 4, 101910);
  raw(b1, 12, 80);  // branch to 0002:0016 under mask 0x2AB
  put_u16(b1.data(), 16, 2);
  put_u16(b1.data(), 18, 16);
  put_u32(b1.data(), 20, 0x2AB);
  uint16_t off = 24;
  for (; off < 2008; off += 4) raw(b1, off, 22);  // END
  raw(b1, 2008, 54);                               // constant into register 2: ctl byte 12
  put_u32(b1.data(), 2012, 65012);
  raw_continuation(b1, 2016, 2);
  Block b2 = empty_block();
  raw(b2, 0, 78);  // binary occurrence: ira 7, element 10, maximum 99, register 3
  put_u32(b2.data(), 4, 7);
  put_u32(b2.data(), 8, 10);
  put_u16(b2.data(), 12, 99);
  put_u8(b2.data(), 14, 3);
  raw(b2, 16, 94);  // 6 bytes, placed at 8
  put_u8(b2.data(), 20, 4);
  put_u8(b2.data(), 21, 1);
  raw(b2, 24, 188);
  put_u8(b2.data(), 28, 2);
  put_u16(b2.data(), 30, 500);
  for (off = 32; off < 2008; off += 4) raw(b2, off, 10);
  raw_continuation(b2, 2008, 3);
  Block b3 = empty_block();
  raw(b3, 0, 70);  // occurrence load into register 2: ira 64999, element 30, occurrence 5
  put_u32(b3.data(), 4, 64999);
  put_u32(b3.data(), 8, 30);
  put_u16(b3.data(), 12, 5);
  raw(b3, 16, 186);
  put_u8(b3.data(), 20, 4);
  raw(b3, 24, 42);
  h.blocks = {b1, b2, b3};
  h.end = 28;
  return h;
}

std::vector<CodeBlockView> views(const std::vector<Block>& blocks) {
  std::vector<CodeBlockView> v;
  for (const Block& b : blocks) v.emplace_back(b);
  return v;
}

class CodeBlocks : public FileManagerTest {};

TEST_F(CodeBlocks, HandBuiltChainDisassemblesAndPlacesAgainByteForByte) {
  const HandBuilt h = hand_built();
  std::vector<DecodedInstruction> code;
  std::string error;
  ASSERT_TRUE(decode_code(views(h.blocks), h.end, code, error)) << error;
  const std::string text = disassemble(code);
  for (const char* line : {"0001:0000  abort message=101910 data=cn#0\n",
                           "0001:0012  branch target=0002:0016 mask=683\n",
                           "0001:2008  cnst_2 data=ctl+12\n",
                           "0001:2016  continuation next=0002:0000\n",
                           "0002:0000  occ_bin occurrence_field=ira#7 element_length=10 maximum=99 reg=3\n",
                           "0002:0016  ib_94 length=4 is_signed=1\n",
                           "0002:0024  ib_188 reg=2 value=500\n",
                           "0002:2008  continuation next=0003:0000\n",
                           "0003:0000  ld_occ_2 area=ira#64999 element_length=30 occurrence=5\n",
                           "0003:0024  end_proc\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\nin:\n" << text.substr(0, 400);

  // Placed again through the allocator, which makes its own continuations.
  sc ctx;
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  for (const DecodedInstruction& d : code) {
    if (d.opcode == kOpContinuation) continue;
    CodePosition at;
    uint8_t* p = sc_inst_alloc(d.layout->size, &at, ctx);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(at, d.at) << disassemble(d);
    encode_instruction(p, d);
  }
  EXPECT_EQ(ctx.block, 3);
  EXPECT_EQ(ctx.used, h.end);
  for (uint16_t b = 1; b <= 3; ++b) {
    const uint8_t* mem = fm_read_addr(ctx.code_file, b);
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(std::memcmp(mem, h.blocks[b - 1].data(), kCodeBlockSize), 0) << "block " << b;
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(CodeBlocks, TypedEncodersAndDecodersAgreeWithTheTable) {
  sc ctx;
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  CodePosition at;
  ASSERT_TRUE(sc_emit(ctx, inst::ld_occ_3{.area = 9, .element_length = 12, .occurrence = 4}, &at));
  ASSERT_TRUE(sc_emit(ctx, inst::jump{.target = {1, 0}, .mask = 0x3FF}));
  const uint8_t* p = ctx.block_mem + at.offset;
  EXPECT_EQ(get_u16(p, 0), 72);
  EXPECT_EQ(get_u32(p, 4), 9u);
  EXPECT_EQ(get_u32(p, 8), 12u);
  EXPECT_EQ(get_u16(p, 12), 4u);
  inst::jump j;
  decode(ctx.block_mem + 16, j);
  EXPECT_EQ(j.target, (CodePosition{1, 0}));
  EXPECT_EQ(j.mask, 0x3FFu);
  // The resolved member has the same layout and a name of its own.
  EXPECT_EQ(instruction_layout(73), instruction_layout(72));
  EXPECT_EQ(opcode_name(73), "ld_occ_3'");
  EXPECT_EQ(opcode_family(464), OpcodeFamily::marks);
  EXPECT_EQ(opcode_family(28), OpcodeFamily::none);
  EXPECT_EQ(opcode_family(780), OpcodeFamily::none);
}

// Each decoded instruction of a block, written back, gives its bytes there.
void expect_written_back_alike(const std::vector<DecodedInstruction>& code, const uint8_t* block) {
  for (const DecodedInstruction& d : code) {
    Block again(d.placed_size(), 0xEE);
    encode_instruction(again.data(), d);
    EXPECT_EQ(std::memcmp(again.data(), block + d.at.offset, d.placed_size()), 0) << disassemble(d);
  }
}

// An instruction that carries a mask takes the table's size plus the mask:
// placed, walked, shown and written back at that size, and refused when the
// mask's length runs past the code.
TEST_F(CodeBlocks, InstructionsWithATextTakeItsLength) {
  sc ctx;
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  CodePosition at;
  ASSERT_TRUE(sc_emit(ctx, inst::text_to_alpha{.length = 12, .reg = 1, .pad = '*', .justification = 4,
                                               .mask = "###-####"},
                      &at));
  ASSERT_TRUE(sc_emit(ctx, inst::format_alpha{.source_length = 10, .length = 10, .pad = ' ', .justification = 2,
                                              .mask = "!"}));
  ASSERT_TRUE(sc_emit(ctx, inst::end{}));
  EXPECT_EQ(ctx.used, 24 + 16 + 4);  // 13 + 8 placed at 24; 15 + 1 at 16
  const uint8_t* p = ctx.block_mem;
  EXPECT_EQ(get_u16(p, 10), 8u);  // the length goes with the text
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 12)), "###-####");

  Block block(p, p + kCodeBlockSize);
  const CodeBlockView view(block);
  std::vector<DecodedInstruction> code;
  std::string error;
  ASSERT_TRUE(decode_code(std::span(&view, 1), ctx.used, code, error)) << error;
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(disassemble(code[0]),
            "0001:0000  text_to_alpha length=12 reg=1 pad=42 justification=4 mask_length=8 mask=\"###-####\"");
  EXPECT_EQ(code[1].at, (CodePosition{1, 24}));
  inst::text_to_alpha decoded;
  decode(p, decoded);
  EXPECT_EQ(decoded.mask, "###-####");
  expect_written_back_alike(code, p);

  // A mask length that would take the instruction past the code.
  put_u16(block.data(), 10, 2000);
  EXPECT_FALSE(decode_code(std::span(&view, 1), ctx.used, code, error));
  EXPECT_NE(error.find("at 0001:0000: instruction text_to_alpha of 2016 bytes runs past the end"), std::string::npos)
      << error;
}

// BEG AT and END AT end in their key segments: 8 bytes each, their count in
// the byte before them.
TEST_F(CodeBlocks, InstructionsWithSegmentsTakeEightBytesEach) {
  sc ctx;
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  ASSERT_TRUE(sc_emit(ctx, inst::beg_at{.file = 3, .key_length = 18, .range_mode = 0x10,
                                        .segments = {{24, 10}, {40, 5}, {50, 3}}}));
  ASSERT_TRUE(sc_emit(ctx, inst::end_at{.file = 3, .key_length = 4, .segments = {{0, 4}}}));
  ASSERT_TRUE(sc_emit(ctx, inst::end{}));
  EXPECT_EQ(ctx.used, 36 + 20 + 4);
  const uint8_t* p = ctx.block_mem;
  EXPECT_EQ(p[11], 3);
  EXPECT_EQ(get_u16(p, 12 + 8 + 2), 40u);
  EXPECT_EQ(get_u16(p, 12 + 8 + 4), 5u);

  Block block(p, p + kCodeBlockSize);
  const CodeBlockView view(block);
  std::vector<DecodedInstruction> code;
  std::string error;
  ASSERT_TRUE(decode_code(std::span(&view, 1), ctx.used, code, error)) << error;
  ASSERT_EQ(code.size(), 3u);
  EXPECT_EQ(disassemble(code[0]),
            "0001:0000  beg_at file=ira#3 key_length=18 range_mode=16 segment_count=3 segments=[24:10 40:5 50:3]");
  EXPECT_EQ(code[1].at, (CodePosition{1, 36}));
  inst::beg_at decoded;
  decode(p, decoded);
  EXPECT_EQ(decoded.segments, (std::vector<KeySegment>{{24, 10}, {40, 5}, {50, 3}}));
  expect_written_back_alike(code, p);
  // A count that would take the instruction past the code.
  block[11] = 250;
  EXPECT_FALSE(decode_code(std::span(&view, 1), ctx.used, code, error));
  EXPECT_NE(error.find("instruction beg_at of 2012 bytes runs past the end"), std::string::npos) << error;
}

TEST_F(CodeBlocks, FitRuleAtTheBlockBoundary) {
  sc ctx;
  ASSERT_TRUE(sc_code_start(ctx, ctl.sys_level));
  // 2012 bytes used: an instruction of 4 ends at 2016 and fits; the next,
  // however small, goes behind a continuation.
  for (int i = 0; i < 503; ++i) ASSERT_TRUE(sc_emit(ctx, inst::end{}));
  ASSERT_EQ(ctx.used, 2012);
  CodePosition at;
  ASSERT_TRUE(sc_emit(ctx, inst::end{}, &at));
  EXPECT_EQ(at, (CodePosition{1, 2012}));
  ASSERT_TRUE(sc_emit(ctx, inst::ib_186{.reg = 1}, &at));  // 6 bytes, placed at 8
  EXPECT_EQ(at, (CodePosition{2, 0}));
  EXPECT_EQ(ctx.used, 8);
  const uint8_t* b1 = fm_read_addr(ctx.code_file, 1);
  ASSERT_NE(b1, nullptr);
  EXPECT_EQ(get_u16(b1, 2016), 464);
  EXPECT_EQ(get_u16(b1, 2020), 2);
  EXPECT_EQ(get_u16(b1, 2022), 0);
  // Too large for any block, and nothing placed.
  EXPECT_EQ(sc_inst_alloc(2017, nullptr, ctx), nullptr);
  EXPECT_TRUE(reports.contains("sc_inst_alloc() - instruction of 2017 bytes cannot be placed"));
  EXPECT_EQ(ctx.used, 8);
}

TEST_F(CodeBlocks, RegisterNumbers) {
  EXPECT_TRUE(sc_check_register(1, "IB", 1));
  EXPECT_TRUE(sc_check_register(4, "IB", 1));
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_FALSE(sc_check_register(5, "IB", 1));  // passes the check, makes nothing
  EXPECT_EQ(reports.count(), 0u);
  EXPECT_FALSE(sc_check_register(0, "IB", 1));
  EXPECT_FALSE(sc_check_register(6, "IB", 1));
  EXPECT_EQ(reports.count(), 2u);
  EXPECT_TRUE(reports.contains("bad register number"));
}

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
