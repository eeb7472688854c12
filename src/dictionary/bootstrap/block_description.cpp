/*
 * Turns one parsed summary block into a file description and works out names and paths for it. The
 * constructor builds segments, then keys, then fd, each step handing on pointers to the one
 * before. The object therefore has to outlive the use of its fd, and a copy of fd alone does not
 * carry the keys along.
 */
#include "dictionary/bootstrap/block_description.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "core/file_paths.h"

namespace vorn {

std::string bootstrap_path(const fdb& fd) {
  const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
  // A null text becomes an empty path, because std::string cannot be built from a null pointer.
  return path.text ? std::string(path.text) : std::string();
}

void take_identity(fdb& fd, const fdb& target) {
  fd.first_word = target.first_word;
  std::memcpy(fd.appl, target.appl, sizeof fd.appl);
  std::memcpy(fd.ver, target.ver, sizeof fd.ver);
  std::memcpy(fd.name, target.name, sizeof fd.name);
  std::memcpy(fd.db, target.db, sizeof fd.db);
  std::memcpy(fd.targ_appl, target.targ_appl, sizeof fd.targ_appl);
  std::memcpy(fd.targ_ver, target.targ_ver, sizeof fd.targ_ver);
  fd.dir_kind = target.dir_kind;
  std::memcpy(fd.spare, target.spare, sizeof fd.spare);
}

std::string_view block_file_name(const SummaryBlock& block) {
  // The view looks into block.name, so it is good only while the block lives and its name is
  // unchanged.
  std::string_view name = block.name;
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  return name;
}

BlockDescription::BlockDescription(const SummaryBlock& block, const fdb& target, uint8_t dir_kind) {
  // The segments first: the keys point into them, and neither vector grows
  // afterwards.
  segs_.reserve(block.keys.size());
  for (const SummaryKey& k : block.keys) {
    std::vector<key_seg> segs(k.segments.size());
    for (size_t s = 0; s < segs.size(); ++s) {
      const SummarySegment& in = k.segments[s];
      kd_set_seg(segs[s], static_cast<uint16_t>(in.field_no), static_cast<uint16_t>(in.offset),
                 static_cast<uint16_t>(in.length), static_cast<uint8_t>(in.type), static_cast<uint8_t>(in.order));
    }
    segs_.push_back(std::move(segs));
  }
  // Sized once before the keys are filled, because fd_init is given the address of the first one.
  keys_.resize(block.keys.size());
  for (size_t k = 0; k < keys_.size(); ++k) {
    const SummaryKey& in = block.keys[k];
    kd_init(keys_[k], static_cast<uint8_t>(in.key_no), static_cast<uint8_t>(in.order),
            static_cast<uint8_t>(in.flags), segs_[k].data(), static_cast<uint8_t>(segs_[k].size()));
  }
  fd = fdb_template();
  fd_init(fd, static_cast<uint8_t>(block.storage_kind), static_cast<uint16_t>(block.initial.size()),
          block.var_len == '1' ? 1 : 0, keys_.empty() ? nullptr : keys_.data(), static_cast<uint8_t>(keys_.size()));
  fd.org = static_cast<uint8_t>(block.org);
  // This brings the target's file name and dir_kind along, so the block's name and the dir_kind
  // argument have to be set after it.
  take_identity(fd, target);
  // Blanks are added first and the whole then cut, so the copy has exactly the field's size for
  // short and long names alike.
  const std::string padded = (block.name + std::string(sizeof fd.name, ' ')).substr(0, sizeof fd.name);
  std::memcpy(fd.name, padded.data(), sizeof fd.name);
  fd.dir_kind = dir_kind;
}

}  // namespace vorn
