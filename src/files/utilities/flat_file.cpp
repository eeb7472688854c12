// The flat-file utilities: unload a data file into lines, load lines into a
// new data file.
#include "files/utilities/flat_file.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/headerless_files.h"
#include "files/record_file/record_file.h"
#include "files/utilities/closing_files.h"
#include "files/utilities/record_walk.h"
#include "files/utilities/root_description.h"
#include "platform/environment.h"
#include "platform/file_io.h"
#include "platform/host_info.h"

namespace vorn {

namespace {

bool fail(const char* format, const char* name) {
  std::fprintf(stderr, format, name);
  return false;
}

// One line of at most kFlatRecordMax bytes with its line feed, if it fits.
// False at the end of input.
bool read_line(FILE* in, std::vector<uint8_t>* line) {
  line->clear();
  int c = 0;
  while (line->size() < kFlatRecordMax && (c = std::getc(in)) != EOF) {
    line->push_back(static_cast<uint8_t>(c));
    if (c == '\n') break;
  }
  return !line->empty();
}

// Why the data file cannot be unloaded as it stands (null: it can). A data
// file with no byte is an empty file; one whose header is cut short, does
// not hold together or is of another format is not read at all, so that no
// partial flat file passes for the whole.
const char* format_problem(brf_file* file, const std::string& base) {
  if (file->bare) return nullptr;
  FileInfo info;
  const bool empty = fd_info(file->slot, &info) == 0 && info.size == 0;
  if (file->header.version == datafile::kVersionNew) return empty ? nullptr : "\"%s\": damaged header\n";
  if (file->header.version > datafile::kVersion) return "%s:  Invalid internal file format\n";
  if (file->header.version != datafile::kVersion) return "%s:  Internal file format needs to be upgraded\n";
  if (brf_read_hdr(file) != kBrfOk) return "\"%s\": damaged header\n";
  return nullptr;
}

// Removes the data file a failed load created, so that the load can be run
// again once its cause is mended.
bool fail_created(const char* format, const std::string& base) {
  remove_file((base + ".dat").c_str());
  return fail(format, base.c_str());
}

// The line less up to two trailing carriage returns or line feeds.
size_t stripped_length(const std::vector<uint8_t>& line) {
  size_t n = line.size();
  for (int i = 0; i < 2 && n > 0 && (line[n - 1] == '\r' || line[n - 1] == '\n'); ++i) --n;
  return n;
}

// Where the unload writes the flat file of base: the base name itself,
// beside the data file, unless VORN_FLAT_DIR names a directory (a data root
// its user may only read has no room beside): then there, under the base
// name's last part.
std::string flat_path(const std::string& base) {
  const char* dir = env_value(EnvVar::flat_dir);
  if (!dir || !*dir) return base;
  const size_t slash = base.rfind('/');
  return std::string(dir) + "/" + (slash == std::string::npos ? base : base.substr(slash + 1));
}

// The flat file being written: a new file beside its final name, put in its
// place only when every record was written, so that a failed unload leaves
// a flat file already there as it was.
class FlatOutput {
 public:
  explicit FlatOutput(const std::string& path)
      : path_(path), part_(path + ".part" + std::to_string(current_process_id())) {
    file_ = std::fopen(part_.c_str(), "wbxe");
    error_ = file_ ? 0 : last_os_error().number;
  }
  ~FlatOutput() {
    if (!file_) return;
    std::fclose(file_);
    remove_file(part_.c_str());
  }
  FILE* file() const { return file_; }
  int error() const { return error_; }
  // Closes the file; when it was written whole, it takes the final name.
  // False when it could not be kept.
  bool keep(bool written) {
    const bool closed = std::fclose(file_) == 0;
    file_ = nullptr;
    const bool kept = written && closed && rename_path(part_.c_str(), path_.c_str()) == 0;
    if (!kept) remove_file(part_.c_str());
    return kept;
  }
  FlatOutput(const FlatOutput&) = delete;
  FlatOutput& operator=(const FlatOutput&) = delete;

