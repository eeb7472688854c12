// The utility instructions, one instruction at a time on a register block
// the test prepares and inspects.
#include <functional>

#include "conversions/packed_decimal.h"
#include "interpreter_fixture.h"

namespace vorn::test {
namespace {

// The static list collects the messages an instruction raises, and dst and src are the memory the
// operand registers point to at first. A case emits one instruction, step() runs it, and the check
// looks at the memory, the registers or the next instruction address.
class Utility : public InterpreterTest {
 public:
  void SetUp() override {
    InterpreterTest::SetUp();
    // The list is static and outlives the test object, so messages of an earlier test would
    // otherwise still be in it.
    raised.clear();
    // Records the message and returns 0 in place of the real stop. The lambda captures nothing,
    // which is why the list it writes to has to be static.
    debugger_seams.error_stop = [](ep_ctx&, ii_blk&, uint32_t message) -> uint16_t {
      raised.push_back(message);
      return 0;
    };
  }
  // Runs the instruction at 1:0 on blk. An overflow goes to the OVERFLOW
  // sentinel, so it shows as raised without leaving.
  void step(ii_blk& blk) {
    blk.ip = at({1, 0});
    // When the overflow path is taken, blk.ip ends up at the sentinel's address. One instruction
    // is run and no more, so the byte there is not executed.
    blk.overflow_resume = &sentinel;
    ep_ctx ctx;
    ctx.process = &process;
    // An instruction that gives up jumps out instead of returning. protected_call catches the jump
    // and hands back its code, with kJumpNormal for an ordinary return.
    const uint32_t code = protected_call([&] { ii_run_one(ctx, blk); });
    // An overflow leaves no message of its own here, so it is entered as kRunError. A case that
    // expects kRunError can therefore be met by an overflow.
    if (blk.ip == &sentinel) raised.push_back(kRunError);
    // Leaving early is accepted with the code kRunError alone. It adds nothing to raised, so a
    // case that expects it has to look at the reports, as the sum entry cases do.
    if (code != kJumpNormal) {
      EXPECT_EQ(code, kRunError);
    }
  }
  bool reported(const std::string& text) const { return reports.contains(text); }
  static std::vector<uint32_t> raised;
  uint8_t sentinel = 0;
  // Carries the area a setup function reserved over to the check function of the same case, since
  // the two share no local variables.
  uint32_t last = 0;
  uint8_t dst[32] = {};
  uint8_t src[32] = {};
};
std::vector<uint32_t> Utility::raised;

// Packed decimal holds two digits per byte less one half byte for the sign, so len bytes take 2 *
// len - 1 digits: 2 bytes hold 3 digits, 8 bytes hold 15.
std::vector<uint8_t> packed(__int128 v, int len) {
  std::vector<uint8_t> p(static_cast<size_t>(len));
  pd_from_int128(p.data(), len, v);
  return p;
}
// Builds the 9-byte form: an 8-byte packed number of up to 15 digits and one byte for the scale.
// scaled(1234, 2) stands for 12.34.
std::vector<uint8_t> scaled(__int128 v, uint8_t scale) {
  std::vector<uint8_t> p = packed(v, 8);
  p.push_back(scale);
  return p;
}
std::vector<uint8_t> bytes(const uint8_t* p, size_t n) { return {p, p + n}; }
// Copies without a bounds check, so the value has to fit what lies behind the pointer, which is 32
// bytes for dst and src. The overload for strings leaves out the terminating zero.
void put(uint8_t* at, const std::vector<uint8_t>& v) { std::memcpy(at, v.data(), v.size()); }
void put(uint8_t* at, const std::string& v) { std::memcpy(at, v.data(), v.size()); }

struct Case {
  const char* what;
  std::function<void(Utility&, ii_blk&)> setup;
  uint32_t raised;  // 0: none
  // Called when the case expects no message and none was raised. Cases that expect a message pass
  // nullptr.
  std::function<void(Utility&, ii_blk&)> check;
};

// Gives each case a fresh code block, so that its instruction lands at 1:0 where step() starts,
// and fresh buffers and registers, so that the order of cases does not matter.
void run_cases(Utility& t, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    t.blocks.clear();
    t.block_pointers.clear();
    t.add_block();
    Utility::raised.clear();
    // The dots make a write past the end visible: an expectation such as {0xFE, '.'} fails if the
    // instruction touches the second byte.
    std::memset(t.dst, '.', sizeof t.dst);
    std::memset(t.src, 0, sizeof t.src);
    ii_blk blk;
    // Registers are numbered from 1 in the instructions and from 0 in the arrays. Register 1,
    // usually the target, starts at dst and register 2, the source, at src; a setup may point them
    // elsewhere.
    blk.opnd[0] = t.dst;
    blk.opnd[1] = t.src;
    c.setup(t, blk);
    t.step(blk);
    if (c.raised) {
      // The whole list is compared, so a second message would fail the case as well.
      EXPECT_EQ(Utility::raised, std::vector<uint32_t>{c.raised});
    } else {
      // front() is evaluated only when the expectation fails, and then the list has an element.
      EXPECT_TRUE(Utility::raised.empty()) << Utility::raised.front();
      if (c.check) c.check(t, blk);
    }
  }
}

// The binary stores take their value from register 2's work area. A negative number goes in as
// two's complement, so -1 is 0xFFFFFFFF there.
void store_word(ii_blk& blk, int32_t v) { put_u32(blk.work[1], 0, static_cast<uint32_t>(v)); }

// An unsigned element refuses the pattern with all bits set, so 1 byte ends at 254 and 2 bytes at
// 65534. Signed elements use their full range, and 4 signed bytes may hold -1 although that is all
// ones.
TEST_F(Utility, BinaryStoresKeepTheirRanges) {
  auto store = [](uint8_t length, bool is_signed, int32_t v) {
    return [=](Utility& t, ii_blk& blk) {
      t.emit(inst::ib_94{.length = length, .is_signed = is_signed});
      store_word(blk, v);
    };
  };
  // Bytes are expected lowest first, so 65534 in 2 bytes reads FE FF.
  auto holds = [](std::vector<uint8_t> expected) {
    return [=](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, expected.size()), expected); };
  };
  run_cases(*this, {
      {"1 byte unsigned 254", store(1, false, 254), 0, holds({0xFE, '.'})},
      {"1 byte unsigned 255 is refused", store(1, false, 255), kRunError, nullptr},
      {"1 byte unsigned -1", store(1, false, -1), kRunError, nullptr},
      {"1 byte signed -128", store(1, true, -128), 0, holds({0x80, '.'})},
      {"1 byte signed 127", store(1, true, 127), 0, holds({0x7F})},
      {"1 byte signed 128", store(1, true, 128), kRunError, nullptr},
      {"2 bytes unsigned 65534", store(2, false, 65534), 0, holds({0xFE, 0xFF, '.'})},
      {"2 bytes unsigned 65535 is refused", store(2, false, 65535), kRunError, nullptr},
      {"2 bytes signed -32769", store(2, true, -32769), kRunError, nullptr},
      {"4 bytes unsigned all ones is refused", store(4, false, -1), kRunError, nullptr},
      {"4 bytes signed -1", store(4, true, -1), 0, holds({0xFF, 0xFF, 0xFF, 0xFF, '.'})},
  });
}

