// bld_sum_fi: the block of one compiled file appended to the application's
// SUMMARY file (summary_file.h), when DD_SUMMARY_FILE is set.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/design_records.h"
#include "core/error_report.h"
#include "core/file_paths.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/key_segments.h"
#include "dictionary/summary_file.h"
#include "dictionary/summary_writer.h"
#include "files/status/file_status.h"
#include "platform/environment.h"

namespace vorn {

namespace {

const FieldLayout& E(const char* name) { return kDelem.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }

std::string text(const uint8_t* record, const FieldLayout& f) {
  return std::string(reinterpret_cast<const char*>(record) + f.offset, f.length);
}
int num(const uint8_t* record, const FieldLayout& f) { return static_cast<int>(get_uint(record, f)); }

bool is_data_field(const uint8_t* element) {
  const uint64_t c = get_uint(element, E("elem_class"));
  return c < 2 || c > 5;
}

// The one-digit flags of the FILE line: the readers take them as numbers,
// so a byte that is not a digit is written as "0".
char flag_digit(uint8_t byte) { return byte >= '0' && byte <= '9' ? static_cast<char>(byte) : '0'; }

// The file's elements in key-2 order (element number).
bool read_elements(dd_ctx& ctx, const uint8_t* file, std::vector<std::vector<uint8_t>>* out) {
  const uint32_t end = dd_scan(ctx.element, 2, file, 8, kElement.size, false, "bad read - delem file",
                               [&](const ScannedRecord& r) {
                                 out->emplace_back(r.bytes, r.bytes + kElement.size);
                                 return true;
                               });
  if (end == kFmNotFound) return true;
  err_report(end, "bad read - delem file", "DD2", __LINE__);
  return false;
}

// The KEY line counts the SEGMENT lines that follow it, so that a reader
// never takes a field line for a segment.
void add_key(const std::vector<std::vector<uint8_t>>& elements, uint32_t element_no, SummaryBlock* block) {
  size_t at = 0;
  while (at < elements.size() && get_uint(elements[at].data(), E("elem_no")) != element_no) ++at;
  if (at == elements.size()) {
    err_report(kFmKeyNotFound, "bad read - delem file", "DD2", __LINE__);
    return;
  }
  const uint8_t* element = elements[at].data();
  std::vector<const uint8_t*> from_key;
  for (size_t i = at; i < elements.size(); ++i) from_key.push_back(elements[i].data());
  std::vector<DictionaryKeySegment> segments;
  switch (key_segments(from_key, SegmentRules::summary, &segments)) {
    case SegmentFault::bad_type: sys_err("DD2", __LINE__, "bld_sum_fi() inv key segment"); break;
    case SegmentFault::thru_missing: sys_err("DD2", __LINE__, "bld_sum_fi() group thru not found"); break;
    case SegmentFault::none: break;
  }
  SummaryKey key{text(element, E("name")), static_cast<char>(element[E("order").offset]), num(element, E("key_no")),
                 key_flags(element), {}};
  for (const DictionaryKeySegment& s : segments)
    key.segments.push_back({text(s.element, E("name")), static_cast<char>(s.order), s.field_no, s.offset, s.length, s.type});
  block->keys.push_back(std::move(key));
}

std::string summary_path(const dd_ctx& ctx) {
  fdb fd = fdb_template();
  fd_name(fd, ctx.appl_view(), ctx.ver_view(), "SUMMARY ", kDirData);
  const txt_desc path = ss_fname(file_identity(fd), ctl.data_path, nullptr, nullptr);
  return path.text ? std::string(path.text) : std::string();
}

// A SUMMARY file that cannot be written fails the compile of the file:
// reported as an internal error (with the system's reason) and logged.
bool summary_fault(dd_ctx& ctx, const uint8_t* file, const char* what, const std::string& path) {
  sys_err("DD2", __LINE__, "bld_sum_fi() %s %s: %s", what, path.c_str(), std::strerror(errno));
  dd_msg(ctx, kSummaryWriteFailed, kMsgLevelFile, file);
  return false;
}

// Takes a failed append off again, so that no cut block stays behind; a
// file the append made is removed. A failure here leaves the cut file,
// which the fault just reported already names.
void cut_back(const std::string& path, long old_size) {
  std::error_code ignored;
  if (old_size <= 0) std::filesystem::remove(path, ignored);
  else std::filesystem::resize_file(path, static_cast<uintmax_t>(old_size), ignored);
}

}  // namespace

bool build_summary_block(dd_ctx& ctx, const uint8_t* file, SummaryBlock* block) {
  std::vector<std::vector<uint8_t>> elements;
  if (!read_elements(ctx, file, &elements)) return false;
  block->name = text(file, R("name"));
  block->storage_kind = num(file, R("storage_kind"));
  block->org = num(file, R("org"));
  block->flag14 = flag_digit(file[R("own_control_class").offset]);
  block->var_len = flag_digit(file[R("var_len").offset]);
  const uint32_t key_count = static_cast<uint32_t>(get_uint(file, R("key_count")));
  for (uint32_t k = 0; k < key_count && k < kSummaryMaxKeys; ++k)
    add_key(elements, static_cast<uint32_t>(get_uint(file, R("key_elements").at(k))), block);
  for (const auto& e : elements)
    if (is_data_field(e.data()))
      block->fields.push_back({text(e.data(), E("name")), num(e.data(), E("occurs")), num(e.data(), E("data_type")),
                               num(e.data(), E("offset")), num(e.data(), E("length"))});
  const size_t length = get_uint(file, R("rec_len"));
  if (!ctx.init_image || !ctx.null_image) {
    sys_err("DD2", __LINE__, "bld_sum_fi() - missing %s record", ctx.init_image ? "NULL" : "INITIAL");
    return false;
  }
  block->initial.assign(ctx.init_image, ctx.init_image + length);
  block->null_image.assign(ctx.null_image, ctx.null_image + length);
  summary_image_to_portable(block->initial.data(), length, block->fields);
  summary_image_to_portable(block->null_image.data(), length, block->fields);
  return true;
}

bool bld_sum_fi(dd_ctx& ctx, const uint8_t* file) {
  if (!env_value(EnvVar::summary_file)) return true;
  const std::string path = summary_path(ctx);
  if (path.empty()) return summary_fault(ctx, file, "no path for the SUMMARY file", path);
  if (!ss_mkpath(path.c_str())) return summary_fault(ctx, file, "cannot make the folder of", path);
  SummaryBlock block;
  if (!build_summary_block(ctx, file, &block)) return false;
  FILE* stream = std::fopen(path.c_str(), "a+e");
  if (!stream) return summary_fault(ctx, file, "cannot open", path);
  // A new file starts with the header.
  std::fseek(stream, 0, SEEK_SET);
  short header = 0;
  const bool has_header = std::fscanf(stream, "%hd", &header) == 1;
  std::fseek(stream, 0, SEEK_END);
  const long old_size = std::ftell(stream);
  std::string out = has_header ? std::string() : summary_header();
  out += write_summary_block(block);
  const bool written = old_size >= 0 && std::fwrite(out.data(), 1, out.size(), stream) == out.size() &&
                       std::fflush(stream) == 0;
  const int write_errno = errno;
  const bool closed = std::fclose(stream) == 0;
  if (written && closed) return true;
  if (!written) errno = write_errno;
  const bool fault = summary_fault(ctx, file, "cannot write", path);
  cut_back(path, old_size);
  return fault;
}

}  // namespace vorn
