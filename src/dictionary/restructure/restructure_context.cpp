/*
 * Manages the files of one restructure by slot. Opening or creating a file first empties its slot,
 * then fills in a description there, and sets the access pointer only after success, so at()
 * answers null for a slot whose open failed. The close mode stored with the file decides whether
 * closing also removes it. read_all gives callers the records of a file as copies.
 */
#include "dictionary/restructure/restructure_context.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "dictionary/file_descriptions.h"
#include "files/driver_interface/access_block.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"

namespace vorn {

namespace {

constexpr const char* kModule = "DB";
// The dictionary's files are opened without a directory entry and without
// structure checks: they describe the other files, not themselves.
constexpr uint32_t kDictionaryOpen = fm_option::kNoDirectory | fm_option::kNoStructChecks;
constexpr uint16_t kStructRecordLength = 1016;

}  // namespace

FileIdent::FileIdent(std::span<const uint8_t, kFdbIdentitySize> id) { std::memcpy(bytes_.data(), id.data(), id.size()); }

std::string_view FileIdent::dictionary_ver() const {
  // A design file's own version does not count: owner "0AD" with version "05" still answers "00".
  if (design_file() || mc_is_sys_ap(owner())) return "00";
  return version();
}

RestructureContext::~RestructureContext() {
  // Goes from the last slot, new_token (12), down to element (0). The value is tested before it is
  // decremented, so the body never sees a wrapped index.
  for (size_t s = files_.size(); s-- > 0;) close(static_cast<Slot>(s));
}

ContextFile& RestructureContext::fresh(Slot s) {
  close(s);
  auto& slot = files_[static_cast<size_t>(s)];
  // On the heap, so that the key and segment arrays the description points into keep their address
  // while the file is open.
  slot = std::make_unique<ContextFile>();
  return *slot;
}

uint32_t RestructureContext::open_dictionary(Slot s, DesignFileBuilder build) {
  ContextFile& f = fresh(s);
  if (!build(f.d.fd, KeyArray(f.d.keys), SegArray(f.d.segs), ident.dictionary_appl(), ident.dictionary_ver()))
    return kFmOtherError;
  // A failed open that left status 0 still answers kFmFileNotFound, since 0 tells the caller that
  // the file is open.
  if (!fm_open(f.d.fd, ctl.family_level, kDictionaryOpen, 15, 15) || !f.d.fd.arb)
    return f.d.fd.status ? f.d.fd.status : kFmFileNotFound;
  f.access = f.d.fd.arb;
  return 0;
}

uint32_t RestructureContext::open_structure() {
  ContextFile& f = fresh(Slot::structure);
  fdb& fd = f.d.fd;
  fd = fdb_template();
  name_data_file(fd, ident.bytes(), kDirStruct);
  fd.keys = nullptr;
  fd.key_count = 0;
  fd.org = kOrgPlain;
  fd.kind = kDiskFile;
  fd.rec_len = kStructRecordLength;
  if (!fm_open(fd, ctl.family_level, fm_option::kNoDirectory, 15, 15) || !fd.arb)
    return fd.status ? fd.status : kFmFileNotFound;
  f.access = fd.arb;
  // Every stream of it ends with the close: the file is replaced later in
  // the same run, and nothing may still read the replaced one.
  f.close_mode = arb_mode::kCloseAll;
  return 0;
}

uint32_t RestructureContext::create_memory(Slot s, DesignFileBuilder build, std::string_view appl) {
  ContextFile& f = fresh(s);
  fdb& fd = f.d.fd;
  if (!build(fd, KeyArray(f.d.keys), SegArray(f.d.segs), appl, "00")) return kFmOtherError;
  fd.kind = kMemoryFile;
  fd.options = fm_option::kNoStructChecks | fm_option::kNoDirectory;
  const uint32_t options = fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoDirectory;
  // A copy left by a run that stopped half-way is made afresh.
  fdb stale = fd;
  (void)fm_scratch(stale, options);
  // The scratch worked on a copy, so the status read here is that of the create.
  if (!fm_create(fd, ctl.family_level, 0, options, 15, 15) || !fd.arb) return fd.status ? fd.status : kFmOtherError;
  f.access = fd.arb;
  f.close_mode = arb_mode::kRemoveFile;
  return 0;
}

void RestructureContext::close(Slot s) {
  auto& slot = files_[static_cast<size_t>(s)];
  if (!slot) return;
  // The description goes only after the close, because the open file may still use its keys.
  if (slot->access) fm_close_or_report(slot->access, slot->close_mode, kModule, __LINE__);
  slot.reset();
}

void RestructureContext::remove_structure() {
  auto& slot = files_[static_cast<size_t>(Slot::structure)];
  // Changed before the close, which passes the mode on; with nothing in the slot, nothing is
  // removed.
  if (slot) slot->close_mode = arb_mode::kRemoveFile | arb_mode::kCloseAll;
  close(Slot::structure);
}

std::vector<std::vector<uint8_t>> read_all(arb* file, uint8_t key_number, const uint8_t* prefix,
                                           uint16_t prefix_length, uint16_t record_size) {
  std::vector<std::vector<uint8_t>> records;
  const uint32_t status = dd_scan(file, key_number, prefix, prefix_length, record_size, false, "Bad elem attach",
                                  [&](const ScannedRecord& r) {
                                    records.emplace_back(r.bytes, r.bytes + r.length);
                                    return true;
                                  });
  // No matching record is a normal end with an empty result; after another error the records read
  // so far are still returned.
  if (status != kFmNotFound && status != 0) err_report(status, "Bad elem read", kModule, __LINE__);
  return records;
}

}  // namespace vorn
