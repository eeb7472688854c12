// The allocator against the decoder and the disassembler: a chain built by
// hand (compiled/hand_built_code.h) decoded and placed again through
// sc_inst_alloc gives the same bytes, continuations included; instructions
// placed by sc_emit, tails included, decode and write back alike; the fit
// rule at a block's end and the operand-register check.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "compiled/code_blocks.h"
#include "compiled/hand_built_code.h"
#include "compiler/instructions/instruction_alloc.h"
#include "core/control_block.h"
#include "support/file_manager_fixture.h"
#include "files/front/record_wrappers.h"

namespace vorn::test {
namespace {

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

}  // namespace
}  // namespace vorn::test