TEST_F(Utility, NumericTextConversions) {
  auto to_scaled = [](std::string text) {
    return [=](Utility& t, ii_blk&) {
      put(t.src, text);
      t.emit(inst::text_to_scaled{.source_length = static_cast<uint16_t>(text.size())});
    };
  };
  // Compares all 9 bytes, so the scale the instruction chose is tested together with the digits.
  auto is_scaled = [](__int128 v, uint8_t s) {
    return [=](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 9), scaled(v, s)); };
  };
  // is_signed is passed as the character '1' or '0', not as the number 1 or 0 that the binary
  // store and bin_to_pd take.
  auto to_binary = [](std::string text, uint8_t digits, uint8_t scale, char is_signed) {
    return [=](Utility& t, ii_blk&) {
      put(t.src, text);
      t.emit(inst::text_to_bin{.source_length = static_cast<uint16_t>(text.size()), .digits = digits, .scale = scale,
                               .is_signed = static_cast<uint8_t>(is_signed)});
    };
  };
  // The binary result arrives in register 2's work area and not in dst.
  auto word_is = [](int32_t v) {
    return [=](Utility&, ii_blk& blk) { EXPECT_EQ(static_cast<int32_t>(get_u32(blk.work[1], 0)), v); };
  };
  // The two conversions treat surplus digits and stray text differently. To scaled,
  // 1234567890.1234567 loses its last two decimals without rounding and gives 123456789012345 at
  // scale 5, and "12a" is an error. To binary, 12.345 at scale 2 is rounded to 1235, and "  42x9"
  // ends at the x and gives 42.
  run_cases(*this, {
      {"17 digits keep 15", to_scaled("1234567890.1234567"), 0, is_scaled(123456789012345, 5)},
      {"16 integer digits overflow", to_scaled("1234567890123456"), kRunError, nullptr},
      {"a negative fraction", to_scaled(" -0.25"), 0, is_scaled(-25, 2)},
      {"not a number", to_scaled("12a"), kRunError, nullptr},
      {"rounds half up on the digit after", to_binary("12.345", 5, 2, '1'), 0, word_is(1235)},
      {"missing fraction digits", to_binary("7", 5, 2, '1'), 0, word_is(700)},
      {"leading blanks, other text ends it", to_binary("  42x9", 5, 0, '0'), 0, word_is(42)},
      {"a signed negative value", to_binary("-3.5", 5, 1, '1'), 0, word_is(-35)},
      {"negative for an unsigned element", to_binary("-5", 5, 0, '0'), 100550, nullptr},
  });
}