 private:
  std::string path_;
  std::string part_;
  FILE* file_ = nullptr;
  int error_ = 0;
};

// The flat file cannot be made where it goes: the reason, and the way out.
bool refuse_output(const std::string& path, int error) {
  std::fprintf(stderr, "Can't create output file (%s)\n", path.c_str());
  std::fprintf(stderr, "%s: %s; VORN_FLAT_DIR names another directory for the flat files\n", path.c_str(),
               std::strerror(error));
  return false;
}

// The records of a flat file of fixed-length records: each exactly
// record_length bytes and its line end ("\n", or "\r\n" from an editor).
// Read by their length, records holding a line feed (a binary field of
// value 10, say) come back whole; line ends after the last record are
// left over. False (reported, naming the record) when the file cannot be
// read whole or a record is not of that length.
bool read_fixed_records(FILE* in, const std::string& base, uint32_t record_length, RecordBatch* out) {
  std::vector<uint8_t> record(record_length);
  for (uint32_t number = 1;; ++number) {
    const size_t n = std::fread(record.data(), 1, record_length, in);
    const bool line_ends_only =
        std::all_of(record.begin(), record.begin() + static_cast<ptrdiff_t>(n), [](uint8_t b) { return b == '\r' || b == '\n'; });
    if (n < record_length && !std::ferror(in) && line_ends_only) return true;
    int end = n == record_length ? std::getc(in) : EOF;
    if (end == '\r') end = std::getc(in);
    if (std::ferror(in)) break;
    if (n < record_length || end != '\n') {
      std::fprintf(stderr, "\"%s\": record %u is not %u bytes and its line end; nothing was loaded\n",
                   base.c_str(), number, record_length);
      return false;
    }
    out->add(record);
  }
  std::fprintf(stderr, "Read error on \"%s\"; nothing was loaded\n", base.c_str());
  return false;
}

// The records of a flat file of variable-length records: each line less
// its line end, empty lines left out. False (reported) when the file
// cannot be read whole.
bool read_line_records(FILE* in, const std::string& base, RecordBatch* out) {
  std::vector<uint8_t> line;
  while (read_line(in, &line)) {
    const size_t n = stripped_length(line);
    if (n > 0) out->add(std::span<const uint8_t>(line.data(), n));
  }
  if (!std::ferror(in)) return true;
  std::fprintf(stderr, "Read error on \"%s\"; nothing was loaded\n", base.c_str());
  return false;
}

// Removes the files a failed load made; a load then can be run again.
bool fail_made(const std::string& base, bool keyed, const char* format) {
  if (keyed) remove_file((base + ".key").c_str());
  return fail_created(format, base);
}

// Loads the flat file into a new data file made as the root describes it:
// its record length and its indexes. Every line is read and checked before
// the file is made; an index left over from a file of the same name,
// without its data file, is not taken over (it indexes other records).
bool load_described(FILE* in, const std::string& base, const RootDescription& description, const char* argument) {
  RecordBatch records;
  const bool read = description.record_length ? read_fixed_records(in, base, description.record_length, &records)
                                              : read_line_records(in, base, &records);
  if (!read) return false;
  if (description.keyed && path_exists((base + ".key").c_str()))
    return fail("\"%s.key\" is there without its data file; remove it first\n", base.c_str());
  uint16_t st = 0;
  const int flags = kBrfCreate | kBrfExclusive | (description.keyed ? 0 : kBrfNoIndexFile);
  brf_file* file = brf_open(&st, base.c_str(), flags, description.record_length);
  if (!file)
    return fail(st == kBrfExists ? "Output file \"%s\" already exists.\n" : "Can not create file \"%s\"\n",
                base.c_str());
  brf_access* access = brfaccess(&st, file, 0);
  if (!access) {
    close_record_file(file, base);
    return fail_made(base, description.keyed, "Can't brfacces file \"%s\"\n");
  }
  st = file->bare ? kBrfOk : brf_convert(access);
  for (size_t k = 0; st == kBrfOk && k < description.keys.size(); ++k) {
    bt_keydef def = description.keys[k];
    // The load leaves out of an index the null keys the engine leaves out.
    st = brf_add_key(access, &def, true, description.leaves_out_null_keys(k), description.null_record.data(),
                     static_cast<uint32_t>(description.null_record.size()));
    if (st == kBrfNewIndex) st = kBrfOk;
  }
  if (st != kBrfOk) {
    brf_free_access(access);
    close_record_file(file, base);
    std::fprintf(stderr, "Status was %d\n", st);
    return fail_made(base, description.keyed, "Can't initialize file \"%s\"\n");
  }
  // The new file takes the records in one change, its indexes built from
  // their keys in order.
  size_t failed = 0;
  st = brf_add_all(access, records, &failed);
  brf_free_access(access);
  const bool closed = close_record_file(file, base);
  if (st != kBrfOk) {
    // A duplicate key, say: the line that could not be added is named.
    if (failed < records.size()) std::fprintf(stderr, "Status was %d (record %zu)\n", st, failed + 1);
    else std::fprintf(stderr, "Status was %d\n", st);
    return fail_made(base, description.keyed, "Nothing was loaded into \"%s\"\n");
  }
  if (!closed) return fail_made(base, description.keyed, "Nothing was loaded into \"%s\"\n");
  std::printf("%s - %zu records\n", argument, records.size());
  return true;
}

}  // namespace

std::string brf_base_name(const char* name) {
  size_t n = std::strlen(name);
  while (n > 0 && name[n - 1] == ' ') --n;
  std::string base(name, n);
  if (n > 3 && base[n - 4] == '.' && (base[n - 3] | 0x20) == 'd' && (base[n - 2] | 0x20) == 'a' &&
      (base[n - 1] | 0x20) == 't')
    base.resize(n - 4);
  return base;
}

bool brf_unload(const char* argument) {
  brf_init();
  const std::string base = brf_base_name(argument);
  uint16_t st = 0;
  // A headerless file the system knows is read with its record length;
  // any other file by its header, without its index (in file order).
  const uint32_t bare_length = base.empty() ? 0 : headerless_record_length(base);
  brf_file* file = base.empty() ? nullptr : brf_open_to_read(&st, base.c_str(), kBrfNoIndexFile, bare_length);
  if (!file) return fail("Can not open file \"%s\"\n", base.c_str());
  if (const char* problem = format_problem(file, base)) {
    close_record_file(file, base);
    return fail(problem, base.c_str());
  }
  const std::string out_path = flat_path(base);
  FlatOutput out(out_path);
  if (!out.file()) {
    close_record_file(file, base);
    return refuse_output(out_path, out.error());
  }
  brf_access* access = brfaccess(&st, file, 0);
  if (!access) {
    close_record_file(file, base);
    return fail("Can't brfacces file \"%s\"\n", base.c_str());
  }
  std::vector<uint8_t> record(kFlatRecordMax);
  uint32_t length = 0;
  int count = 0;
  bool written = true;
  RecordWalk walk(file, base);
  // Every record that can be read is unloaded; a damaged one is named and
  // left out, and the reads go on past it.
  for (;;) {
    st = brf_read_next(access, record.data(), kFlatRecordMax, &length);
    if (st == kBrfDamaged && access->resume_seek >= 0) {
      walk.skipped(access->resume_seek);
      continue;
    }
    if (st != kBrfOk) break;
    if (!walk.read_at(access->last_seek)) continue;
    written = written && std::fwrite(record.data(), 1, length, out.file()) == length && std::fputc('\n', out.file()) != EOF;
    ++count;
  }
  if (st == kBrfEnd) walk.at_end();
  else walk.failed(st);
  brf_free_access(access);
  if (!close_record_file(file, base)) return false;
  if (st != kBrfEnd) {
    // The reads could not go on: the flat file would not hold every record
    // that can be read, and one there already is left as it was.
    std::fprintf(stderr, "\"%s\": nothing was unloaded\n", base.c_str());
    return false;
  }
  if (!out.keep(written)) return fail("Can't write output file (%s)\n", out_path.c_str());
  std::printf("%s - %d records\n", argument, count);
  if (walk.damaged().empty()) return true;
  std::fprintf(stderr, "\"%s\": %zu damaged records were left out\n", base.c_str(), walk.damaged().size());
  return false;
}

bool brf_load(const char* argument) {
  brf_init();
  const std::string base = brf_base_name(argument);
  FILE* in = base.empty() ? nullptr : std::fopen(base.c_str(), "rbe");
  if (!in) return fail("Cannot open \"%s\" for input\n", base.c_str());
  uint16_t st = 0;
  if (brf_file* existing = brf_open(&st, base.c_str(), kBrfNoIndexFile, 0)) {
    close_record_file(existing, base);
    std::fclose(in);
    return fail("Output file \"%s\" already exists.\n", base.c_str());
  }
  // A file the root describes is made as the engine will open it; any
  // other as one of variable-length records without index.
  const bool loaded = load_described(in, base, root_description(base).value_or(RootDescription{}), argument);
  std::fclose(in);
  return loaded;
}

}  // namespace vorn
