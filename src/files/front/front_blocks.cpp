// The front's blocks: registries, the pool, scope blocks, making and freeing
// access blocks, logical and physical file blocks.
#include "files/front/front_blocks.h"

#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "files/driver_interface/driver_vector.h"
#include "files/status/file_status.h"
#include "files/front/front_internal.h"

namespace vorn {

// Shared by the functions below without any locking here. Until front.pool is set, front_alloc
// hands out null, so no block can be made.
FrontState front;

// ---- registries

LfnKey lfn_key_of(const uint8_t* identity28) {
  // Copies just the leading kLfnKeySize bytes of the identity, so identities that differ only
  // after those bytes share one key.
  LfnKey key;
  std::memcpy(key.data(), identity28, kLfnKeySize);
  return key;
}

uint8_t* LfnRegistry::find(const LfnKey& key) {
  auto it = records_.find(key);
  return it == records_.end() ? nullptr : it->second.data();
}

// The first word of a record is the id of its physical file block, so the identity that gives the
// key starts at byte 4. A key already present keeps its old record and the answer is null. The
// pointer returned leads into the registry's own record and dies when remove_of erases it.
uint8_t* LfnRegistry::add(const LfnRecord& record) {
  auto [it, added] = records_.emplace(lfn_key_of(record.data() + 4), record);
  return added ? it->second.data() : nullptr;
}

// Walks the records because they are keyed by identity, not by block id. When several records
// carry the same id, the first in the container's order is returned.
uint8_t* LfnRegistry::first_of(uint32_t pfb_id) {
  for (auto& [key, record] : records_)
    if (get_u32(record.data(), 0) == pfb_id) return record.data();
  return nullptr;
}

size_t LfnRegistry::remove_of(uint32_t pfb_id) {
  return std::erase_if(records_, [pfb_id](const auto& entry) { return get_u32(entry.second.data(), 0) == pfb_id; });
}

// The file id is compared as an address and is never read through, so it has to be the same
// pointer that was registered. The tag keeps equal ids of different drivers apart.
pfb* PfbRegistry::find(uint16_t tag, const void* file_id) const {
  auto it = blocks_.find({tag, reinterpret_cast<uintptr_t>(file_id)});
  return it == blocks_.end() ? nullptr : it->second;
}

// False when the tag and id are taken; the block already registered stays. The key is read from
// the block, so driver_tag and driver_file_id must not change before remove, which builds the key
// from them again.
bool PfbRegistry::add(pfb* physical) {
  return blocks_.emplace(std::pair{physical->driver_tag, reinterpret_cast<uintptr_t>(physical->driver_file_id)}, physical)
      .second;
}

bool PfbRegistry::remove(const pfb* physical) {
  auto it = blocks_.find({physical->driver_tag, reinterpret_cast<uintptr_t>(physical->driver_file_id)});
  // A block whose add was refused has the same key as the registered one; comparing the pointers
  // keeps it from removing the other block's entry.
  if (it == blocks_.end() || it->second != physical) return false;
  blocks_.erase(it);
  return true;
}

// Fixed widths without terminators: appl fills bytes 0 to 2, ver 3 and 4, name 5 to 12. Exactly 3,
// 2 and 8 bytes are read, so shorter names must come padded to that length.
StructDateCache::Key StructDateCache::key(const char* appl, const char* ver, const char* name) {
  Key k;
  std::memcpy(k.data(), appl, 3);
  std::memcpy(k.data() + 3, ver, 2);
  std::memcpy(k.data() + 5, name, 8);
  return k;
}

// On a miss the caller's stamp is left as it was, so the result has to be tested before the stamp
// is used.
bool StructDateCache::find(const Key& key, uint32_t stamp[2]) const {
  auto it = stamps_.find(key);
  if (it == stamps_.end()) return false;
  stamp[0] = it->second[0];
  stamp[1] = it->second[1];
  return true;
}

// Unlike the add of the registries above, this overwrites a stamp already held for the key.
void StructDateCache::put(const Key& key, const uint32_t stamp[2]) { stamps_[key] = {stamp[0], stamp[1]}; }

StructDateCache::Owner StructDateCache::owner(const char* appl, const char* ver) {
  Owner o;
  std::memcpy(o.data(), appl, 3);
  std::memcpy(o.data() + 3, ver, 2);
  return o;
}

bool StructDateCache::missing(const Owner& owner) const { return missing_.count(owner) != 0; }

// ---- pool and scope blocks

void* front_alloc(size_t size) {
  if (!front.pool) return nullptr;
  void* raw = mm_alloc(front.pool, static_cast<uint32_t>(size));
  // Code here counts on the zero fill: new_sarb, for one, leaves scopes, current and the list
  // links unset, and the freeing paths test such pointers for null.
  if (raw) std::memset(raw, 0, size);
  return raw;
}

// Null is accepted, so error paths can pass a block that may never have been made.
void front_free(void* block) {
  if (block) mm_free(block);
}

// Looks up without creating. The freeing paths use this one, so that taking a block apart does not
// make a new scope for its level.
FileScope* find_scope(uint32_t level) {
  for (auto* s = first_in<FileScope>(front.scopes); s; s = next_in(s, &FileScope::link))
    if (s->level == level) return s;
  return nullptr;
}

// Makes the scope on first use of a level; null means that the allocation failed.
FileScope* fm_scope(uint32_t level) {
  if (FileScope* found = find_scope(level)) return found;
  auto* scope = front_new<FileScope>();
  if (!scope) return nullptr;
  scope->level = level;
  ut_add_to_lst(scope, &scope->link, &front.scopes);
  return scope;
}

// ---- streams

namespace {

// The stream goes onto two lists at once, that of its file and that of its sarb, and drop_stream
// must take it off both. It does not become the sarb's current stream here; the callers decide
// that.
STRM* new_stream(sarb* owner, lfb* file, uint8_t state) {
  auto* stream = front_new<STRM>();
  if (!stream) return nullptr;
  stream->owner = owner;
  stream->file = file;
  stream->state = state;
  stream->vector = file->physical->vector;
  ut_add_to_lst(stream, &stream->lfb_link, &file->streams);
  ut_add_to_lst(stream, &stream->sarb_link, &owner->streams);
  return stream;
}

// Unlinks a stream from both lists and frees it with its owned buffer.
void drop_stream(STRM* stream) {
  ut_remove_from_lst(stream, &stream->lfb_link, &stream->file->streams);
  ut_remove_from_lst(stream, &stream->sarb_link, &stream->owner->streams);
  // No other stream is chosen in its place: current becomes null instead of pointing at freed
  // memory. The driver is not told either, so a caller that needs fms_detach calls it before this.
  if (stream->owner->current == stream) stream->owner->current = nullptr;
  front_free(stream->owned_buffer);
  front_free(stream);
}

// The slot is a pointer to member, so one function serves whichever driver operation the caller
// names. A stream without a vector, or a vector with that slot empty, ends as kFmNoDriver in the
// arb.
bool call_stream_slot(StreamOperation fms_vector::*slot, arb* access, STRM* stream) {
  const StreamOperation operation = stream->vector ? stream->vector->*slot : nullptr;
  if (!operation) {
    access->status = kFmNoDriver;
    return false;
  }
  return operation(access, stream);
}

sarb* new_sarb(MARB* group, uint32_t level, uint16_t record_length) {
  auto* owner = front_new<sarb>();
  if (!owner) return nullptr;
  // The arb lives inside the sarb, so freeing the sarb ends the arb too, and pointers to it must
  // be replaced first. The block is on no list yet: until it is linked, front_free alone is enough
  // to discard it.
  owner->access = &owner->embedded;
  owner->embedded.owner = owner;
  owner->group = group;
  owner->level = level;
  owner->embedded.buffer_size = record_length;
  owner->embedded.record_length = record_length;
  return owner;
}

void unlink_sarb(sarb* owner) {
  ut_remove_from_lst(owner, &owner->group_link, &owner->group->slaves);
  // The scope may no longer exist, and then only the group list is left to update. The group must
  // still be allocated, so a sarb is unlinked before its group is freed.
  if (FileScope* scope = find_scope(owner->level)) ut_remove_from_lst(owner, &owner->scope_link, &scope->slaves);
}

// A new group: a MARB, its master sarb and the first stream.
bool alloc_first_sarb(lfb* file, uint32_t level) {
  FileScope* scope = fm_scope(level);
  auto* group = front_new<MARB>();
  sarb* owner = group ? new_sarb(group, level, file->physical->record_length) : nullptr;
  if (!scope || !owner) {
    front_free(group);
    file->status = kFmNoDriver;
    return false;
  }
  group->level = level;
  STRM* stream = new_stream(owner, file, kStrmNotOpened);
  if (!stream) {
    front_free(owner);
    front_free(group);
    return false;
  }
  owner->current = stream;
  // All links are in place before the driver is called. A refused attach therefore has to undo
  // them one by one below, and file->master is set only after the attach succeeded.
  ut_add_to_lst(group, &group->link, &front.groups);
  ut_add_to_lst(owner, &owner->group_link, &group->slaves);
  ut_add_to_lst(file, &file->group_link, &group->files);
  ut_add_to_lst(owner, &owner->scope_link, &scope->slaves);
  arb* access = &owner->embedded;
  if (call_stream_slot(&fms_vector::fms_attach, access, stream)) {
    file->master = access;
    return true;
  }
  // The status is copied out first, because the arb that holds it is freed together with its sarb.
  file->status = access->status;
  file->os_error = access->os_error;
  drop_stream(stream);
  ut_remove_from_lst(file, &file->group_link, &group->files);
  unlink_sarb(owner);
  ut_remove_from_lst(group, &group->link, &front.groups);
  front_free(owner);
  front_free(group);
  return false;
}

// The logical file joins the group of its master arb: one stream for every
// sarb of the group.
bool join_group(lfb* file) {
  MARB* group = group_of(file->master);
  auto* first = group ? first_in<lfb>(group->files) : nullptr;
  if (!first) {
    file->status = kFmNoStream;
    return false;
  }
  // The files of a group must agree in structure; comparing with the first file is enough, as each
  // later one passed this same test when it joined.
  if (std::memcmp(first->physical->structure_stamp, file->physical->structure_stamp, 8) != 0) {
    file->status = kFmStructure;
    return false;
  }
  struct Made {
    STRM* stream;
    STRM* previous_current;
  };
  std::vector<Made> made;
  bool ok = true;
  for (STRM* theirs = first_in<STRM>(first->streams); theirs && ok; theirs = next_in(theirs, &STRM::lfb_link)) {
    sarb* owner = theirs->owner;
    STRM* stream = new_stream(owner, file, kStrmStartPending);
    if (!stream) {
      file->status = kFmNoDriver;
      ok = false;
      break;
    }
    // Remembers which stream was current before the new one takes over, so that a failed join can
    // put it back.
    made.push_back({stream, owner->current});
    owner->current = stream;
    ok = call_stream_slot(&fms_vector::fms_attach, &owner->embedded, stream);
  }
  if (ok) {
    ut_add_to_lst(file, &file->group_link, &group->files);
    return true;
  }
  if (file->status == 0) {
    file->status = file->master->status;
    file->os_error = file->master->os_error;
  }
  for (auto it = made.rbegin(); it != made.rend(); ++it) {
    sarb* owner = it->stream->owner;
    // The order matters: drop_stream clears current when it pointed at the dropped stream, so the
    // previous one is restored after it.
    drop_stream(it->stream);
    owner->current = it->previous_current;
  }
  return false;
}

// A further arb on the master arb's group, limited to the request's scope.
bool attach_sarb(lfb* file, AttachRequest* request, uint32_t level) {
  MARB* group = group_of(file->master);
  // The new arb takes the higher of the two levels: with a group at level 2, a request for level 1
  // gives 2 and a request for level 5 gives 5.
  FileScope* scope = group ? fm_scope(std::max(group->level, level)) : nullptr;
  sarb* owner = scope ? new_sarb(group, std::max(group->level, level), file->physical->record_length) : nullptr;
  if (!owner) {
    file->status = kFmNoStream;
    return false;
  }
  arb* access = &owner->embedded;
  // Only the mode bits in kInherit pass from the master arb; the others start at zero.
  access->mode = file->master->mode & arb_mode::kInherit;
  uint8_t scope_kind = 0;
  if (request->scopes) {
    uint32_t status = 0;
    owner->scopes = make_record_scopes(request->scopes, file->physical, status);
    if (!owner->scopes) {
      file->status = status ? status : kFmNoStream;
      front_free(owner);
      return false;
    }
    scope_kind = first_scope_kind(owner->scopes);
    // A key range fixes the key to read by. It is set before the loop below, which copies it into
    // each stream ahead of opening it.
    if (scope_kind == kScopeKindKeyRange) access->key_number = first_scope_key(owner->scopes);
  }
  ut_add_to_lst(owner, &owner->group_link, &group->slaves);
  ut_add_to_lst(owner, &owner->scope_link, &scope->slaves);
  bool ok = true;
  for (lfb* member = first_in<lfb>(group->files); member && ok; member = next_in(member, &lfb::group_link)) {
    STRM* stream = new_stream(owner, member, kStrmNotOpened);
    if (!stream) {
      access->status = kFmNoDriver;
      ok = false;
      break;
    }
    stream->key_number = access->key_number;
    // The arb gets a stream for each file of the group, but its current one is that of the file it
    // was attached through.
    if (member == file) owner->current = stream;
    if (scope_kind == kScopeKindQuery) ok = open_query_stream(access, stream);
    else ok = call_stream_slot(&fms_vector::fms_attach, access, stream);
  }
  if (ok) {
    // The caller's result is written only on success, when all streams are open.
    request->result = access;
    return true;
  }
  file->status = access->status;
  file->os_error = access->os_error;
  while (auto* stream = first_in<STRM>(owner->streams)) {
    // A stream without a driver_block has nothing to detach. The detach result is not looked at,
    // since the stream is dropped either way.
    if (stream->driver_block && stream->vector && stream->vector->fms_detach) stream->vector->fms_detach(access, stream);
    drop_stream(stream);
  }
  free_record_scopes(owner->scopes);
  unlink_sarb(owner);
  front_free(owner);
  return false;
}

// An attach names the arb it was made from as its file's master (and a
// join the arb it joined through); when that arb goes, the group's first
// arb, which lives as long as the group, takes its place, so that no file
// keeps pointing at a freed block.
void hand_master_to_group(sarb* leaving) {
  // The leaving sarb is still linked here, yet it cannot be the first: fm_detach has already
  // refused that case.
  sarb* first = first_in<sarb>(leaving->group->slaves);
  for (auto* file = first_in<lfb>(leaving->group->files); file; file = next_in(file, &lfb::group_link))
    if (file->master == &leaving->embedded) file->master = first ? &first->embedded : nullptr;
}

}  // namespace

// A request takes precedence over joining. Joining needs both the option and a master arb; a file
// with the option but no master starts a group of its own.
bool alloc_sarb(lfb* file, AttachRequest* request, uint32_t level) {
  if (request) return attach_sarb(file, request, level);
  if ((file->options & fm_option::kJoinGroup) && file->master) return join_group(file);
  return alloc_first_sarb(file, level);
}

bool fm_detach(arb* access) {
  sarb* owner = access ? access->owner : nullptr;
  if (!owner) return false;
  // The first sarb is the one other files fall back to as their master, so it goes only with its
  // group, in free_lfb.
  if (first_in<sarb>(owner->group->slaves) == owner) {
    access->status = kFmMasterDetach;
    return false;
  }
  while (auto* stream = first_in<STRM>(owner->streams)) {
    if (stream->vector && stream->vector->fms_detach && !stream->vector->fms_detach(access, stream)) return false;
    drop_stream(stream);
  }
  free_record_scopes(owner->scopes);
  owner->scopes = nullptr;
  hand_master_to_group(owner);
  unlink_sarb(owner);
  front_free(owner);
  return true;
}

// ---- freeing logical and physical file blocks

void release_sarb(sarb* owner) {
  // The sarb named in closing_failed is not freed but parked in failed_close, where its arb stays
  // readable. The one parked before it is freed first, so at most one is held.
  if (!owner || owner != front.closing_failed) {
    front_free(owner);
    return;
  }
  front_free(front.failed_close);
  front.failed_close = owner;
  front.closing_failed = nullptr;
}

void free_pfb(pfb* physical) {
  ut_remove_from_lst(physical, &physical->list_link, &front.physicals);
  if (FileScope* scope = find_scope(physical->owner_level))
    ut_remove_from_lst(physical, &physical->scope_link, &scope->physicals);
  // Taken out of the registry before fms_free_id runs, while the driver's file id still matches
  // the registered key. A failure in either step is reported and the block is freed all the same.
  if (!front.pfbs.remove(physical)) err_report(kFmKeyNotFound, "can't read pfb", "FMFI", __LINE__);
  if (physical->vector && physical->vector->fms_free_id && !physical->vector->fms_free_id(physical))
    sys_err("FMFI", __LINE__, "free_lfb() - fms_free_id failed");
  if (physical->record_image) fm_uncache(physical->record_image);
  physical->record_image = nullptr;
  // The records refer to this block by its id, so they must not outlive it.
  front.lfn.remove_of(physical->id);
  free_key_section(physical);
  front_free(physical);
}

bool free_lfb(lfb* file, bool remove) {
  MARB* group = group_of(file->master);
  if ((file->options & fm_option::kJoinGroup) && group && group->files.first != file) {
    // A joined file stays with its group until the group goes; its streams
    // stop being current.
    for (auto* owner = first_in<sarb>(group->slaves); owner; owner = next_in(owner, &sarb::group_link))
      owner->current = nullptr;
    return true;
  }
  if (group) ut_remove_from_lst(file, &file->group_link, &group->files);
  // (Removing a block that was never linked leaves the list as it is.)
  if (FileScope* scope = find_scope(file->level)) ut_remove_from_lst(file, &file->scope_link, &scope->files);
  while (auto* stream = first_in<STRM>(file->streams)) {
    arb* access = &stream->owner->embedded;
    if (stream->vector && stream->vector->fms_detach && !stream->vector->fms_detach(access, stream)) return false;
    drop_stream(stream);
  }
  // With its last file gone the group is taken apart. The sarbs go through release_sarb, as one of
  // them may have to be kept after a failed close.
  if (group && !group->files.first) {
    while (auto* owner = first_in<sarb>(group->slaves)) {
      free_record_scopes(owner->scopes);
      owner->scopes = nullptr;
      unlink_sarb(owner);
      release_sarb(owner);
    }
    ut_remove_from_lst(group, &group->link, &front.groups);
    front_free(group);
  }
  pfb* physical = file->physical;
  if (physical->vector && physical->vector->fms_unbind && !physical->vector->fms_unbind(file))
    sys_err("FMFI", __LINE__, "free_lfb() - fms_free_id failed");
  ut_remove_from_lst(file, &file->pfb_link, &physical->files);
  // Evaluated after the file left the list, so files.first means another user. With owner_level 3
  // and remove false the physical block stays although unused; with remove true, or owner_level 0,
  // it goes with its last logical file.
  const bool keep = (physical->owner_level && !remove) || physical->files.first;
  if (!keep) free_pfb(physical);
  front_free(file);
  return true;
}

}  // namespace vorn
