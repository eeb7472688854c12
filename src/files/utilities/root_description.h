// What the data root says a data file is, for the file utilities that work
// on it without the engine (-i, -v, -vr): its record length (0: records of
// variable length), whether it has an index file, and its indexes.
//
// The utilities sit below the dictionary that knows it, so a source above
// them answers: the program's wiring installs one that reads the stored
// structure the file was made with (the "Struct" directory beside its
// "Data" directory). Without a source, or when it knows nothing of the file,
// a utility takes the file as it finds it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/btree/btree.h"
#include "files/record_file/record_file.h"

namespace vorn {

struct RootDescription {
  uint32_t record_length = 0;  // 0: variable length
  bool keyed = false;          // the data file has its index file
  std::vector<bt_keydef> keys;
  // Per key: whether the engine leaves out of its index the records whose
  // key is that of null_record (the file's NULL image; empty when the
  // description does not hold it, and then no key leaves anything out).
  std::vector<bool> leaves_out_null;
  std::vector<uint8_t> null_record;

  bool leaves_out_null_keys(size_t key) const {
    return key < leaves_out_null.size() && leaves_out_null[key] && !null_record.empty();
  }
};

// base: the data file's path without ".dat". Nothing when the source knows
// nothing of the file.
using RootDescriptionSource = std::optional<RootDescription> (*)(const std::string& base);

// Installs the source (null: none); returns the previous one.
RootDescriptionSource set_root_description_source(RootDescriptionSource source);
std::optional<RootDescription> root_description(const std::string& base);

// Why the engine would not open the data file as the root describes it,
// or nothing when it would: a header whose record length is not the
// description's (a load of variable-length records under a fixed-length
// file's name, say). The file's header must have been read.
std::optional<std::string> engine_refusal(const brf_file* file, const RootDescription& description);

// Tells the open file which of its indexes leave null keys out, as the
// engine's open does, so that its null keys are known (brf_key_is_null).
// access must be one of file's. An index the description names that the
// file lacks is left alone (the verify finds it wanting).
uint16_t declare_null_keys(brf_access* access, const RootDescription& description);

}  // namespace vorn
