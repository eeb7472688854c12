// The file description (fdb) of one SUMMARY block: storage kind, record
// length, variable-length flag, organisation and keys as the block gives
// them, under a target's identity with the block's file name.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "dictionary/summary_file.h"

namespace vorn {

class BlockDescription {
 public:
  // The description of block under target's identity, in directory kind
  // dir_kind (kDirData for the native file, kDirPortdata for its raw file).
  BlockDescription(const SummaryBlock& block, const fdb& target, uint8_t dir_kind);
  BlockDescription(const BlockDescription&) = delete;
  BlockDescription& operator=(const BlockDescription&) = delete;

  fdb fd;

 private:
  std::vector<kdb> keys_;
  std::vector<std::vector<key_seg>> segs_;
};

// The trimmed file name of a block ("STMT" of "STMT    ").
std::string_view block_file_name(const SummaryBlock& block);

// The path the file manager gives the described file (empty when its
// identity cannot name one).
std::string bootstrap_path(const fdb& fd);

// The identity bytes of a target (its first 28 bytes) copied into fd.
void take_identity(fdb& fd, const fdb& target);

}  // namespace vorn
