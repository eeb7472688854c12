/*
 * Appends, inserts, unlinks and checks elements of intrusive lists. The editing calls work out the
 * link's byte offset from the element and its link, then reach the neighbours' links through it,
 * so every element of one list must carry that link at the same offset. Nothing is allocated or
 * freed here.
 */
#include "core/lists.h"

#include "core/error_report.h"

namespace vorn {

namespace {
size_t offset_of(void* elem, ListLink* link) {
  return static_cast<size_t>(reinterpret_cast<char*>(link) - static_cast<char*>(elem));
}
}  // namespace

void ut_add_to_lst(void* elem, ListLink* link, ListAnchor* anchor) {
  if (!elem) {
    sys_err("UT", __LINE__, "ut_add_to_lst - elem is NULL");
    return;
  }
  if (!link) {
    sys_err("UT", __LINE__, "ut_add_to_lst - elem_link NULL");
    return;
  }
  const size_t off = offset_of(elem, link);
  if (anchor) {
    if (!anchor->first) {
      *link = {nullptr, nullptr};
      anchor->first = anchor->last = elem;
    } else {
      link_at(anchor->last, off)->next = elem;
      *link = {anchor->last, nullptr};
      anchor->last = elem;
    }
    return;
  }
  // prev wins when both are set: X with prev A, put into A-B, finds B through A's link and gives
  // A-X-B. With neither set, nothing changes.
  if (link->prev) {
    void* before = link->prev;
    void* after = link_at(before, off)->next;
    link->next = after;
    link_at(before, off)->next = elem;
    if (after) link_at(after, off)->prev = elem;
  } else if (link->next) {
    void* after = link->next;
    // Must be read before after's prev is overwritten; null means elem becomes the first element.
    void* before = link_at(after, off)->prev;
    link->prev = before;
    link_at(after, off)->prev = elem;
    if (before) link_at(before, off)->next = elem;
  }
}

void ut_remove_from_lst(void* elem, ListLink* link, ListAnchor* anchor) {
  if (!elem) {
    sys_err("UT", __LINE__, "ut_remove_from_lst - elem is NULL");
    return;
  }
  if (!link) {
    sys_err("UT", __LINE__, "ut_remove - elem_link NULL");
    return;
  }
  const size_t off = offset_of(elem, link);
  void* before = link->prev;
  void* after = link->next;
  if (before) link_at(before, off)->next = after;
  if (after) link_at(after, off)->prev = before;
  if (anchor) {
    // For a sole element both neighbours are null, which leaves the anchor empty.
    if (anchor->first == elem) anchor->first = after;
    if (anchor->last == elem) anchor->last = before;
  }
  *link = {nullptr, nullptr};
}

bool ut_lnk_verify(const ListAnchor* anchor, size_t link_offset, ElementTest test, const char* list_name) {
  void* prev = nullptr;
  int n = 0;
  for (void* e = anchor->first; e; e = link_at(e, link_offset)->next) {
    ++n;
    // The prev test also ends the walk when a next leads back to an element already passed.
    if (link_at(e, link_offset)->prev != prev || (test && !test(e))) {
      sys_err("UT", __LINE__, "link verify - bad element (#%d) of %s", n, list_name);
      return false;
    }
    prev = e;
  }
  // In an empty list prev is still null, so last must be null too.
  if (anchor->last != prev) {
    sys_err("UT", __LINE__, "link verify - bad last element of %s", list_name);
    return false;
  }
  return true;
}

}  // namespace vorn
