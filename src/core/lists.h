// Intrusive doubly-linked lists.
//
// An element carries a ListLink at some offset of its own; the owner keeps a
// ListAnchor. Links point at elements, not at links, so one element can sit in
// several lists through several links. An empty anchor is {null, null}.
#pragma once

#include <cstddef>

namespace vorn {

struct ListLink {
  void* prev = nullptr;
  void* next = nullptr;
};

struct ListAnchor {
  void* first = nullptr;
  void* last = nullptr;
};

// With an anchor: appends elem at the end. Without: inserts elem next to the
// neighbour the caller put into its link beforehand (after link->prev when
// set, else before link->next); the caller fixes an anchor whose first changed.
void ut_add_to_lst(void* elem, ListLink* link, ListAnchor* anchor);

// Unlinks elem (through the anchor when given, else by joining its neighbours
// and clearing its link).
void ut_remove_from_lst(void* elem, ListLink* link, ListAnchor* anchor);

// Walks the list and checks its links; test (when given) must accept every
// element. Reports the first fault as an internal error and returns false.
using ElementTest = bool (*)(void* elem);
bool ut_lnk_verify(const ListAnchor* anchor, size_t link_offset, ElementTest test, const char* list_name);

// The link of elem at link_offset.
inline ListLink* link_at(void* elem, size_t link_offset) {
  return reinterpret_cast<ListLink*>(static_cast<char*>(elem) + link_offset);
}

}  // namespace vorn
