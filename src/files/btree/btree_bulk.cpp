// Filling an empty index from keys already in its order: the tree is built
// bottom up, a level at a time, its pages filled left to right. No page is
// split or shifted, and the new pages go to the file in one write.
#include <algorithm>
#include <vector>

#include "files/btree/btree_internal.h"
#include "files/descriptors/descriptor_cache.h"

namespace vorn {

using namespace btree;

namespace {

// The keys of one level and, above the leaves, the pages left and right of
// them: key i lies between child i and child i + 1.
struct Level {
  std::vector<uint32_t> recs;
  std::vector<const uint8_t*> keys;
  std::vector<uint32_t> children;  // empty for the leaves
};

// How many keys each page of a level takes when n keys are spread over
// pages of at most cap keys, each page but the last followed by the key that
// goes up to the level above: full pages from the left, and the last page
// never empty (a page other than the root holds at least one key).
std::vector<int> page_sizes(size_t n, int cap) {
  const size_t per_page = static_cast<size_t>(cap) + 1;
  const size_t pages = (n + 1 + per_page - 1) / per_page;
  std::vector<int> sizes(pages, cap);
  const size_t rest = n - (pages - 1) * per_page;
  sizes.back() = static_cast<int>(rest);
  if (rest == 0 && pages > 1) {
    sizes[pages - 2] -= 1;
    sizes.back() = 1;
  }
  return sizes;
}

class TreeBuilder {
 public:
  TreeBuilder(bt_access* a, const IndexShape& s, uint32_t root, uint16_t root_age)
      : a_(a), s_(s), root_(root), root_age_(root_age), first_(get_u32(a->file->header, kHdrEndOfFile)) {}

  // Lays out every level up to the root; the pages are kept in memory.
  uint16_t build(Level level) {
    for (int depth = 0; depth <= kMaxDepth; ++depth) {
      const std::vector<int> sizes = page_sizes(level.keys.size(), s_.max_keys - 1);
      if (uint64_t{next_seek_} + uint64_t{kPageSize} * sizes.size() > UINT32_MAX) return kBtNoSpace;
      Level up;
      size_t key = 0, child = 0;
      for (size_t p = 0; p < sizes.size(); ++p) {
        const bool root = sizes.size() == 1;
        PageView page = add_page(root);
        if (!level.children.empty()) adopt(page, 0, level.children[child++]);
        for (int i = 0; i < sizes[p]; ++i, ++key) {
          page.set_entry(i, level.recs[key], level.keys[key]);
          page.set_down(i + 1, level.children.empty() ? 0 : level.children[child]);
          if (!level.children.empty()) adopt(page, i + 1, level.children[child++]);
        }
        page.set_count(sizes[p]);
        if (root) return kBtOk;
        up.children.push_back(page_seek(page));
        if (key < level.keys.size()) {
          up.recs.push_back(level.recs[key]);
          up.keys.push_back(level.keys[key++]);
        }
      }
      level = std::move(up);
    }
    return damaged(a_, __LINE__, "bt_fill", root_);
  }

  // The new pages in one write, then the root over the empty one, then the
  // header that counts them.
  uint16_t write() {
    if (uint16_t st = write_pages()) return st;
    put_u16(root_page_.data(), kPageAge, root_age_);
    Page root(s_.key_length);
    std::copy(root_page_.begin(), root_page_.end(), root.storage);
    root.seek = root_;
    if (uint16_t st = write_page(a_, root)) return st;
    put_u32(a_->file->header, kHdrEndOfFile, first_ + static_cast<uint32_t>(pages_.size()));
    a_->page_buf.age = 0;
    return write_header(a_);
  }

 private:
  // A page as new pages are first written (filled with 0x82), age 1.
  PageView add_page(bool root) {
    std::vector<uint8_t>& into = root ? root_page_ : pages_;
    const size_t at = root ? 0 : pages_.size();
    into.resize(at + kPageSize, kNewPageFill);
    PageView page(into.data() + at, s_.key_length);
    page.set_parent(0);
    page.set_count(0);
    put_u16(page.bytes(), kPageAge, 1);
    page.set_down(0, 0);
    if (!root) next_seek_ += kPageSize;
    return page;
  }

  uint32_t page_seek(const PageView& page) const {
    if (page.bytes() == root_page_.data()) return root_;
    return first_ + static_cast<uint32_t>(page.bytes() - pages_.data());
  }

  // Child i of page is the page at seek, whose parent page becomes.
  void adopt(PageView& page, int i, uint32_t seek) {
    page.set_down(i, seek);
    put_u32(pages_.data() + (seek - first_), kPageParent, page_seek(page));
  }

  // The new pages, as many as one write takes at a time.
  uint16_t write_pages() {
    constexpr size_t kChunk = 256 * kPageSize;
    for (size_t done = 0; done < pages_.size(); done += kChunk) {
      const size_t n = std::min(kChunk, pages_.size() - done);
      clear_last_os_error();
      if (fd_pwrite(a_->file->slot, pages_.data() + done, n, first_ + static_cast<int64_t>(done)) !=
          static_cast<ByteCount>(n))
        return is_out_of_space(last_os_error()) ? kBtNoSpace : kBtWriteFailed;
    }
    return kBtOk;
  }

  bt_access* a_;
  const IndexShape& s_;
  uint32_t root_;
  uint16_t root_age_;
  uint32_t first_;  // the seek of the first new page: the file's end
  uint32_t next_seek_ = first_;
  std::vector<uint8_t> pages_;      // the new pages, in seek order
  std::vector<uint8_t> root_page_;  // the root, written over the empty root
};

}  // namespace

uint16_t bt_fill(bt_access* access, const uint8_t* keys, const uint32_t* record_seeks, size_t count) {
  IndexShape s;
  const LockedOperation op(access, &s);
  if (op.status()) return finish(access, op.status());
  uint32_t root = 0;
  if (uint16_t st = find_root(access, s, &root)) return finish(access, st);
  Page empty(s.key_length);
  if (uint16_t st = read_page(access, s, empty, root)) return finish(access, st);
  // The caller fills only the index of a file without records: keys there
  // would be damage.
  if (empty.count() != 0 || !empty.is_leaf()) return finish(access, damaged(access, __LINE__, "bt_fill", root));
  if (count == 0) return finish(access, kBtOk);
  Level leaves;
  leaves.recs.assign(record_seeks, record_seeks + count);
  leaves.keys.reserve(count);
  const size_t stride = static_cast<size_t>(s.key_length);
  for (size_t i = 0; i < count; ++i) {
    leaves.keys.push_back(keys + i * stride);
    if (i > 0 && compare_keys(s, leaves.keys[i - 1], leaves.keys[i], s.segments) >= 0)
      return finish(access, kBtDuplicate);
  }
  TreeBuilder tree(access, s, root, static_cast<uint16_t>(get_u16(empty.storage, kPageAge) + 1));
  if (uint16_t st = tree.build(std::move(leaves))) return finish(access, st);
  return finish(access, tree.write());
}

}  // namespace vorn
