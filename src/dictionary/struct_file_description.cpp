// Reads the STRUCT file beside a data file with the record layer alone
// (the utilities run without the file manager) and builds the description
// from its FILE and ELEMENT copies, as the engine's open does.
#include "dictionary/struct_file_description.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <span>
#include <vector>

#include "core/bytes.h"
#include "core/design_records.h"
#include "dictionary/file_descriptions.h"
#include "files/front/file_manager.h"
#include "files/native/native_driver.h"
#include "files/record_file/headerless_files.h"
#include "files/record_file/record_file.h"
#include "files/utilities/closing_files.h"

namespace vorn {

namespace {

// The STRUCT file's path for the data file at base; empty when base does
// not lie in a "Data" directory.
std::string struct_path(const std::string& base) {
  const size_t name = base.rfind('/');
  if (name == std::string::npos || name < 5 || base.compare(name - 5, 5, "/Data") != 0) return {};
  return base.substr(0, name - 4) + "Struct" + base.substr(name);
}

// Every record of the STRUCT file in file order; nothing when it cannot be
// read whole.
std::optional<std::vector<std::vector<uint8_t>>> struct_records(const std::string& path) {
  uint16_t st = 0;
  brf_file* file = brf_open_to_read(&st, path.c_str(), kBrfNoIndexFile, kStructRecordLength);
  if (!file) return std::nullopt;
  brf_access* access = brfaccess(&st, file, 0);
  std::vector<std::vector<uint8_t>> records;
  std::vector<uint8_t> record(kStructRecordLength);
  uint32_t length = 0;
  while (access && (st = brf_read_next(access, record.data(), kStructRecordLength, &length)) == kBrfOk)
    records.push_back(record);
  if (access) brf_free_access(access);
  const bool closed = close_record_file(file, path);
  if (!access || !closed || st != kBrfEnd) return std::nullopt;
  return records;
}

// The NULL image from the STRUCT file's INITIAL copies (the pieces of
// kind 2, by piece number); empty when they do not make a whole record of
// record_length bytes, as the engine's open would then have no image.
std::vector<uint8_t> null_image(std::span<const std::vector<uint8_t>> copies, uint32_t record_length) {
  std::map<uint32_t, const uint8_t*> pieces;
  for (const std::vector<uint8_t>& copy : copies)
    if (copy[kInitial.field("kind").offset] == kImageNull)
      pieces.emplace(get_u32(copy.data(), kInitial.field("piece_no").offset), copy.data() + kInitial.field("data").offset);
  std::vector<uint8_t> image;
  uint32_t expected = 1;
  for (const auto& [number, data] : pieces) {
    if (number != expected++ || image.size() >= record_length) return {};
    const size_t part = std::min<size_t>(kInitialPiece, record_length - image.size());
    image.insert(image.end(), data, data + part);
  }
  if (image.size() != record_length) return {};
  return image;
}

}  // namespace

std::optional<RootDescription> struct_file_description(const std::string& base) {
  const std::string path = struct_path(base);
  if (path.empty()) return std::nullopt;
  const auto records = struct_records(path);
  // The STRUCT header, the FILE copy, the INITIAL copies, the ELEMENT copies.
  if (!records || records->size() < 2) return std::nullopt;
  const uint32_t initial = get_u32((*records)[0].data(), 0);
  if (initial > kMaxInitialCopies || 2 + initial > records->size()) return std::nullopt;
  const std::vector<std::vector<uint8_t>> elements(records->begin() + 2 + initial, records->end());
  std::array<uint8_t, kFdbIdentitySize> identity;
  std::memset(identity.data(), ' ', identity.size());
  const std::string name = base.substr(base.rfind('/') + 1);
  std::memcpy(identity.data() + 9, name.data(), std::min<size_t>(name.size(), 8));
  NativeDescription native;
  if (!fdb_from_records(&native, identity, (*records)[1].data(), elements_in_key_order(elements))) return std::nullopt;
  RootDescription d;
  d.record_length = native.fd.var_len ? 0 : native.fd.rec_len;
  d.keyed = native.fd.org == kOrgKeyed;
  for (const kdb& key : native.keys) {
    bt_keydef def;
    if (u_bld_bt_key(&def, key, native.keys.front()) != kBrfOk) return std::nullopt;
    d.keys.push_back(def);
    d.leaves_out_null.push_back((key.flags & kKeyLoadNull) != 0);
  }
  const std::span<const std::vector<uint8_t>> copies(records->data() + 2, initial);
  d.null_record = null_image(copies, native.fd.rec_len);
  return d;
}

}  // namespace vorn
