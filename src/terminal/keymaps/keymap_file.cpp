/*
 * Replaces the keymap of one owner in the KEYMAP file and leaves the records of other owners
 * alone. The calls run in order: open sets the file's block, attach builds two key-prefix views on
 * it, and holds_records and replace work through those views, so both need a successful attach
 * first. A failed open, attach or replace leaves its reason in the shared status, and the
 * destructor undoes whatever part of the sequence was reached.
 */
#include "terminal/keymaps/keymap_file.h"

#include <cctype>

#include "core/control_block.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/file_close.h"
#include "files/status/file_status.h"
#include "files/front/record_access.h"
#include "files/keys/record_scopes.h"
#include "terminal/keymaps/keymap_records.h"

namespace vorn {

namespace {

// Room the file is created with, in records.
constexpr uint32_t kCreateSizeHint = 200;

std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

}  // namespace

KeymapOwner keymap_owner_of_run() {
  KeymapOwner owner;
  owner.term_type = std::string(ctl.keymap_name, sizeof ctl.keymap_name);
  owner.user = std::string(ctl.keymap_user, sizeof ctl.keymap_user);
  // The cast keeps a byte of 0x80 or more from reaching toupper as a negative number, which is
  // undefined. The terminal type keeps its case.
  for (char& c : owner.user) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (owner.user == "---") owner.user = "   ";
  return owner;
}

// The views are attached to the file: each is detached on its own, and the
// file's close then ends what is left. Closing a view would close the whole
// file, freeing the other view under it.
KeymapFile::~KeymapFile() {
  for (View& v : views_)
    if (v.access) fm_detach_or_report(v.access, "WM", __LINE__);
  if (file_) fm_close_or_report(file_, 0, "WM", __LINE__);
}

bool KeymapFile::open() {
  SysFileDesc d;
  if (!fd_keymap(d.fd, KeyArray(d.keys), SegArray(d.segs))) {
    status_ = kFmFileNotFound;
    return false;
  }
  if (fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15)) {
    file_ = d.fd.arb;
    return true;
  }
  // A second description is built so that the create starts from fields the failed open has not
  // touched.
  SysFileDesc c;
  fd_keymap(c.fd, KeyArray(c.keys), SegArray(c.segs));
  if (fm_create(c.fd, ctl.sys_level, kCreateSizeHint, fm_option::kSystemOwn | fm_option::kKeepOpen, 15, 15)) {
    file_ = c.fd.arb;
    return true;
  }
  status_ = c.fd.status ? c.fd.status : kFmFileNotFound;
  return false;
}

bool KeymapFile::attach(const KeymapOwner& owner) {
  owner_ = KeymapOwner{padded(owner.term_type, 10), padded(owner.user, 3)};
  views_[0].mode = std::string(kMenuEntryMode);
  views_[1].mode = std::string(kDataEntryMode);
  for (View& v : views_)
    if (!attach_view(v)) return false;
  return true;
}

bool KeymapFile::attach_view(View& view) {
  view.prefix = owner_.term_type + owner_.user + padded(view.mode, 10);
  scb scope;
  scope.type = kScbKeyRange;
  scope.key_number = 0;
  scope.flags = kRangePrefix;
  // The range is given by these 23 bytes (10 + 3 + 10). They are held in the view and not in a
  // temporary, as holds_records searches with them again.
  scope.low = reinterpret_cast<const uint8_t*>(view.prefix.data());
  scope.low_length = static_cast<uint16_t>(view.prefix.size());
  AttachRequest request;
  request.scopes = &scope;
  view.access = fm_attach(file_, &request, ctl.sys_level);
  if (!view.access) status_ = file_->status;
  return view.access != nullptr;
}

bool KeymapFile::holds_records() {
  uint8_t rec[kKeymap.size];
  uint16_t length = 0;
  for (View& v : views_) {
    const auto* key = reinterpret_cast<const uint8_t*>(v.prefix.data());
    if (start_at(v.access, 0, key, static_cast<uint16_t>(v.prefix.size())) &&
        read_next_into(v.access, rec, sizeof rec, &length))
      return true;
  }
  return false;
}

bool KeymapFile::replace(std::span<const KeymapEntry> entries, std::string* failed_mode) {
  bool all_written = true;
  // Keeps the status and mode of the first failure; later ones change nothing. The old records are
  // gone before the first write and nothing is rolled back, so after a failed write the file holds
  // only the records that went in.
  auto failed = [&](const View& v, uint32_t status) {
    if (all_written && failed_mode) *failed_mode = v.mode;
    if (all_written) status_ = status;
    all_written = false;
  };
  for (View& v : views_)
    if (!fm_del_all(v.access)) failed(v, v.access->status);
  if (!all_written) return false;  // nothing is written over records that would not go
  for (View& v : views_) {
    // No end mark is added here: 20 entries make two full records, and no entries make none, which
    // leaves the owner without a keymap.
    for (const std::vector<uint8_t>& rec : keymap_group_records(owner_.term_type, owner_.user, v.mode, entries))
      if (!write_from(v.access, rec.data(), static_cast<uint16_t>(rec.size()))) failed(v, v.access->status);
  }
  return all_written;
}

}  // namespace vorn
