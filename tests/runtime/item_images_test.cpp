// An item's conversion block kept decoded in its table entry: what it gives
// is what cnv_load gives for the record's block as it stands now.
#include "runtime/frames/item_images.h"

#include <gtest/gtest.h>

#include <cstring>

#include "compiled/compiled_records.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"

namespace vorn::test {
namespace {

// A logic item's stored block of one row of `columns`.
void store_logic_block(ItemEntry& entry, int32_t columns, uint32_t value_ref) {
  cnv block;
  block.data_type = kCnvTypeLogic;
  block.stored_len = 1;
  block.rows = 1;
  block.columns = columns;
  block.display_size = static_cast<uint16_t>(columns);
  block.row_stride = static_cast<uint32_t>(columns);
  std::memcpy(block.logic.yes_no, "YyNn", 4);
  block.refs.value = value_ref;
  cnv_store(block, entry.record.data() + kCitmCnv.offset);
}

TEST(ItemDecodedConversion, FollowsTheRecordsStoredBlock) {
  ItemEntry entry;
  entry.record.assign(kCitm.size, 0);
  store_logic_block(entry, 1, 7);
  const cnv* first = item_decoded_conversion(entry);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->columns, 1);
  EXPECT_EQ(first->refs.value, 7u);
  EXPECT_EQ(first->value, nullptr) << "addresses are the caller's to set";
  EXPECT_EQ(item_decoded_conversion(entry), first) << "an unchanged block is not decoded again";

  // A copy of the entry keeps the block it had when the original changes.
  const ItemEntry copy = entry;
  store_logic_block(entry, 3, 9);
  const cnv* changed = item_decoded_conversion(entry);
  ASSERT_NE(changed, nullptr);
  EXPECT_EQ(changed->columns, 3);
  EXPECT_EQ(changed->display_size, 3);
  EXPECT_EQ(changed->refs.value, 9u);
  ASSERT_NE(copy.decoded, nullptr);
  EXPECT_EQ(copy.decoded->block.columns, 1);

  // A block cnv_load refuses gives none, until the record is sound again.
  put_u16(entry.record.data(), kCitmCnv.offset + kCnvImage.field("display_size").offset, 5);
  EXPECT_EQ(item_decoded_conversion(entry), nullptr);
  EXPECT_EQ(item_decoded_conversion(entry), nullptr);
  store_logic_block(entry, 2, 4);
  const cnv* sound = item_decoded_conversion(entry);
  ASSERT_NE(sound, nullptr);
  EXPECT_EQ(sound->columns, 2);

  // A record too short to hold a block has none.
  ItemEntry short_entry;
  short_entry.record.assign(kCitmCnv.offset + 10, 0);
  EXPECT_EQ(item_decoded_conversion(short_entry), nullptr);
}

}  // namespace
}  // namespace vorn::test
