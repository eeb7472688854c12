// An independent reader of index files for the tests: it parses the ".key"
// bytes with its own offsets (written from the format's tables, not taken
// from the engine) and checks every structural rule of the file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace vorn::test {

struct KeyEntry {
  uint32_t record_seek;
  const uint8_t* key;  // into the report's copy of the file
};

struct KeyFileReport {
  std::string error;                 // empty when the file is sound
  std::vector<uint8_t> bytes;        // the file as read
  std::vector<KeyEntry> entries;     // index's keys in tree order
  std::vector<uint32_t> free_pages;  // free list order
  uint32_t root = 0;
  uint32_t end_of_file = 0;
  int depth = 0;                     // levels of index's tree
  int pages = 0;                     // pages of index's tree
};

// Compares two keys of the index being checked: <0, 0, >0.
using KeyOrder = std::function<int(const uint8_t*, const uint8_t*)>;

// Checks the header, the free list and every index's tree: keys ascending in
// each page and within their parents' bounds (by order, for index), counts
// (at most m - 1; at least 1 below the root; an empty root only as a leaf),
// leaves all at one depth, parent pointers, no page reached twice, and every
// page either in a tree or on the free list. Fills the entries of index.
KeyFileReport check_key_file(const std::string& path, int index, const KeyOrder& order);

}  // namespace vorn::test
