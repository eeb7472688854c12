/*
 * Loads a whole key file and checks its structure from the raw bytes. The header comes first, then
 * the free list, then a Walk down the tree of each index in turn. One set of page seeks is shared
 * by the free list and the trees, so a page used twice is caught wherever the second use is, and
 * the final size of the set shows whether pages were left out. The first error ends the check,
 * leaving the report filled only as far as it got.
 */
#include "key_file_checker.h"

#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace vorn::test {

namespace {

// Low byte first: the bytes 00 06 00 00 read as 1536. There is no bounds check here, so the offset
// has to be tested beforehand.
uint32_t u32(const std::vector<uint8_t>& f, size_t at) {
  return uint32_t(f[at]) | uint32_t(f[at + 1]) << 8 | uint32_t(f[at + 2]) << 16 | uint32_t(f[at + 3]) << 24;
}
uint16_t u16(const std::vector<uint8_t>& f, size_t at) { return uint16_t(f[at] | f[at + 1] << 8); }

struct Walk {
  const std::vector<uint8_t>& file;
  uint32_t eof;
  int key_length;
  int max_keys;
  const KeyOrder* order;  // null: only structure
  std::set<uint32_t>* seen;
  std::vector<KeyEntry>* out;
  int leaf_depth = -1;
  int pages = 0;
  std::string error;

  // Pages start behind the 1536-byte header, so valid seeks are 1536, 3584, 5632 and so on, as
  // long as the whole page lies before eof.
  bool page_ok(uint32_t seek) const {
    return seek >= 1536 && (seek - 1536) % 2048 == 0 && seek + 2048 <= eof;
  }
  std::string at(uint32_t seek) const { return " (page " + std::to_string(seek) + ")"; }

  // lo/hi: keys the page's keys must lie strictly between (null: open).
  void visit(uint32_t seek, uint32_t parent, int depth, const uint8_t* lo, const uint8_t* hi) {
    if (!error.empty()) return;
    if (!page_ok(seek)) { error = "bad page seek" + at(seek); return; }
    // Inserting before going down means that a pointer back up the tree ends here instead of
    // recursing forever.
    if (!seen->insert(seek).second) { error = "page reached twice" + at(seek); return; }
    ++pages;
    const size_t p = seek;
    if (u32(file, p) != parent) { error = "wrong parent pointer" + at(seek); return; }
    const int count = u16(file, p + 4);
    const bool leaf = u32(file, p + 8) == 0;
    if (count > max_keys - 1) { error = "page over full" + at(seek); return; }
    if (parent != 0 && count < 1) { error = "empty page below the root" + at(seek); return; }
    if (parent == 0 && count == 0 && !leaf) { error = "empty inner root" + at(seek); return; }
    // An entry is a down pointer, a record seek and the key. With 6-byte keys the stride is 14, so
    // key 0 is at offset 16 and key 1 at 30. One more down pointer follows the last entry.
    const int stride = key_length + 8;
    auto key = [&](int i) { return file.data() + p + 16 + size_t(i) * stride; };
    auto down = [&](int i) { return u32(file, p + 8 + size_t(i) * stride); };
    // Only the first key is held against lo and only the last against hi; the neighbour compares
    // cover the rest. Equal keys count as out of order.
    for (int i = 0; order && i < count; ++i) {
      const uint8_t* left = i == 0 ? lo : key(i - 1);
      if (left && (*order)(left, key(i)) >= 0) { error = "keys out of order" + at(seek); return; }
      if (i == count - 1 && hi && (*order)(key(i), hi) >= 0) { error = "key beyond parent bound" + at(seek); return; }
    }
    if (leaf) {
      for (int i = 0; i <= count; ++i)
        if (down(i) != 0) { error = "leaf with a down pointer" + at(seek); return; }
      if (leaf_depth < 0) leaf_depth = depth;
      if (leaf_depth != depth) { error = "leaves at different depths" + at(seek); return; }
      for (int i = 0; out && i < count; ++i)
        out->push_back({u32(file, p + 12 + size_t(i) * stride), key(i)});
      return;
    }
    // Child i is visited before key i is stored, which puts the entries in ascending order.
    for (int i = 0; i <= count; ++i) {
      visit(down(i), seek, depth + 1, i == 0 ? lo : key(i - 1), i == count ? hi : key(i));
      if (!error.empty()) return;
      if (i < count && out)
        out->push_back({u32(file, p + 12 + size_t(i) * stride), key(i)});
    }
  }
};

}  // namespace

