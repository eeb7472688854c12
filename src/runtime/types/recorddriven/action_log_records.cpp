/*
 * Turns the action log's records from structs into fixed-width byte images and back, describes the
 * three memory files that hold them, and builds the 60-character text that identifies a record.
 * Encoders and decoders take offsets and widths from the layouts in the header, and the file
 * descriptions take their sizes and key offsets there too, so images and keys agree. Nothing here
 * reads or writes a file or keeps state between calls. Wrong sizes are reported through an empty
 * optional or false.
 */
#include "runtime/types/recorddriven/action_log_records.h"

#include <algorithm>
#include <cstdio>

#include "core/file_description.h"

namespace vorn {

namespace {

// Found when compiled: every log record written looks up all its fields.
consteval const FieldLayout& fam(std::string_view name) { return kAlogFam.field(name); }
consteval const FieldLayout& std_field(std::string_view name) { return kStdAlog.field(name); }

// Text fields come back without their padding: what a reader compares and
// shows is the value, not the field width.
std::string unpadded(std::string_view text) {
  // "AB  " gives end 1 and keeps two characters; an empty or all-blank field finds nothing and
  // gives an empty string.
  const size_t end = text.find_last_not_of(' ');
  return std::string(text.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

}  // namespace

// The eight fields span bytes 0 to 71 without a gap, the unused ones put as empty text.
AlogFamImage encode_alog_family(const AlogFamily& f) {
  AlogFamImage rec{};
  put_text(rec.data(), fam("application"), f.application);
  put_uint(rec.data(), fam("proc_type"), f.proc_type);
  put_text(rec.data(), fam("proc_name"), f.proc_name);
  put_text(rec.data(), fam("unused_34"), "");
  put_uint(rec.data(), fam("log_id"), f.log_id);
  put_uint(rec.data(), fam("owner_type"), f.owner_type);
  put_text(rec.data(), fam("owner_name"), f.owner_name);
  put_text(rec.data(), fam("unused_71"), "");
  return rec;
}

std::optional<AlogFamily> decode_alog_family(std::span<const uint8_t> bytes) {
  // The length is checked before any offset is used, since the field reads below assume a full
  // record.
  if (bytes.size() != kAlogFam.size) return std::nullopt;
  const uint8_t* rec = bytes.data();
  AlogFamily f;
  f.application = unpadded(field_text(rec, fam("application")));
  f.proc_type = static_cast<uint8_t>(get_uint(rec, fam("proc_type")));
  f.proc_name = unpadded(field_text(rec, fam("proc_name")));
  f.log_id = static_cast<uint32_t>(get_uint(rec, fam("log_id")));
  f.owner_type = static_cast<uint8_t>(get_uint(rec, fam("owner_type")));
  f.owner_name = unpadded(field_text(rec, fam("owner_name")));
  return f;
}

StdAlogImage encode_alog_entry(const AlogEntry& e) {
  StdAlogImage rec{};
  put_uint(rec.data(), std_field("log_id"), e.log_id);
  put_uint(rec.data(), std_field("record_id"), e.record_id);
  put_text(rec.data(), std_field("proc_name"), e.proc_name);
  put_text(rec.data(), std_field("phase"), e.phase);
  put_text(rec.data(), std_field("file_name"), e.file_name);
  put_text(rec.data(), std_field("record_text"), e.record_text);
  put_text(rec.data(), std_field("message"), e.message);
  put_text(rec.data(), std_field("first"), e.first ? "1" : "0");
  return rec;
}

std::optional<AlogEntry> decode_alog_entry(std::span<const uint8_t> bytes) {
  if (bytes.size() != kStdAlog.size) return std::nullopt;
  const uint8_t* rec = bytes.data();
  // The flag is tested before the other fields are decoded, so a record with a bad last byte
  // yields nothing rather than a partial entry.
  const char first = static_cast<char>(rec[std_field("first").offset]);
  if (first != '0' && first != '1') return std::nullopt;
  AlogEntry e;
  e.log_id = static_cast<uint32_t>(get_uint(rec, std_field("log_id")));
  e.record_id = static_cast<uint32_t>(get_uint(rec, std_field("record_id")));
  e.proc_name = unpadded(field_text(rec, std_field("proc_name")));
  e.phase = unpadded(field_text(rec, std_field("phase")));
  e.file_name = unpadded(field_text(rec, std_field("file_name")));
  e.record_text = unpadded(field_text(rec, std_field("record_text")));
  e.message = unpadded(field_text(rec, std_field("message")));
  e.first = first == '1';
  return e;
}

bool fd_stdalog(fdb& fd, KeyArray kd, SegArray sd) {
  // Arrays that are too small are refused before anything is written to fd, kd or sd.
  if (kd.empty() || sd.size() < kStdAlogSegs) return false;
  // Offsets follow the layout, but the segment lengths are literals and must be kept equal to the
  // field widths. With the log id first, the records of one log lie together, ordered by record
  // id.
  kd_set_seg(sd[0], 1, static_cast<uint16_t>(std_field("log_id").offset), 4, kSegBinary, '+');
  kd_set_seg(sd[1], 2, static_cast<uint16_t>(std_field("record_id").offset), 4, kSegBinary, '+');
  kd_init(kd[0], 0, '+', 0, sd.data(), kStdAlogSegs);
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kStdAlog.size), 0, kd.data(), 1);
  fd_name_ap(fd, "00", "STDALOG", kDirData);
  return true;
}

bool fd_alogfam(fdb& fd, KeyArray kd, SegArray sd) {
  if (kd.empty() || sd.size() < kAlogFamSegs) return false;
  // The three segments cover bytes 0 to 33 without a gap: 3 + 1 + 30.
  kd_set_seg(sd[0], 1, static_cast<uint16_t>(fam("application").offset), 3, kSegChars, '+');
  kd_set_seg(sd[1], 2, static_cast<uint16_t>(fam("proc_type").offset), 1, kSegBinary, '+');
  kd_set_seg(sd[2], 3, static_cast<uint16_t>(fam("proc_name").offset), 30, kSegChars, '+');
  kd_init(kd[0], 0, '+', 0, sd.data(), kAlogFamSegs);
  fd_init(fd, kMemoryFile, static_cast<uint16_t>(kAlogFam.size), 0, kd.data(), 1);
  fd_name_ap(fd, "00", "ALOGFAM", kDirData);
  return true;
}

// Without a key there are no arrays to check, so the result is always true.
bool fd_alogid(fdb& fd) {
  fd_init(fd, kMemoryFile, kAlogIdSize, 0, nullptr, 0);
  fd.org = kOrgSingle;
  fd_name_ap(fd, "00", "ALOGID", kDirData);
  return true;
}

std::string alog_key_text(std::span<const std::string> values) {
  std::string text;
  for (const std::string& value : values) {
    text += unpadded(std::string_view(value).substr(0, kAlogRecordTextWidth));
    text += '/';
    // Two values of 30 characters reach 62 with their slashes and end the loop; the resize below
    // then drops the last character of the second.
    if (text.size() > kAlogRecordTextWidth) break;
  }
  // This must come before the padding, after which the last character would no longer be the
  // slash. "A1" and "7" give "A1/7/", then "A1/7" and blanks up to 60; no values give 60 blanks.
  if (!text.empty() && text.back() == '/') text.back() = ' ';
  text.resize(kAlogRecordTextWidth, ' ');
  return text;
}

std::string alog_record_number_text(uint32_t record_address) {
  // The longest text, "Record ID 4294967295", takes 20 characters and its terminator.
  char text[32];
  std::snprintf(text, sizeof text, "Record ID %u", record_address);
  std::string padded(text);
  padded.resize(kAlogRecordTextWidth, ' ');
  return padded;
}

}  // namespace vorn