TEST_F(Utility, PackedAndScaledMoves) {
  run_cases(*this, {
      {"scaled to packed at a larger scale",
       [](Utility& t, ii_blk&) {
         // 12.34 at scale 3 becomes 12340, whose 5 digits fit the 7 that 4 bytes hold.
         put(t.src, scaled(1234, 2));
         t.emit(inst::scaled_to_pd{.length = 4, .scale = 3});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 4), packed(12340, 4)); }},
      {"scaled to packed that does not fit",
       [](Utility& t, ii_blk&) {
         // 123456 has 6 digits and 2 bytes hold 3, so the move fails instead of cutting digits
         // off.
         put(t.src, scaled(123456, 0));
         t.emit(inst::scaled_to_pd{.length = 2, .scale = 0});
       },
       kRunError, nullptr},
      {"packed of 16 bytes with 17 digits to scaled",
       [](Utility& t, ii_blk&) {
         // The scaled form holds 15 digits, so 2 of the 17 have to go. There are 4 decimals to
         // take them from: the last two digits, 67, are dropped without rounding and the scale
         // falls from 4 to 2.
         put(t.src, packed(__int128{12345678901234567}, 16));
         t.emit(inst::pd_to_scaled{.source_scale = 4, .source_length = 16});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 9), scaled(123456789012345, 2)); }},
      {"packed with too few decimals to drop",
       [](Utility& t, ii_blk&) {
         // With one decimal there is one digit to drop, which leaves 16. Integer digits are not
         // given up, so the move fails.
         put(t.src, packed(__int128{12345678901234567}, 16));
         t.emit(inst::pd_to_scaled{.source_scale = 1, .source_length = 16});
       },
       kRunError, nullptr},
      {"packed to a shorter packed",
       [](Utility& t, ii_blk&) {
         // The source is longer than the target, but -42 needs 2 of the 3 digits that 2 bytes
         // hold. The value decides whether it fits, not the length.
         put(t.src, packed(-42, 8));
         t.emit(inst::pd_to_pd{.source_length = 8, .length = 2});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 2), packed(-42, 2)); }},
      {"packed losing digits",
       [](Utility& t, ii_blk&) {
         put(t.src, packed(12345, 8));
         t.emit(inst::pd_to_pd{.source_length = 8, .length = 2});
       },
       kRunError, nullptr},
      {"packed rescaled down rounds",
       [](Utility& t, ii_blk&) {
         // A negative shift drops decimals: 12345 shifted by -2 is 123.45, which rounds to 123.
         // The field is unsigned, so the -2 is passed as its two's complement.
         put(t.src, packed(12345, 4));
         t.emit(inst::pd_rescale{.source_length = 4, .length = 3, .shift = static_cast<uint32_t>(-2)});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 3), packed(123, 3)); }},
      {"text to packed in register 3's work register",
       [](Utility& t, ii_blk&) {
         put(t.src, std::string("1.5"));
         t.emit(inst::text_to_pd{.scale = 2, .source_length = 3, .reg = 3});
       },
       0,
       [](Utility&, ii_blk& blk) {
         // The result goes to the work area of register 3, but the register's operand pointer is
         // not turned to it. Code that wants to use the number as an operand has to set that
         // pointer itself.
         EXPECT_NE(blk.opnd[2], blk.work[2]);
         EXPECT_EQ(bytes(blk.work[2], 16), packed(150, 16));
       }},
      {"a binary of 2 bytes read unsigned",
       [](Utility& t, ii_blk& blk) {
         put_u16(t.src, 0, 0xFFFF);
         // bin_to_pd reads its source through the register it names, and register 4 is opnd[3].
         // The result is then read through the same pointer as 16 packed bytes.
         blk.opnd[3] = t.src;
         t.emit(inst::bin_to_pd{.is_signed = 0, .length = 2, .reg = 4});
       },
       0, [](Utility&, ii_blk& blk) { EXPECT_EQ(bytes(blk.opnd[3], 16), packed(65535, 16)); }},
      {"a binary of 2 bytes read signed",
       [](Utility& t, ii_blk& blk) {
         // The same two bytes as in the case before, FF FF, now give -1 instead of 65535. The
         // is_signed field alone makes the difference.
         put_u16(t.src, 0, 0xFFFF);
         blk.opnd[3] = t.src;
         t.emit(inst::bin_to_pd{.is_signed = 1, .length = 2, .reg = 4});
       },
       0, [](Utility&, ii_blk& blk) { EXPECT_EQ(bytes(blk.opnd[3], 16), packed(-1, 16)); }},
  });
}

