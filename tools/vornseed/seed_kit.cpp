#include "vornseed/seed_kit.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "core/control_block.h"
#include "core/file_paths.h"
#include "dictionary/bootstrap/byte_fixes.h"
#include "dictionary/bootstrap/raw_data_file.h"
#include "dictionary/summary_file.h"
#include "files/record_file/headerless_files.h"
#include "files/record_file/record_file.h"
#include "platform/environment.h"
#include "vornseed/seed_image.h"
#include "vornseed/seed_targets.h"

namespace vorn::seed {

namespace {

constexpr const char* kSystemApps[] = {"0AD", "0LA", "0DB", "0SA"};

std::string trimmed(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// One file the seed made: its identity and shape, its keys as a SUMMARY
// gives them.
struct SeededFile {
  fdb identity;  // no key array
  std::vector<SummaryKey> keys;
  std::string summary;  // the application whose SUMMARY lists it, or empty
};

// Which SUMMARY lists a file: the design files of the system applications
// are the "0AD" summary's, the files of "0LA" and "0SA" their own.
std::string summary_of(const fdb& fd) {
  const std::string owner(fd.appl, 3), target(fd.targ_appl, 3);
  const bool system_target = std::find(std::begin(kSystemApps), std::end(kSystemApps), target) != std::end(kSystemApps);
  if (owner == "0AD" && system_target && std::string_view(fd.targ_ver, 2) == "00") return owner;
  if ((owner == "0LA" && std::string_view(fd.ver, 2) == "00") || owner == "0SA") return owner;
  return {};
}

std::vector<SummaryKey> summary_keys(const fdb& fd) {
  std::vector<SummaryKey> keys;
  for (uint8_t k = 0; fd.keys && k < fd.key_count; ++k) {
    const kdb& in = fd.keys[k];
    SummaryKey key{"", static_cast<char>(in.order), in.key_no, in.flags, {}};
    for (uint8_t s = 0; s < in.seg_count; ++s) {
      const key_seg& seg = in.segs[s];
      key.segments.push_back({"", static_cast<char>(seg.order), seg.fld_no, seg.offset, seg.length, seg.type});
    }
    keys.push_back(std::move(key));
  }
  return keys;
}

// A sink that notes every file the seed makes before handing it on.
class RecordingSink : public SeedSink {
 public:
  explicit RecordingSink(SeedSink& to) : to_(to) {}
  bool create_file(const fdb& fd, std::string& error) override { return note(fd) && to_.create_file(fd, error); }
  bool create_data_file(const fdb& fd, std::string& error) override {
    return note(fd) && to_.create_data_file(fd, error);
  }
  // A table on an SQL server is the server's: the kit does not carry it.
  bool create_shared_table(const fdb& fd, bool& made, std::string& error) override {
    return to_.create_shared_table(fd, made, error);
  }
  bool write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) override {
    return to_.write_record(rec, origin, error);
  }
  bool end_file(std::string& error) override { return to_.end_file(error); }
  bool finish(std::string& error) override { return to_.finish(error); }
  const std::vector<SeededFile>& files() const { return files_; }

 private:
  bool note(const fdb& fd) {
    SeededFile f{fd, summary_keys(fd), summary_of(fd)};
    f.identity.keys = nullptr;
    files_.push_back(std::move(f));
    return true;
  }
  SeedSink& to_;
  std::vector<SeededFile> files_;
};

// The field table of a record layout: binary integers of two and four
// bytes as binary, packed fields as packed, the rest as characters.
void add_layout_fields(const RecordLayout& layout, uint32_t base, std::vector<SummaryField>& fields) {
  for (const FieldLayout& f : layout.fields) {
    if (const RecordLayout* inner = nested_layout(layout, f)) {
      for (uint32_t i = 0; i < f.count; ++i) add_layout_fields(*inner, base + f.offset + i * f.length, fields);
      continue;
    }
    const bool binary = (f.kind == FieldKind::uint_le || f.kind == FieldKind::int_le) && (f.length == 2 || f.length == 4);
    const int type = binary ? 5 : f.kind == FieldKind::packed ? 8 : 1;
    fields.push_back({std::string(f.name), static_cast<int>(f.count), type, static_cast<int>(base + f.offset),
                      static_cast<int>(f.length)});
  }
}

// The block of a file its application's dictionary does not describe.
SummaryBlock own_block(const SeededFile& file) {
  const fdb& fd = file.identity;
  SummaryBlock block;
  block.name = std::string(fd.name, 8);
  block.storage_kind = fd.kind;
  block.org = fd.org;
  block.var_len = fd.var_len ? '1' : '0';
  block.keys = file.keys;
  const SeedTarget* target = find_target(trimmed(block.name));
  std::vector<uint8_t> image(fd.rec_len, ' ');
  if (target && target->layout) {
    add_layout_fields(*target->layout, 0, block.fields);
    image = empty_image(*target->layout);
    image.resize(fd.rec_len, ' ');
  }
  // Fields the record cannot hold (a layout longer than the file's record)
  // are left out: the SUMMARY's readers refuse them.
  std::erase_if(block.fields, [&](const SummaryField& f) { return f.offset + f.count * f.length > fd.rec_len; });
  block.initial = image;
  block.null_image = image;
  return block;
}

// The blocks of one application's SUMMARY: the compile's, with the seeded
// files' own keys, and a block of its own for each seeded file the compile
// does not describe.
bool kit_blocks(const std::string& appl, const SeedReport& report, const std::vector<SeededFile>& files,
                std::vector<SummaryBlock>& blocks, std::string& error) {
  blocks.clear();
  if (const auto text = report.summaries.find(appl + "00"); text != report.summaries.end()) {
    SummaryError e;
    if (!parse_summary(text->second, &blocks, &e)) {
      error = "the SUMMARY the compile of " + appl + " wrote is refused at line " + std::to_string(e.line) + ": " + e.what;
      return false;
    }
  }
  std::map<std::string, const SeededFile*> by_name;
  for (const SeededFile& f : files)
    if (f.summary == appl) by_name.emplace(std::string(f.identity.name, 8), &f);
  for (const auto& [name, file] : by_name) {
    bool described = false;
    for (SummaryBlock& b : blocks) {
      if (b.name != name) continue;
      if (b.initial.size() != file->identity.rec_len) {
        error = "the dictionary of " + appl + " gives " + trimmed(name) + " records of " +
                std::to_string(b.initial.size()) + " bytes, the seed " + std::to_string(file->identity.rec_len);
        return false;
      }
      b.keys = file->keys;
      described = true;
    }
    if (!described) blocks.push_back(own_block(*file));
  }
  return true;
}

std::string path_in(const std::string& root, fdb fd, uint8_t dir_kind) {
  fd.dir_kind = dir_kind;
  const txt_desc path =
      ss_fname(file_identity(fd), txt_desc{static_cast<uint16_t>(root.size()), root.c_str()}, nullptr, nullptr);
  return path.text ? std::string(path.text) : std::string();
}

bool write_bytes(const std::string& path, std::string_view bytes, std::string& error) {
  if (path.empty() || !ss_mkpath(path.c_str())) {
    error = "no place for " + path;
    return false;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) error = path + " cannot be written";
  return static_cast<bool>(out);
}

// The records of a seeded data file in the order the file holds them.
bool records_in_file_order(const std::string& base, std::vector<std::vector<uint8_t>>& records, std::string& error) {
  uint16_t st = 0;
  brf_file* file = brf_open_to_read(&st, base.c_str(), kBrfNoIndexFile, headerless_record_length(base));
  if (!file) {
    error = base + ".dat cannot be read (status " + std::to_string(st) + ")";
    return false;
  }
  brf_access* access = brfaccess(&st, file, 0);
  std::vector<uint8_t> record(65536);
  uint32_t length = 0;
  while (access && (st = brf_read_next(access, record.data(), static_cast<uint32_t>(record.size()), &length)) == kBrfOk)
    records.emplace_back(record.begin(), record.begin() + length);
  if (access) brf_free_access(access);
  const bool closed = brf_close(file);
  if (!access || st != kBrfEnd || !closed) {
    error = base + ".dat cannot be read through (status " + std::to_string(st) + ")";
    return false;
  }
  return true;
}

// One seeded file's raw file, through the field table of its block.
bool write_raw(const std::string& seed_root, const std::string& kit_root, const SeededFile& file,
               const SummaryBlock& block, std::string& error) {
  std::vector<std::vector<uint8_t>> records;
  if (!records_in_file_order(path_in(seed_root, file.identity, kDirData), records, error)) return false;
  const bool statements =
      std::string_view(file.identity.appl, 3) == "0AD" && std::string_view(file.identity.name, 8) == "STMT    ";
  for (std::vector<uint8_t>& r : records) {
    if (statements) raw_fix_stmt(r);
    raw_fix_rec(r, block.fields);
  }
  const RawShape shape{file.identity.rec_len, file.identity.var_len != 0, file.identity.org};
  const std::vector<uint8_t> raw = write_raw_file(records, shape);
  return write_bytes(path_in(kit_root, file.identity, kDirPortdata),
                     std::string_view(reinterpret_cast<const char*>(raw.data()), raw.size()), error);
}

const SummaryBlock* last_block(const std::vector<SummaryBlock>& blocks, const std::string& name) {
  const SummaryBlock* found = nullptr;
  for (const SummaryBlock& b : blocks)
    if (b.name == name) found = &b;
  return found;
}

bool write_kit(const std::string& seed_root, const std::string& kit_root, const SeedReport& report,
               const std::vector<SeededFile>& files, std::string& error) {
  for (const char* appl : kSystemApps) {
    std::vector<SummaryBlock> blocks;
    if (!kit_blocks(appl, report, files, blocks, error)) return false;
    std::string text = summary_header();
    for (const SummaryBlock& b : blocks) text += write_summary_block(b);
    fdb summary = fdb_template();
    fd_name(summary, appl, "00", "SUMMARY ", kDirData);
    if (!write_bytes(path_in(kit_root, summary, kDirData), text, error)) return false;
    for (const SeededFile& f : files) {
      if (f.summary != appl) continue;
      // The design files' INITIAL comes from the SUMMARY's images.
      if (appl == std::string_view("0AD") && std::string_view(f.identity.name, 8) == "INITIAL ") continue;
      if (!write_raw(seed_root, kit_root, f, *last_block(blocks, std::string(f.identity.name, 8)), error)) return false;
    }
  }
  return true;
}

std::string scratch_root() {
  std::error_code ec;
  const std::filesystem::path temp = std::filesystem::temp_directory_path(ec);
  return (temp / ("vornseed-kit-" + std::to_string(std::random_device{}()))).string();
}

}  // namespace

bool write_bootstrap_kit(const std::string& data_dir, const std::string& kit_root, const std::string& kept_root,
                         SeedReport& report, std::string& error) {
  std::error_code ec;
  if (!kept_root.empty() && std::filesystem::exists(kept_root, ec) && !std::filesystem::is_empty(kept_root, ec)) {
    error = kept_root + " is not empty";
    return false;
  }
  // The compiles write their SUMMARY texts; the system files stay in the
  // seed's root (not in a VORN_0SA_PATH of the caller's).
  setenv("DD_SUMMARY_FILE", "1", 1);
  unsetenv("VORN_0SA_PATH");
  const std::string seed_root = kept_root.empty() ? scratch_root() : kept_root;
  std::unique_ptr<SeedSink> sink = open_data_root_sink(seed_root, error);
  bool ok = static_cast<bool>(sink);
  if (ok) {
    RecordingSink recording(*sink);
    report = seed_data(data_dir, recording);
    ok = recording.finish(error) && report.ok();
    if (ok && !write_kit(seed_root, kit_root, report, recording.files(), error)) ok = false;
    else if (!report.ok()) error = "the sources have errors";
  }
  sink.reset();
  if (kept_root.empty()) std::filesystem::remove_all(seed_root, ec);
  return ok;
}

}  // namespace vorn::seed
