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

// The display form of each key field of the record, by its compiled
// conversion; a field that lies outside the record or will not convert
// ends the list there (the text names what could be shown).
std::vector<std::string> key_values(CompiledProcess& em, uint8_t* record, uint16_t record_length) {
  std::vector<std::string> values;
  arb* conversions = em.sub(SubFile::CV);
  const std::vector<KeySegment> segs = primary_key_segments(em.sub(SubFile::PK));
  if (!conversions || segs.empty() || !start_at(conversions, 0, nullptr, 0)) return values;
  std::array<uint8_t, kCnvImageSize> image{};
  uint16_t length = 0;
  for (const KeySegment& seg : segs) {
    if (!read_next_into(conversions, image.data(), static_cast<uint16_t>(image.size()), &length)) break;
    if (size_t{seg.offset} + seg.length > record_length) break;
    cnv block;
    if (!cnv_load(block, image.data())) break;
    // The compiled block's own display width; the log keeps at most 60.
    std::string shown(std::max<size_t>(block.display_size, 1), ' ');
    block.value = record + seg.offset;
    block.address_mode = 0;
    block.value_indirect = 0;
    block.display = shown.data();
    if (!cv_to_ext_complete(block)) break;
    values.push_back(shown.substr(0, kAlogRecordTextWidth));
  }
  return values;
}

}  // namespace

RecordIdentification identify_pcf_record(ProcessControl& p) {
  RecordIdentification id;
  CompiledProcess* em = p.em ? compiled_of(p.em) : nullptr;
  arb* pcf = p.pcf_access;
  if (!em || !pcf) return id;
  const std::string_view file = em->text("primary_file");
  if (em->sub(SubFile::CV)) {
    // The record area keeps the last record read after the end of the file.
    const uint16_t length = std::max(pcf->record_length, pcf->buffer_size);
    const std::vector<std::string> values = key_values(*em, pcf->record, length);
    if (!values.empty()) {
      id.file_name = std::string(file);
      id.record_text = alog_key_text(values);
    }
    return id;
  }
  if (!em->sub(SubFile::PK) || primary_key_segments(em->sub(SubFile::PK)).empty()) {
    id.file_name = std::string(file);
    id.record_text = alog_record_number_text(pcf->record_address);
  }
  return id;
}

}  // namespace vorn