// A logic value is one character: '1', '0' or a blank for neither. The blank survives the
// conversions from alpha and to text and is not turned into a "no".
TEST_F(Utility, LogicValues) {
  auto alpha = [](char c) {
    return [=](Utility& t, ii_blk&) {
      t.src[0] = static_cast<uint8_t>(c);
      t.emit(inst::alpha_to_log{});
    };
  };
  auto logic_is = [](char c) { return [=](Utility& t, ii_blk&) { EXPECT_EQ(t.dst[0], static_cast<uint8_t>(c)); }; };
  run_cases(*this, {
      {"Y", alpha('Y'), 0, logic_is('1')},
      {"0", alpha('0'), 0, logic_is('0')},
      {"N", alpha('N'), 0, logic_is('0')},
      {"n", alpha('n'), 0, logic_is('0')},
      {"blank", alpha(' '), 0, logic_is(' ')},
      {"binary 0",
       [](Utility& t, ii_blk&) {
         put_u32(t.src, 0, 0);
         t.emit(inst::bin_to_log{.length = 4});
       },
       0, logic_is('0')},
      {"binary 256 of 2 bytes",
       [](Utility& t, ii_blk&) {
         // 256 has a zero low byte, so the conversion must look at both bytes to find that the
         // number is not zero.
         put_u16(t.src, 0, 256);
         t.emit(inst::bin_to_log{.length = 2});
       },
       0, logic_is('1')},
      {"1 to binary at scale 2",
       [](Utility& t, ii_blk&) {
         // A true value becomes 1 at the target's scale, which is 100 at scale 2 here and 1000 at
         // scale 3 in the packed case.
         t.src[0] = '1';
         t.emit(inst::log_to_bin{.digits = 3, .scale = 2});
       },
       0, [](Utility&, ii_blk& blk) { EXPECT_EQ(get_u32(blk.work[1], 0), 100u); }},
      {"1 to packed at scale 3",
       [](Utility& t, ii_blk&) {
         t.src[0] = '1';
         t.emit(inst::log_to_pd{.length = 3, .digits = 5, .scale = 3});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 3), packed(1000, 3)); }},
      {"1 to text",
       [](Utility& t, ii_blk&) {
         // The text goes to register 1's work area and not to dst. The check reads 32 bytes there,
         // a "Y" and 31 blanks, so the padding is part of what the instruction promises.
         t.src[0] = '1';
         t.emit(inst::log_to_text{});
       },
       0, [](Utility&, ii_blk& blk) { EXPECT_EQ(std::string(reinterpret_cast<char*>(blk.work[0]), 32), "Y" + std::string(31, ' ')); }},
      {"0 to text",
       [](Utility& t, ii_blk&) {
         t.src[0] = '0';
         t.emit(inst::log_to_text{});
       },
       0, [](Utility&, ii_blk& blk) { EXPECT_EQ(blk.work[0][0], 'N'); }},
      {"blank to text",
       [](Utility& t, ii_blk&) {
         t.src[0] = ' ';
         t.emit(inst::log_to_text{});
       },
       0, [](Utility&, ii_blk& blk) { EXPECT_EQ(blk.work[0][0], ' '); }},
      {"0 to scaled",
       [](Utility& t, ii_blk&) {
         t.src[0] = '0';
         t.emit(inst::log_to_scaled{});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 9), scaled(0, 0)); }},
  });
}

