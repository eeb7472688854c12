// The alpha type area of a conversion block: its set-up from a field's
// description, the display's rows and columns, and its stored image.
#include "core/alpha_area.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "support/test_env.h"

namespace vorn {
namespace {

TEST(AlphaArea, RowsAndColumnsOfTheDisplay) {
  struct Case {
    const char* what;
    uint32_t rows, columns;
    int32_t item_column;
    uint32_t window;
    int32_t want_rows, want_columns;
  };
  const Case cases[] = {
      {"both given", 4, 20, 1, 0, 4, 20},
      {"rows only", 3, 32767, 1, 0, 3, 34},
      {"rows only, cut by the window", 3, 0, 60, 80, 3, 21},
      {"rows only, inside the window", 3, 0, 10, 80, 3, 34},
      {"columns only", 0, 12, 1, 0, 1, 12},
      {"neither: the length", 1, 32767, 1, 0, 1, 100},
      {"neither: the window's room", 0, 0, 50, 80, 1, 31},
  };
  for (const Case& c : cases) {
    alpha_field_source src;
    src.stored_len = 100;
    src.rows = c.rows;
    src.columns = c.columns;
    src.item_column = c.item_column;
    cnv_alpha_area area{};
    int32_t rows = 0, columns = 0;
    set_cnv_alpha(&area, src, c.window, &rows, &columns);
    EXPECT_EQ(rows, c.want_rows) << c.what;
    EXPECT_EQ(columns, c.want_columns) << c.what;
  }
}

TEST(AlphaArea, SetUpFromTheSourceItem) {
  const std::string mask = std::string("###-####") + std::string(52, ' ');
  alpha_field_source src;
  src.stored_len = 8;
  src.storage_mask = mask.data();
  src.fill = '*';
  src.justification_code = 3;
  src.word_wrap = 1;
  src.case_byte = 'U';
  src.text_flag = 1;
  cnv_alpha_area area{};
  int32_t rows, columns;
  set_cnv_alpha(&area, src, 0, &rows, &columns);
  EXPECT_EQ(area.justification, kJustRight | kJustWrapped);
  EXPECT_EQ(area.fill, '*');
  EXPECT_EQ(std::string(area.mask, 60), mask);
  EXPECT_EQ(area.mask_kind, 0);
  EXPECT_EQ(area.always_one, 1);
  EXPECT_EQ(area.token_handle, 0u);
  EXPECT_EQ(area.token_kind, 255);
  EXPECT_EQ(area.case_byte, 'U');
  EXPECT_EQ(area.text_flag, 1);

  // A token field: the token text's length makes the display, handle 1
  // until the token cache gives the group's.
  src.token_kind = 0;
  src.token_text_len = 30;
  src.token_appl = "DEM";
  const std::string domain = "COLOURS" + std::string(15, ' ');
  src.token_domain = domain.data();
  set_cnv_alpha(&area, src, 0, &rows, &columns);
  EXPECT_EQ(columns, 30);
  EXPECT_EQ(area.token_handle, 1u);
  EXPECT_EQ(std::string(area.token_appl, 3), "DEM");
  EXPECT_EQ(std::string(area.token_domain, 22), domain);

  const uint8_t codes[] = {1, 2, 3, 4, 0, 9};
  const uint8_t bits[] = {kJustLeft, kJustSpread, kJustRight, kJustCentre, kJustAsIs, kJustAsIs};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(alpha_justification_bits(codes[i], false), bits[i]) << int(codes[i]);
}

TEST(AlphaArea, StoredImageHasTheBlocksOffsets) {
  cnv_alpha_area area{};
  area.mask_kind = 1;
  area.justification = kJustCentre;
  area.fill = '_';
  std::memcpy(area.mask, "##/##", 5);
  area.always_one = 1;
  area.token_handle = 0x01020304;
  area.token_kind = 0;
  std::memcpy(area.token_appl, "DEM", 3);
  area.token_as_text = 1;
  uint8_t image[200] = {};
  cnv_alpha_area_store(area, image);
  EXPECT_EQ(image[36], 1);
  EXPECT_EQ(image[38], kJustCentre);
  EXPECT_EQ(image[39], '_');
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 40, 5), "##/##");
  EXPECT_EQ(image[101], 1);
  EXPECT_EQ(image[104], 4);  // little-endian
  EXPECT_EQ(image[107], 1);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(image) + 109, 3), "DEM");
  EXPECT_EQ(image[135], 1);
  cnv_alpha_area back{};
  cnv_alpha_area_load(back, image);
  EXPECT_EQ(std::memcmp(&back, &area, sizeof area), 0);
}

}  // namespace
}  // namespace vorn
