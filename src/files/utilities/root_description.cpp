// The source of the root's descriptions, and the one check the engine's
// open makes of a data file against its description.
#include "files/utilities/root_description.h"

#include "files/record_file/record_file_format.h"

namespace vorn {

namespace {

RootDescriptionSource g_source = nullptr;

}  // namespace

RootDescriptionSource set_root_description_source(RootDescriptionSource source) {
  const RootDescriptionSource old = g_source;
  g_source = source;
  return old;
}

std::optional<RootDescription> root_description(const std::string& base) {
  return g_source ? g_source(base) : std::nullopt;
}

std::optional<std::string> engine_refusal(const brf_file* file, const RootDescription& description) {
  // As the engine's open: a variable-length description takes any header.
  if (file->bare || description.record_length == 0 || file->header.version == datafile::kVersionNew ||
      file->header.record_length == description.record_length)
    return std::nullopt;
  return "it holds records of length " + std::to_string(file->header.record_length) + ", the data root describes " +
         std::to_string(description.record_length) + ": the engine will not open it";
}

uint16_t declare_null_keys(brf_access* access, const RootDescription& description) {
  for (size_t k = 0; k < description.keys.size(); ++k) {
    if (!description.leaves_out_null_keys(k)) continue;
    bt_keydef def = description.keys[k];
    const uint16_t st = brf_add_key(access, &def, false, true, description.null_record.data(),
                                    static_cast<uint32_t>(description.null_record.size()));
    if (st != kBrfOk && st != kBrfNoIndex) return st;
  }
  return kBrfOk;
}

}  // namespace vorn