TEST_F(Utility, MovesCopyFirstByteFirst) {
  run_cases(*this, {
      {"move",
       [](Utility& t, ii_blk&) {
         put(t.src, std::string("ABCDEF"));
         t.emit(inst::move{.length = 4});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 5), bytes(reinterpret_cast<const uint8_t*>("ABCD."), 5)); }},
      {"an overlapping move repeats its pattern",
       [](Utility& t, ii_blk& blk) {
         // Source and target overlap by 2 bytes. Copying upwards byte by byte reads back what was
         // just written, so "xy" turns into "xyxyxy". A copy that protects overlapping memory
         // would give "xyxy" followed by dots.
         put(t.dst, std::string("xy"));
         blk.opnd[0] = t.dst + 2;
         blk.opnd[1] = t.dst;
         t.emit(inst::move{.length = 4});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 7), bytes(reinterpret_cast<const uint8_t*>("xyxyxy."), 7)); }},
      {"move and pad",
       [](Utility& t, ii_blk&) {
         put(t.src, std::string("AB"));
         // Two bytes are copied and three blanks follow; the sixth byte must still be a dot.
         t.emit(inst::move_pad{.length = 2, .blanks = 3});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(bytes(t.dst, 6), bytes(reinterpret_cast<const uint8_t*>("AB   ."), 6)); }},
      {"one byte",
       [](Utility& t, ii_blk&) {
         t.src[0] = 'Q';
         t.emit(inst::move_byte{});
       },
       0, [](Utility& t, ii_blk&) { EXPECT_EQ(t.dst[0], 'Q'); }},
  });
}

TEST_F(Utility, RegistersAndLengths) {
  // Puts the length into an area of its own, as a 9-byte scaled number or a 4-byte binary, because
  // the instruction finds it through the area's reference and not through a register.
  auto length_field = [](bool packed_field, int32_t v, uint16_t minimum, uint16_t maximum) {
    return [=](Utility& t, ii_blk&) {
      if (packed_field) {
        const uint32_t ira = t.area(9);
        put(t.area_bytes(ira), scaled(v, 0));
        t.emit(inst::len_pd_2{.area = ira, .minimum = minimum, .maximum = maximum});
      } else {
        const uint32_t ira = t.area(4);
        put_u32(t.area_bytes(ira), 0, static_cast<uint32_t>(v));
        t.emit(inst::len_bin_2{.area = ira, .minimum = minimum, .maximum = maximum});
      }
    };
  };
  auto length_is = [](uint16_t n) { return [=](Utility&, ii_blk& blk) { EXPECT_EQ(blk.len[1], n); }; };
  // The address moves by (occurrence - 1) * element_length from where the register points, so
  // occurrence 3 with 5-byte elements gives dst + 10. The register must hold the address of the
  // first element beforehand.
  auto occurrence = [](int32_t v, uint16_t maximum) {
    return [=](Utility& t, ii_blk& blk) {
      const uint32_t ira = t.area(4);
      put_u32(t.area_bytes(ira), 0, static_cast<uint32_t>(v));
      blk.opnd[2] = t.dst;
      t.emit(inst::occ_bin{.occurrence_field = ira, .element_length = 5, .maximum = maximum, .reg = 3});
    };
  };
  // A maximum of 0 means that there is no upper limit, which is why 70000 passes; it is then held
  // at 65535. A negative length counts as below the minimum even when the minimum is 0.
  // Occurrences count from 1, so 0 is refused like a negative one.
  run_cases(*this, {
      {"packed length 70000 holds at 65535", length_field(true, 70000, 0, 0), 0, length_is(65535)},
      {"packed length below its minimum", length_field(true, 2, 3, 0), 300370, nullptr},
      {"binary length above its maximum", length_field(false, 11, 0, 10), 300360, nullptr},
      {"binary length -1", length_field(false, -1, 0, 0), 300370, nullptr},
      {"binary length within its bounds", length_field(false, 7, 3, 10), 0, length_is(7)},
      {"set length", [](Utility& t, ii_blk&) { t.emit(inst::set_len_2{.value = 12}); }, 0, length_is(12)},
      {"occurrence 3", occurrence(3, 0), 0,
       [](Utility& t, ii_blk& blk) { EXPECT_EQ(blk.opnd[2], t.dst + 10); }},
      {"occurrence 0", occurrence(0, 0), 102710, nullptr},
      {"a negative occurrence", occurrence(-2, 0), 102710, nullptr},
      {"occurrence above its maximum", occurrence(5, 4), 102710, nullptr},
      {"packed occurrence takes the integer part",
       [](Utility& t, ii_blk& blk) {
         const uint32_t ira = t.area(9);
         // 27 at scale 1 is 2.7. The decimals are cut off and not rounded, which gives occurrence
         // 2 and the address dst + 4; rounding would give dst + 8.
         put(t.area_bytes(ira), scaled(27, 1));
         blk.opnd[0] = t.dst;
         t.emit(inst::occ_pd{.occurrence_field = ira, .element_length = 4, .maximum = 0, .reg = 1});
       },
       0, [](Utility& t, ii_blk& blk) { EXPECT_EQ(blk.opnd[0], t.dst + 4); }},
      {"an element of an area",
       [](Utility& t, ii_blk&) {
         // The setup keeps the area's reference in last so that the check can work out the
         // address: occurrence 3 of 8-byte elements lies 16 bytes in.
         t.last = t.area(40);
         t.emit(inst::ld_occ_4{.area = t.last, .element_length = 8, .occurrence = 3});
       },
       0, [](Utility& t, ii_blk& blk) { EXPECT_EQ(blk.opnd[3], t.area_bytes(t.last) + 16); }},
      {"a constant and a control-block field",
       [](Utility& t, ii_blk&) { t.emit(inst::cnst_3{.data = kCtlReferenceBase + 425}); }, 0,
       [](Utility&, ii_blk& blk) { EXPECT_EQ(blk.opnd[2], reinterpret_cast<uint8_t*>(&ctl) + 425); }},
  });
}

