// fm_save_fdbs: the descriptions of the open data files, written when a
// session is suspended; and fm_dump, the developers' listing of the physical
// files and logical names.
//
// A saved description is the 72-byte fdb image (core/file_description.h):
// identity from the logical name, the rest from the physical file block,
// size hint 0, access 1, share 15, options 0x881. Its key-array and
// access-block reference slots are 0: the reader rebuilds keys from the
// file's dictionary.
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/bytes.h"
#include "core/error_report.h"
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/file_manager.h"
#include "files/front/record_operations.h"

namespace vorn {

namespace {

constexpr uint32_t kSavedOptions = fm_option::kTemporary | fm_option::kOwnerLevel;

pfb* pfb_with_id(uint32_t id) {
  for (pfb* p = first_in<pfb>(front.physicals); p; p = next_in(p, &pfb::list_link))
    if (p->id == id) return p;
  return nullptr;
}

bool all_blank(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i] != ' ') return false;
  return true;
}

// The saved description of one logical name, or false when it is not one of
// the open data files that a resumed session reopens.
bool saved_description(const uint8_t* lfn, std::array<uint8_t, kFdbImageSize>& out) {
  const pfb* physical = pfb_with_id(get_u32(lfn, kLfnRecord.field("pfb").offset));
  if (!physical) return false;
  const uint8_t* identity = lfn + kLfnRecord.field("first_word").offset;
  if (identity[kFdbImage.field("dir_kind").offset] != kDirData) return false;
  if (identity[kFdbImage.field("appl").offset] == ' ') return false;
  const uint8_t* db = identity + kFdbImage.field("db").offset;
  if (db[0] == ' ' && !all_blank(db, 3)) return false;

  fdb fd;
  fd.key_count = static_cast<uint8_t>(physical->key_section.key_count);
  fd.size_hint = 0;
  fd.rec_len = physical->record_length;
  fd.var_len = physical->variable_length;
  fd.variant = physical->record_variant;
  fd.kind = physical->kind;
  fd.org = physical->organisation;
  fd.access = 1;
  fd.share = 15;
  fd.options = kSavedOptions;
  fd.stamp[0] = physical->structure_stamp[0];
  fd.stamp[1] = physical->structure_stamp[1];
  fd.status = 0;
  fd.os_errno = 0;
  encode_fdb(fd, out);
  std::memcpy(out.data(), identity, kFdbIdentitySize);  // the identity as the name holds it
  return true;
}

// Writes one description; one stored before under the same key is replaced.
void save_one(arb* access, std::array<uint8_t, kFdbImageSize>& image) {
  access->record = image.data();
  access->buffer_size = kFdbImageSize;
  access->record_length = kFdbImageSize;
  access->mode = 0;
  if (fm_write(access)) return;
  if (access->status != kFmDuplicateKey) return;  // passed over
  std::array<uint8_t, kFdbImageSize> stored = image;
  access->record = stored.data();
  access->key_number = 0;
  access->key = nullptr;
  access->partial_key_end = nullptr;
  access->mode = arb_mode::kHold | arb_mode::kKeyEqual;
  if (!fm_read(access)) {
    sys_err("FMREC", __LINE__, "fm_save_fdbs() - can't find tmp fdb");
    return;
  }
  access->mode = 0;
  if (!fm_del(access)) {
    sys_err("FMREC", __LINE__, "fm_save_fdbs() - can't delete tmp fdb");
    return;
  }
  access->record = image.data();
  access->record_length = kFdbImageSize;
  if (!fm_write(access)) sys_err("FMREC", __LINE__, "fm_save_fdbs() - can't replace tmp fdb");
}

}  // namespace

bool fm_save_fdbs(arb* access) {
  // The names first: writing may open files and so change the registry.
  std::vector<LfnRecord> names;
  front.lfn.for_each([&](const uint8_t* record) {
    LfnRecord copy;
    std::memcpy(copy.data(), record, kLfnSize);
    names.push_back(copy);
  });
  uint8_t* const record = access->record;
  const uint16_t buffer_size = access->buffer_size;
  for (const LfnRecord& name : names) {
    std::array<uint8_t, kFdbImageSize> image;
    if (saved_description(name.data(), image)) save_one(access, image);
  }
  access->record = record;
  access->buffer_size = buffer_size;
  access->record_length = 0;
  access->key_number = 0;
  access->mode = arb_mode::kFirst;
  fm_start(access);
  return true;
}

bool fm_open_saved(fdb& fd, uint32_t level) {
  std::array<uint8_t, kFdbIdentitySize> identity{};
  fd_identity(fd, identity);
  if (const uint8_t* known = front.lfn.find(lfn_key_of(identity.data())))
    if (const pfb* physical = pfb_with_id(get_u32(known, kLfnRecord.field("pfb").offset))) {
      fd.keys = physical->key_section.keys;
      fd.key_count = static_cast<uint8_t>(physical->key_section.key_count);
    }
  return fm_open(fd, level, fd.options, fd.access, fd.share);
}

void fm_dump(bool to_files) {
  FILE* pfb_out = to_files ? std::fopen("pfb.out", "we") : stdout;
  FILE* lfn_out = to_files ? std::fopen("lfn.out", "we") : stdout;
  if (to_files) {
    for (const char* empty : {"lfb.out", "sarb.out"})
      if (FILE* f = std::fopen(empty, "we")) std::fclose(f);
  }
  if (pfb_out) {
    int count = 0;
    for (pfb* p = first_in<pfb>(front.physicals); p; p = next_in(p, &pfb::list_link))
      std::fprintf(pfb_out, "%03d: %08X (%03d) keys(%d), len(%03d), var(%c) type(%d) org(%d)\n", ++count,
                   static_cast<unsigned>(reinterpret_cast<uintptr_t>(p)), static_cast<int>(p->id),
                   p->key_section.key_count, p->record_length, p->variable_length ? 'T' : 'F', p->kind,
                   p->organisation);
  }
  if (lfn_out) {
    int count = 0;
    front.lfn.for_each([&](const uint8_t* r) {
      const char* t = reinterpret_cast<const char*>(r);
      std::fprintf(lfn_out, "%03d pfb: 0x%08X - %.3s %.2s (%.3s %.2s) %.8s %.3s %05d \n", ++count,
                   static_cast<unsigned>(get_u32(r, 0)), t + 8, t + 11, t + 24, t + 27, t + 13, t + 21,
                   static_cast<int>(get_u32(r, 0)));
    });
  }
  if (to_files) {
    if (pfb_out) std::fclose(pfb_out);
    if (lfn_out) std::fclose(lfn_out);
  }
}

}  // namespace vorn
