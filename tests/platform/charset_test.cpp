#include "platform/charset.h"

#include <gtest/gtest.h>

namespace vorn {
namespace {

TEST(Charset, EveryByteComesBackAndTheTableMatchesTheCodePage) {
  for (int b = 0; b < 256; ++b)
    EXPECT_EQ(unicode_to_cp1252(cp1252_to_unicode(static_cast<uint8_t>(b))), b) << b;
  struct Pair {
    uint8_t byte;
    char32_t code_point;
  } pairs[] = {{0x41, U'A'}, {0x80, U'€'}, {0x8A, U'Š'}, {0x99, U'™'}, {0x9F, U'Ÿ'}, {0xA0, 0xA0}, {0xE9, U'é'}, {0xFF, U'ÿ'}};
  for (const Pair& p : pairs) EXPECT_EQ(cp1252_to_unicode(p.byte), p.code_point) << int(p.byte);
  // Characters the code page lacks, and the C1 controls it puts letters in.
  for (char32_t cp : {char32_t{0x100}, char32_t{0x4E2D}, char32_t{0x1F600}, char32_t{0x80}, char32_t{0x9F}})
    EXPECT_EQ(unicode_to_cp1252(cp), -1) << std::hex << static_cast<uint32_t>(cp);
}

}  // namespace
}  // namespace vorn
