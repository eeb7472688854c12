// The web of blocks the front keeps for every open file, and its own
// registries.
//
//   scope block   one per recovery level that opened something: that
//                 level's lfbs, the pfbs whose name it owns, its sarbs
//   MARB          a group of logical files read through the same arbs: its
//                 lfbs in joining order, its sarbs (the first is the master
//                 sarb, made with the group)
//   sarb + arb    one allocation; the arb is what callers hold
//   STRM          one sarb's view of one lfb
//                 (files/driver_interface/access_block.h)
//   lfb, pfb      one open of a logical name; one physical file
//                 (files/driver_interface/file_blocks.h)
//
// Every block comes from the pool " FM        " (system level) and is freed
// one by one. Lists are intrusive (core/lists.h), kept in insertion order.
//
// The registries the front looks names up in are containers of its own,
// with the keys of the work files they stand for:
//   LFN    40-byte records {pfb id, the 28 identity bytes of the fdb, 8
//          unused}; key 0 the identity bytes 0-25 (no duplicates), key 1
//          the pfb id (duplicates). Records never move while they exist:
//          an lfb points at its record.
//   PFB    the registered pfbs by {driver tag, driver file id}: two names
//          that resolve to one physical file find one pfb.
//   ST     the structure-date cache {application, version, file name} ->
//          structure stamp.
// Nothing outside the file manager reads them.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <new>
#include <set>
#include <utility>

#include "core/file_description.h"
#include "core/lists.h"
#include "core/pool_memory.h"
#include "files/driver_interface/access_block.h"
#include "files/driver_interface/file_blocks.h"
#include "files/front/file_manager.h"

namespace vorn {

struct FileScope {
  uint32_t level = 0;
  ListAnchor files;      // lfb::scope_link
  ListAnchor physicals;  // pfb::scope_link
  ListAnchor slaves;     // sarb::scope_link
  ListLink link;
};

struct MARB {
  uint32_t level = 0;
  ListAnchor files;   // lfb::group_link
  ListAnchor slaves;  // sarb::group_link; the first is the master sarb
  ListLink link;
};

// ---- the LFN registry
constexpr size_t kLfnSize = 40;
constexpr size_t kLfnKeySize = 26;  // first word .. directory kind
using LfnKey = std::array<uint8_t, kLfnKeySize>;
using LfnRecord = std::array<uint8_t, kLfnSize>;

LfnKey lfn_key_of(const uint8_t* identity28);

class LfnRegistry {
 public:
  uint8_t* find(const LfnKey& key);
  // Adds the record; false when its key is there already.
  uint8_t* add(const LfnRecord& record);
  // The first record naming the pfb, or null.
  uint8_t* first_of(uint32_t pfb_id);
  // Removes every record naming the pfb; how many went.
  size_t remove_of(uint32_t pfb_id);
  size_t size() const { return records_.size(); }
  void clear() { records_.clear(); }
  template <typename F>
  void for_each(F&& f) {
    for (auto& [key, record] : records_) f(record.data());
  }

 private:
  std::map<LfnKey, LfnRecord> records_;
};

// ---- the PFB registry
class PfbRegistry {
 public:
  pfb* find(uint16_t tag, const void* file_id) const;
  bool add(pfb* physical);
  bool remove(const pfb* physical);
  size_t size() const { return blocks_.size(); }
  void clear() { blocks_.clear(); }

 private:
  std::map<std::pair<uint16_t, uintptr_t>, pfb*> blocks_;
};

// ---- the structure-date cache
//
// The stamps of the system applications' files, read once a run. It also
// remembers the system applications whose FILE design file was not
// there when their stamps were to be read: each stamp lookup of their files
// would look for it again, in vain. A file made in this process may be that
// design file, so whoever makes, renames or copies in files forgets them.
class StructDateCache {
 public:
  using Key = std::array<char, 13>;  // application 3, version 2, file name 8
  using Owner = std::array<char, 5>;  // application 3, version 2
  static Key key(const char* appl, const char* ver, const char* name);
  static Owner owner(const char* appl, const char* ver);
  bool find(const Key& key, uint32_t stamp[2]) const;
  void put(const Key& key, const uint32_t stamp[2]);
  bool missing(const Owner& owner) const;
  void put_missing(const Owner& owner) { missing_.insert(owner); }
  void forget_missing() { missing_.clear(); }
  void clear() {
    stamps_.clear();
    missing_.clear();
  }
  size_t size() const { return stamps_.size(); }

 private:
  std::map<Key, std::array<uint32_t, 2>> stamps_;
  std::set<Owner> missing_;
};

// The front's state: the pool, the global lists, the registries, the
// system files it keeps open, and the templates of a description.
struct FrontState {
  Pool* pool = nullptr;
  uint32_t pools_start = 0;  // mm_start_count() when the front started
  unsigned started_by = 0;   // the process that started it
  ListAnchor scopes;    // FileScope::link
  ListAnchor groups;    // MARB::link
  ListAnchor physicals; // pfb::list_link
  LfnRegistry lfn;
  PfbRegistry pfbs;
  StructDateCache struct_dates;
  uint32_t next_pfb_id = 1;
  uint32_t temporary_counter = 0;
  int struct_date_depth = 0;  // fm_get_struct_date calls in progress
  arb* sysdir = nullptr;
  arb* sysdflt = nullptr;
  arb* appl = nullptr;
  arb* database = nullptr;
  // A close whose driver failed still frees its file's blocks, but its
  // caller reports the status it left in the arb it passed: while such a
  // close frees its blocks, closing_failed names that arb's block, and the
  // block is kept (unlinked) in failed_close until the next failed close
  // or the pool's end.
  sarb* closing_failed = nullptr;
  sarb* failed_close = nullptr;
};

extern FrontState front;

// ---- blocks of the front's pool
void* front_alloc(size_t size);  // zeroed; null when the pool is not there
template <typename T>
T* front_new() {
  void* raw = front_alloc(sizeof(T));
  return raw ? new (raw) T{} : nullptr;
}
void front_free(void* block);

// The scope block of a level, made when missing.
FileScope* fm_scope(uint32_t level);
// The scope block of a level, or null.
FileScope* find_scope(uint32_t level);

// Builds the first arb of a logical file (request null) or an attached arb.
bool alloc_sarb(lfb* file, AttachRequest* request, uint32_t level);
bool free_lfb(lfb* file, bool remove);
// Frees an unlinked arb block (see FrontState::closing_failed).
void release_sarb(sarb* owner);
void free_pfb(pfb* physical);

// The MARB of an arb, or null.
inline MARB* group_of(const arb* access) { return access && access->owner ? access->owner->group : nullptr; }
inline STRM* current_stream(const arb* access) { return access && access->owner ? access->owner->current : nullptr; }

// Walks an intrusive list: next element through the link named.
template <typename T>
T* next_in(T* element, ListLink T::*link) {
  return static_cast<T*>((element->*link).next);
}
template <typename T>
T* first_in(const ListAnchor& anchor) {
  return static_cast<T*>(anchor.first);
}

}  // namespace vorn