TEST_F(Utility, BranchesAndTheNullShortcut) {
  // "TT": both levels must be true; an undefined word does not match.
  run_cases(*this, {
      {"undefined levels skip a TT statement",
       [](Utility& t, ii_blk&) { t.emit(inst::branch{.target = {1, 64}, .mask = 0x17F}); }, 0,
       [](Utility& t, ii_blk& blk) { EXPECT_EQ(blk.ip, t.at({1, 64})); }},
      {"true levels run it",
       [](Utility& t, ii_blk& blk) {
         // 0x15F has no bit that the mask 0x17F lacks, so the statement is not skipped. Execution
         // goes on at 1:12, right behind the branch.
         blk.cond = 0x15F;
         t.emit(inst::branch{.target = {1, 64}, .mask = 0x17F});
       },
       0, [](Utility& t, ii_blk& blk) { EXPECT_EQ(blk.ip, t.at({1, 12})); }},
      {"a source that holds its null value",
       [](Utility& t, ii_blk&) {
         // The source equals its own null value, so the target gets the target's null value
         // instead of a converted one. The jump to 1:100 then passes over the conversion, which
         // has nothing left to do.
         put(t.src, std::string("\xFF\xFF"));
         t.emit(inst::null_shortcut{.length = 3, .null_value = t.constant("NUL"), .null_kind = 2, .source_length = 2,
                                    .source_null_value = t.constant("\xFF\xFF"), .source_null_kind = 2,
                                    .target = {1, 100}});
       },
       0,
       [](Utility& t, ii_blk& blk) {
         EXPECT_EQ(bytes(t.dst, 4), bytes(reinterpret_cast<const uint8_t*>("NUL."), 4));
         EXPECT_EQ(blk.ip, t.at({1, 100}));
       }},
      {"a source with a value",
       [](Utility& t, ii_blk&) {
         // The source differs from its null value, so dst stays as it was and execution goes on at
         // 1:28 with the instruction behind the shortcut.
         put(t.src, std::string("\x01\x02"));
         t.emit(inst::null_shortcut{.length = 3, .null_value = t.constant("NUL"), .null_kind = 2, .source_length = 2,
                                    .source_null_value = t.constant("\xFF\xFF"), .source_null_kind = 2,
                                    .target = {1, 100}});
       },
       0,
       [](Utility& t, ii_blk& blk) {
         EXPECT_EQ(t.dst[0], '.');
         EXPECT_EQ(blk.ip, t.at({1, 28}));
       }},
  });
}

