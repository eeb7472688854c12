/*
 * Stores each keymap as a trie of key codes under a named handle and turns typed keys into option
 * codes by walking it. tm_load_keymap finds or makes the handle, then feeds its table to trie_add
 * one entry at a time, and tm_keymap_getkey reads the result. The handles form one global list and
 * keep their addresses across reloads, so callers may hold on to them.
 */
#include "terminal/keymaps/keymap_trie.h"

#include <cstring>
#include <new>

#include "core/pool_memory.h"
#include "terminal/keys/key_codes.h"
#include "terminal/keys/key_input.h"
#include "terminal/keys/replay_queue.h"

namespace vorn {

namespace {

tm_keymap* g_keymaps = nullptr;  // newest first

trie_node* new_node(int16_t key) {
  void* memory = mm_alloc_gen(sizeof(trie_node));
  if (!memory) return nullptr;
  auto* node = new (memory) trie_node{};
  node->key = key;
  return node;
}

// The node of key on the level that *level begins, made when missing;
// siblings stay in ascending order.
trie_node* level_node(trie_node** level, int16_t key) {
  // Following the link and not the node lets an insertion at the front, in the middle or at the
  // end use the same two assignments.
  trie_node** link = level;
  while (*link && (*link)->key < key) link = &(*link)->sibling;
  if (*link && (*link)->key == key) return *link;
  trie_node* node = new_node(key);
  if (!node) return nullptr;
  node->sibling = *link;
  *link = node;
  return node;
}

}  // namespace

trie_node* trie_add(trie_node** root, const uint16_t* sequence) {
  if (static_cast<int16_t>(sequence[0]) < 0) return nullptr;
  trie_node** level = root;
  trie_node* node = nullptr;
  for (int i = 0; i < kKeymapSequenceMax && static_cast<int16_t>(sequence[i]) >= 0; ++i) {
    node = level_node(level, static_cast<int16_t>(sequence[i]));
    if (!node) return nullptr;
    level = &node->child;
  }
  // Null for a repeated sequence makes the loader skip the option, so the first entry's option
  // stays.
  if (node->end) return nullptr;
  node->end = 1;
  return node;
}

void trie_free(trie_node* node) {
  while (node) {
    // The sibling is read before its node is released. Recursion goes only down the children, at
    // most 25 levels for sequences added by trie_add.
    trie_node* sibling = node->sibling;
    trie_free(node->child);
    mm_free_gen(node);
    node = sibling;
  }
}

tm_keymap* tm_load_keymap(const char name[10], const uint16_t* table) {
  tm_keymap* handle = g_keymaps;
  while (handle && std::memcmp(handle->name, name, 10) != 0) handle = handle->next;
  if (!handle) {
    handle = new (std::nothrow) tm_keymap{};
    if (!handle) return nullptr;
    std::memcpy(handle->name, name, 10);
    handle->next = g_keymaps;
    g_keymaps = handle;
  }
  // The old trie goes first, so a reload replaces the keymap and does not merge into it.
  trie_free(handle->root);
  handle->root = nullptr;
  for (const uint16_t* entry = table; static_cast<int16_t>(entry[0]) >= 0; entry += kKeymapEntryWords) {
    if (trie_node* end = trie_add(&handle->root, entry + 1)) end->option = entry[0];
  }
  return handle;
}

void tm_forget_keymaps() {
  for (tm_keymap* handle = g_keymaps; handle; handle = handle->next) handle->root = nullptr;
}

int32_t tm_keymap_getkey(tm_keymap* handle, uint8_t* is_option, uint16_t* row, uint16_t* col) {
  int32_t replayed;
  if (tm_macro_next(&replayed, is_option)) return replayed;
  *is_option = 0;
  uint32_t command = 0;
  if (!handle || !handle->root) return static_cast<int16_t>(tm_getkey(&command, row, col));
  const trie_node* level = handle->root;
  bool matched = false;
  for (;;) {
    const uint16_t code = tm_getkey(&command, row, col);
    if (code == kKeyCommand) {
      if (command == 0) return -1;
      *is_option = 1;
      return static_cast<int32_t>(command);
    }
    const auto key = static_cast<int16_t>(code);
    const trie_node* node = level;
    while (node && node->key < key) node = node->sibling;
    // With the one sequence 65, 66 loaded, typing 65 then 67 gives 0, while 67 alone gives 67.
    if (!node || node->key != key) return matched ? 0 : code;
    // The end is tested before going down, so the walk never waits for a longer sequence.
    if (node->end) {
      *is_option = 1;
      return node->option;
    }
    level = node->child;
    matched = true;
  }
}

}  // namespace vorn
