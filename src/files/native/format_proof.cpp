/*
 * Reduces the question a format check is asked to a string of bytes and ties the check's result to
 * the change number it was obtained under. format_check_asked builds the bytes, prove_format
 * stores them with the result, and format_proof_holds later compares both bytes and number. An
 * empty byte string means the question could not be put together, and neither of the other two
 * accepts it.
 */
#include "files/native/format_proof.h"

#include "core/file_description.h"
#include "files/driver_interface/file_blocks.h"
#include "files/native/native_driver.h"

namespace vorn {

namespace {

void append_u16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value & 0xFF));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

// The segment count goes first, so the bytes of one key cannot run into those of the next.
void append_definition(std::vector<uint8_t>& out, const bt_keydef& def) {
  out.push_back(def.segment_count);
  for (uint8_t i = 0; i < def.segment_count; ++i) {
    const bt_segment& s = def.segments[i];
    out.push_back(s.type);
    out.push_back(s.length);
    append_u16(out, s.offset);
  }
}

}  // namespace

std::vector<uint8_t> format_check_asked(const lfb* file, bool upgrade, bool repair) {
  const pfb* physical = file->physical;
  const PfbKeys& keys = physical->key_section;
  // These two bytes keep a successful result from ever being empty.
  std::vector<uint8_t> asked{static_cast<uint8_t>(upgrade), static_cast<uint8_t>(repair)};
  append_u16(asked, keys.key_count);
  bool null_record_asked = false;
  for (uint16_t k = 0; k < keys.key_count; ++k) {
    const kdb& key = keys.keys[k];
    bt_keydef def;
    if (u_bld_bt_key(&def, key, keys.keys[0]) != 0) return {};
    const bool with_null = (key.flags & kKeyLoadNull) && physical->record_image;
    null_record_asked = null_record_asked || with_null;
    asked.push_back(key.key_no);
    asked.push_back(static_cast<uint8_t>(with_null));
    append_definition(asked, def);
  }
  // The keys that leave the null record out keep its key in the file.
  if (null_record_asked) {
    append_u16(asked, static_cast<uint16_t>(physical->record_length));
    asked.insert(asked.end(), physical->record_image, physical->record_image + physical->record_length);
  }
  return asked;
}

FormatProof prove_format(const brf_file* file, bool number_known, uint64_t number_before, std::vector<uint8_t> asked,
                         const std::array<int16_t, 256>& index_numbers, uint32_t key_count) {
  uint64_t now = 0;
  // The number must equal the one read before the check; otherwise the contents may have changed
  // while it ran, and the proof stays empty.
  if (!number_known || asked.empty() || !brf_quiet_change_number(file, &now) || now != number_before) return {};
  return FormatProof{file, now, std::move(asked), index_numbers, key_count};
}

bool format_proof_holds(const FormatProof& proof, const brf_file* file, const std::vector<uint8_t>& asked) {
  uint64_t now = 0;
  return proof.file == file && !asked.empty() && proof.asked == asked && brf_quiet_change_number(file, &now) &&
         now == proof.change_number;
}

}  // namespace vorn
