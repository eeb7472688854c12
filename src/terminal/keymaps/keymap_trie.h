// Keymaps: key sequences to option codes, as one trie per keymap.
//
// A keymap is loaded from a table of entries of 26 16-bit words {option
// code, key codes 1 to 25}: a sequence ends at its first negative word
// (0xFFFF) or after 25 codes, and the table at the first entry whose option
// code is negative. Each level of the trie is a list of siblings in
// ascending order of their key codes as signed 16-bit numbers. The first
// entry of a sequence wins; a sequence that is a prefix of a longer one is
// recognised as soon as it is typed, so the longer one never is.
//
// A keymap's handle lives for the whole run (the window manager keeps it);
// loading a keymap of the same name again gives the same handle with the new
// trie.
#pragma once

#include <cstdint>

namespace vorn {

constexpr int kKeymapSequenceMax = 25;
constexpr int kKeymapEntryWords = 26;

struct trie_node {
  trie_node* child = nullptr;
  trie_node* sibling = nullptr;
  uint16_t end = 0;  // 1 when a sequence ends here
  int16_t key = 0;
  uint16_t option = 0;
  uint16_t spare = 0;
};

struct tm_keymap {
  tm_keymap* next = nullptr;
  char name[12] = {};  // 10 characters, blank-padded, and two spare
  trie_node* root = nullptr;
};

// Loads a table under a name (10 characters); null when no memory.
tm_keymap* tm_load_keymap(const char name[10], const uint16_t* table);

// Forgets the keys of every keymap, for a run started afresh in the same
// process: the pool memory that held the tries was started again, so they
// are dropped without being released. The handles stay, empty, until they
// are loaded again.
void tm_forget_keymaps();

// Adds a sequence (ending with 0xFFFF or after 25 codes) below *root; the
// node where it ends, or null when it is empty, already there or no memory
// is left.
trie_node* trie_add(trie_node** root, const uint16_t* sequence);

// Releases a node, its children and its later siblings.
void trie_free(trie_node* node);

// The next option code or key code through the keymap: a replayed key
// first; then keys are read (tm_getkey) and walked down the trie. A whole
// sequence gives its option code with *is_option set; a key that begins no
// sequence gives itself; a sequence that breaks off gives 0 (its keys are
// dropped); a command ends any sequence and gives the command (a command 0
// gives -1). Without a handle or trie, tm_getkey's code as a signed 16-bit
// number (a command reads as -1).
int32_t tm_keymap_getkey(tm_keymap* handle, uint8_t* is_option, uint16_t* row, uint16_t* col);

}  // namespace vorn
