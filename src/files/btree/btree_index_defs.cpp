// Index definitions: finding an index by its segments, adding a new one.
#include "files/btree/btree_internal.h"

namespace vorn {

using namespace btree;

namespace {

// Segments must agree in type, length, offset and order; the same segments in another order make a
// different index.
bool same_segments(const uint8_t* def, const bt_keydef& k) {
  if (get_u8(def, kDefSegmentCount) != k.segment_count) return false;
  for (int i = 0; i < k.segment_count; ++i) {
    const uint32_t at = segment_offset(i);
    if (get_u8(def, at + kSegType) != k.segments[i].type || get_u8(def, at + kSegLength) != k.segments[i].length ||
        get_u16(def, at + kSegOffset) != k.segments[i].offset)
      return false;
  }
  return true;
}

// Clearing first leaves the unused segment places zero. k.key_length must already be set, which
// bt_add_keydef does before its search.
void store_definition(uint8_t* def, const bt_keydef& k, int number, uint32_t root) {
  std::memset(def, 0, kIndexDef.size);
  put_u32(def, kDefRoot, root);
  put_u8(def, kDefNumber, static_cast<uint8_t>(number));
  put_u8(def, kDefSegmentCount, k.segment_count);
  put_u16(def, kDefKeyLength, k.key_length);
  for (int i = 0; i < k.segment_count; ++i) {
    const uint32_t at = segment_offset(i);
    put_u8(def, at + kSegType, k.segments[i].type);
    put_u8(def, at + kSegLength, k.segments[i].length);
    put_u16(def, at + kSegOffset, k.segments[i].offset);
  }
}

}  // namespace

uint16_t bt_add_keydef(bt_access* access, bt_keydef* keydef, bool create) {
  if (!(access->flags & kBtInUse)) return finish(access, kBtNotInUse);
  // Read again so that the search and the count start from the indexes now in the file.
  if (uint16_t st = load_header(access)) return finish(access, st);
  if (keydef->segment_count < 1 || keydef->segment_count > kMaxSegments) return finish(access, kBtNoIndex);
  int key_length = 0;
  for (int i = 0; i < keydef->segment_count; ++i) key_length += keydef->segments[i].length;
  if (key_length < 1 || key_length > kMaxKeyLen) return finish(access, kBtNoIndex);
  keydef->key_length = static_cast<uint16_t>(key_length);

  uint8_t* header = access->file->header;
  const int count = get_u8(header, kHdrIndexCount);
  for (int i = 0; i < count; ++i) {
    if (same_segments(header + index_def_offset(i), *keydef)) {
      keydef->number = i;
      bt_slct_key(access, i);
      return finish(access, kBtOk);
    }
  }
  if (!create || count >= kMaxIndexes) return finish(access, kBtNoIndex);

  Page root(key_length);
  if (uint16_t st = new_page(access, root)) return finish(access, st);
  // new_page fills the page with 0x82, so down pointer 0 would read as a child's seek; it must be
  // 0 for the empty root to count as a leaf.
  root.set_down(0, 0);
  if (uint16_t st = write_page(access, root)) return finish(access, st);
  // The definition and the count follow only once the root page is written, so a failure before
  // this adds no index. With two indexes present, the new one goes to offset 16 + 2 x 72 = 160 and
  // the count becomes 3.
  store_definition(header + index_def_offset(count), *keydef, count, root.seek);
  put_u8(header, kHdrIndexCount, static_cast<uint8_t>(count + 1));
  if (uint16_t st = write_header(access)) return finish(access, st);
  keydef->number = count;
  bt_slct_key(access, count);
  // Must come after bt_slct_key, which sets the access's status to kBtOk; kBtNewIndex tells the
  // caller that the index was just made and is empty.
  return finish(access, kBtNewIndex);
}

}  // namespace vorn