// The areas the process runtime keeps (its sum table, the accumulator of a
// sum entry, the scan record), the plain branch and the abort.
uint8_t g_sums[3 * 28];
// Five accumulators of 9 bytes each. The tests use the one at index 2, so an address taken from
// the start of the array by mistake would show.
uint8_t g_buckets[5 * 9];
uint8_t g_scan[100];

TEST_F(Utility, ProcessAreasBranchAndAbort) {
  process_seams.sum_entry = [](pcb*, uint32_t index) -> uint8_t* { return index < 3 ? g_sums + 28 * index : nullptr; };
  process_seams.sum_accumulator = [](pcb*, uint8_t* entry) -> uint8_t* {
    // Only the entry at index 1 has an accumulator. The others answer nullptr, which the case with
    // g_sums itself, entry 0, makes use of.
    return entry == g_sums + 28 ? g_buckets + 9 * 2 : nullptr;
  };
  process_seams.scan_record = [](pcb*) -> uint8_t* { return g_scan; };
  // reg counts from 0 here, while the instructions count from 1: register 3 in an instruction is
  // checked as reg_is(2, ...).
  auto reg_is = [](int reg, uint8_t* p) { return [=](Utility&, ii_blk& blk) { EXPECT_EQ(blk.opnd[reg], p); }; };
  // These failures go to the reports and leave the instruction without passing through error_stop,
  // so the cases expect no raised message and the report text is the proof.
  auto leaves = [](const char* report) {
    return [=](Utility& t, ii_blk&) { EXPECT_TRUE(t.reported(report)) << report; };
  };
  run_cases(*this, {
      {"sum entry 1 into register 3", [](Utility& t, ii_blk&) { t.emit(inst::ib_184{.value = 1, .reg = 3}); }, 0,
       reg_is(2, g_sums + 28)},
      {"a sum entry the table does not have",
       [](Utility& t, ii_blk&) { t.emit(inst::ib_184{.value = 7, .reg = 1}); }, 0,
       leaves("inst_ira_sum() - the process has no such sum entry")},
      {"its accumulator",
       [](Utility& t, ii_blk& blk) {
         // The instruction reads the entry's address from the register and replaces it with the
         // accumulator's, so the same register serves as input and output. Bucket 2 starts at byte
         // 18.
         blk.opnd[3] = g_sums + 28;
         t.emit(inst::ib_186{.reg = 4});
       },
       0, reg_is(3, g_buckets + 18)},
      {"an entry without accumulator",
       [](Utility& t, ii_blk& blk) {
         blk.opnd[0] = g_sums;
         t.emit(inst::ib_186{.reg = 1});
       },
       0, leaves("inst_ira_bucket() - the sum entry has no accumulator")},
      {"the scan record at an offset", [](Utility& t, ii_blk&) { t.emit(inst::ib_188{.reg = 2, .value = 40}); }, 0,
       reg_is(1, g_scan + 40)},
      {"a register outside 1-4 changes nothing",
       [](Utility& t, ii_blk&) { t.emit(inst::ib_188{.reg = 5, .value = 40}); }, 0,
       [](Utility& t, ii_blk& blk) {
         // Unlike a missing sum entry, a bad register number is reported and execution carries on:
         // the address has moved to 1:8, behind the instruction.
         EXPECT_TRUE(t.reported("inst_ira_scan() - unexpected case switch"));
         EXPECT_EQ(blk.ip, t.at({1, 8}));
       }},
      {"branch", [](Utility& t, ii_blk&) { t.emit(inst::jump{.target = {1, 64}, .mask = 0}); }, 0,
       [](Utility& t, ii_blk& blk) { EXPECT_EQ(blk.ip, t.at({1, 64})); }},
      {"abort raises its message",
       [](Utility& t, ii_blk&) { t.emit(inst::abort{.message = 102710, .data = t.constant("DATA")}); }, 102710,
       nullptr},
  });
}

}  // namespace
}  // namespace vorn::test