KeyFileReport check_key_file(const std::string& path, int index, const KeyOrder& order) {
  KeyFileReport r;
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  // The entries point into this buffer, so it must not be resized once a walk has started.
  std::vector<uint8_t>& f = r.bytes;
  // A file that can't be opened gives an empty buffer, which the length check below reports.
  f.resize(in ? size_t(in.tellg()) : 0);
  in.seekg(0);
  in.read(reinterpret_cast<char*>(f.data()), std::streamsize(f.size()));
  if (f.size() < 1536) { r.error = "file shorter than its header"; return r; }
  if (u16(f, 0) != 1) { r.error = "version is not 1"; return r; }
  if (u16(f, 12) != 2048) { r.error = "page size is not 2048"; return r; }
  // Sixteen definitions of 72 bytes from offset 16 end at 1168.
  for (size_t i = 1168; i < 1536; ++i)
    if (f[i] != 0) { r.error = "header block not zero after 1168 bytes"; return r; }
  r.end_of_file = u32(f, 8);
  if (r.end_of_file != f.size()) { r.error = "end-of-file seek is not the file size"; return r; }
  const int indexes = f[14];
  if (indexes > 16 || index >= indexes) { r.error = "bad index count"; return r; }

  std::set<uint32_t> seen;
  Walk free_walk{f, r.end_of_file, 0, 0, nullptr, &seen, nullptr, -1, 0, {}};
  for (uint32_t seek = u32(f, 4); seek != 0; seek = u32(f, seek)) {
    if (!free_walk.page_ok(seek)) { r.error = "bad free page seek"; return r; }
    if (!seen.insert(seek).second) { r.error = "free list loops or repeats a page"; return r; }
    if (u16(f, seek + 4) != 0) { r.error = "free page with a key count"; return r; }
    r.free_pages.push_back(seek);
  }
  for (int i = 0; i < indexes; ++i) {
    const size_t def = 16 + size_t(i) * 72;
    if (f[def + 4] != i) { r.error = "index number out of place"; return r; }
    const int segments = f[def + 5];
    int sum = 0;
    for (int s = 0; s < segments; ++s) sum += f[def + 8 + size_t(s) * 4 + 1];
    if (segments < 1 || segments > 16 || sum != u16(f, def + 6)) { r.error = "bad index definition"; return r; }
    // For a 6-byte key, 2036 / 14 gives 145, so a page may hold 144 keys. Only the requested index
    // gets an order and an entry list.
    Walk w{f, r.end_of_file, sum, 2036 / (sum + 8), i == index ? &order : nullptr, &seen,
           i == index ? &r.entries : nullptr, -1, 0, {}};
    w.visit(u32(f, def), 0, 0, nullptr, nullptr);
    if (!w.error.empty()) { r.error = "index " + std::to_string(i) + ": " + w.error; return r; }
    if (i == index) {
      r.root = u32(f, def);
      r.depth = w.leaf_depth + 1;
      r.pages = w.pages;
    }
  }
  // An end of file at 7680 means (7680 - 1536) / 2048 = 3 pages. Each seek in the set passed
  // page_ok, so the set can't be larger than this.
  const size_t all_pages = (r.end_of_file - 1536) / 2048;
  if (seen.size() != all_pages) {
    r.error = std::to_string(all_pages - seen.size()) + " pages neither in a tree nor free";
    return r;
  }
  return r;
}

}  // namespace vorn::test
