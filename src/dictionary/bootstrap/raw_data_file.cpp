#include "dictionary/bootstrap/raw_data_file.h"

#include <algorithm>

#include "core/bytes.h"

namespace vorn {

namespace {

constexpr uint8_t kRawDeletedBits = 0x03;

// The file as a cursor that never reads past its end.
class RawCursor {
 public:
  explicit RawCursor(std::span<const uint8_t> raw) : raw_(raw) {}
  size_t left() const { return raw_.size() - at_; }
  // The next n bytes, or an empty span (and nothing taken) when fewer are left.
  std::span<const uint8_t> take(size_t n) {
    if (left() < n) return {};
    const std::span<const uint8_t> out = raw_.subspan(at_, n);
    at_ += n;
    return out;
  }

 private:
  std::span<const uint8_t> raw_;
  size_t at_ = 0;
};

// Organisation 1: the bytes of the one record. A file shorter than the
// record is one record of a variable-length file, and damaged for any other.
RawFault read_single_record(std::span<const uint8_t> raw, const RawShape& shape, const RawRecordSink& sink) {
  if (raw.empty()) return RawFault::none;
  const size_t length = std::min<size_t>(raw.size(), shape.rec_len);
  if (length < shape.rec_len && !shape.var_len) return RawFault::record_read;
  sink.on_record(raw.first(length));
  return RawFault::none;
}

}  // namespace

const char* raw_fault_text(RawFault fault) {
  switch (fault) {
    case RawFault::none: return "";
    case RawFault::file_header: return "copy_recs() - bad fi hdr";
    case RawFault::too_long: return "copy_recs() - rec to long";
    case RawFault::bad_length: return "copy_recs() - bad rec len";
    case RawFault::record_read: return "copy_recs() - bad rec read";
    case RawFault::skip: return "copy_recs() - bad skip";
    case RawFault::trailer_read: return "copy_recs() - bad trail read";
  }
  return "copy_recs() - unexpected case switch";
}

RawFault read_raw_file(std::span<const uint8_t> raw, const RawShape& shape, const RawRecordSink& sink) {
  if (shape.org == 1) return read_single_record(raw, shape, sink);
  RawCursor cursor(raw);
  const std::span<const uint8_t> header = cursor.take(kRawFileHeaderSize);
  if (header.empty()) return RawFault::file_header;
  const bool short_lengths = (get_u16be(header.data(), 0) & kRawFlagLengthWord) && get_u16be(header.data(), 2) != 0;
  size_t headers = 0;
  for (;;) {
    const std::span<const uint8_t> head = cursor.take(kRawRecordHeaderSize);
    if (head.empty()) return RawFault::none;
    sink.on_header(++headers);
    const uint32_t length = short_lengths ? get_u16be(head.data(), 2) : get_u32be(head.data(), 4);
    if (length == 0) return RawFault::none;
    if (head[0] & kRawDeletedBits) {
      // A deleted record's bytes are passed over; they need not fit the
      // file's record, but they must be there.
      if (cursor.take(length).size() != length) return RawFault::skip;
    } else {
      if (length > shape.rec_len) return RawFault::too_long;
      if (length != shape.rec_len && !shape.var_len) sink.on_notice(RawFault::bad_length);
      const std::span<const uint8_t> body = cursor.take(length);
      if (body.size() != length) return RawFault::record_read;
      if (!sink.on_record(body)) return RawFault::none;
    }
    if (cursor.take(kRawTrailerSize).empty()) return RawFault::trailer_read;
  }
}

std::vector<uint8_t> write_raw_file(const std::vector<std::vector<uint8_t>>& records, const RawShape& shape) {
  if (shape.org == 1) return records.empty() ? std::vector<uint8_t>{} : records.front();
  // 32-bit lengths: the flag word leaves the 16-bit-length word unread.
  std::vector<uint8_t> raw(kRawFileHeaderSize, 0);
  for (const std::vector<uint8_t>& record : records) {
    uint8_t head[kRawRecordHeaderSize] = {};
    put_u32be(head, 4, static_cast<uint32_t>(record.size()));
    raw.insert(raw.end(), head, head + sizeof head);
    raw.insert(raw.end(), record.begin(), record.end());
    uint8_t trailer[kRawTrailerSize] = {};
    put_u32be(trailer, 0, static_cast<uint32_t>(record.size()));
    raw.insert(raw.end(), trailer, trailer + sizeof trailer);
  }
  return raw;
}

}  // namespace vorn
