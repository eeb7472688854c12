#include "runtime/types/recorddriven/record_identification.h"

#include <algorithm>
#include <array>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "conversions/conversion_block.h"
#include "core/bytes.h"
#include "core/file_description.h"
#include "files/front/record_access.h"
#include "runtime/types/recorddriven/action_log_records.h"

namespace vorn {

namespace {

struct KeySegment {
  uint16_t offset = 0;
  uint16_t length = 0;
};

std::vector<KeySegment> primary_key_segments(arb* segments) {
  std::vector<KeySegment> out;
  if (!segments || !start_at(segments, 0, nullptr, 0)) return out;
  std::array<uint8_t, kPkSeg.size> seg{};
  uint16_t length = 0;
  while (read_next_into(segments, seg.data(), static_cast<uint16_t>(seg.size()), &length))
    if (get_u16(seg.data(), kPkSeg.field("key_no").offset) == 0)
      out.push_back({get_u16(seg.data(), kPkSeg.field("offset").offset),
                     get_u16(seg.data(), kPkSeg.field("length").offset)});
  return out;
}

}  // namespace

void RecordIdentifier::prepare() {
  prepared_for_ = p_.em;
  fields_.clear();
  CompiledProcess* em = compiled_of(p_.em);
  primary_file_ = std::string(em->text("primary_file"));
  has_conversions_ = em->sub(SubFile::CV) != nullptr;
  const std::vector<KeySegment> segs = primary_key_segments(em->sub(SubFile::PK));
  numbered_ = segs.empty();  // no key 0 (or no PK at all)
  arb* conversions = em->sub(SubFile::CV);
  if (!conversions || segs.empty() || !start_at(conversions, 0, nullptr, 0)) return;
  // Each segment with the next conversion in order; a conversion that will
  // not load ends the list there.
  std::array<uint8_t, kCnvImageSize> image{};
  uint16_t length = 0;
  for (const KeySegment& seg : segs) {
    if (!read_next_into(conversions, image.data(), static_cast<uint16_t>(image.size()), &length)) break;
    KeyField field{seg.offset, seg.length, cnv{}};
    if (!cnv_load(field.conversion, image.data())) break;
    fields_.push_back(field);
  }
}

// The display form of each key field of the record, by its compiled
// conversion; a field that lies outside the record or will not convert
// ends the list there (the text names what could be shown).
RecordIdentification RecordIdentifier::identify() {
  RecordIdentification id;
  arb* pcf = p_.pcf_access;
  if (!p_.em || !pcf) return id;
  if (prepared_for_ != p_.em) prepare();
  const std::string& file = primary_file_;
  if (has_conversions_) {
    // The record area keeps the last record read after the end of the file.
    const uint16_t record_length = std::max(pcf->record_length, pcf->buffer_size);
    std::vector<std::string>& values = values_;
    values.clear();
    for (const KeyField& field : fields_) {
      if (size_t{field.offset} + field.length > record_length) break;
      cnv block = field.conversion;  // the kept block stays as loaded
      // The compiled block's own display width; the log keeps at most 60.
      std::string shown(std::max<size_t>(block.display_size, 1), ' ');
      block.value = pcf->record + field.offset;
      block.address_mode = 0;
      block.value_indirect = 0;
      block.display = shown.data();
      if (!cv_to_ext_complete(block)) break;
      shown.resize(std::min(shown.size(), kAlogRecordTextWidth));
      values.push_back(std::move(shown));
    }
    if (!values.empty()) {
      id.file_name = file;
      id.record_text = alog_key_text(values);
    }
    return id;
  }
  if (numbered_) {
    id.file_name = file;
    id.record_text = alog_record_number_text(pcf->record_address);
  }
  return id;
}

}  // namespace vorn
