#include "vornseed/seed_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "core/design_records.h"
#include "core/system_records.h"
#include "vornseed/seed_data_files.h"
#include "vornseed/seed_dictionary.h"
#include "vornseed/seed_image.h"
#include "vornseed/seed_keymaps.h"
#include "vornseed/seed_rows.h"
#include "vornseed/seed_statements.h"
#include "vornseed/seed_targets.h"

namespace vorn::seed {

namespace {

namespace fs = std::filesystem;

bool is_source_name(const fs::path& p) {
  const std::string ext = p.extension().string();
  return ext == ".msg" || ext == ".tok" || ext == ".rec" || ext == ".ilf" || ext == ".key";
}

// The header's parameters; unknown names are errors.
bool read_header(const SeedSource& src, const SeedTarget& t, TargetArgs& args, std::vector<SeedError>& errors) {
  bool ok = true;
  for (const SeedField& f : src.header.fields) {
    if (f.name == "file" || f.name.rfind("default.", 0) == 0) continue;
    if (t.params == TargetParams::language && f.name == "language") {
      args.language = f.value;
    } else if (t.params == TargetParams::design && f.name == "appl") {
      args.appl = f.value;
    } else if (t.params == TargetParams::design && f.name == "ver") {
      args.ver = f.value;
    } else {
      errors.push_back(
          {src.path, f.line, "the header of this " + std::string(t.file) + " source takes no \"" + f.name + "\""});
      ok = false;
    }
  }
  return ok;
}

}  // namespace

std::vector<std::string> find_sources(const std::string& data_dir, std::vector<SeedError>& errors) {
  std::vector<std::string> out;
  std::error_code ec;
  if (!fs::is_directory(data_dir, ec)) {
    errors.push_back({data_dir, 0, "is not a directory of seed sources"});
    return out;
  }
  for (fs::recursive_directory_iterator it(data_dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file(ec) && is_source_name(it->path())) out.push_back(it->path().string());
  if (ec) errors.push_back({data_dir, 0, "cannot be listed: " + ec.message()});
  std::sort(out.begin(), out.end());
  return out;
}

SeedReport seed_sources(const std::vector<std::string>& paths, SeedSink& sink) {
  SeedReport report;

  // First every source is read and its file described; then each file is
  // created once and filled from its sources in path order.
  struct Prepared {
    SeedSource src;
    const SeedTarget* target;
    std::unique_ptr<FileDescription> desc;
  };
  std::vector<Prepared> prepared;
  // An application's data records are written after everything else, their
  // dictionary and directory entries among it (seed_data_files.h).
  std::vector<SeedSource> data_sources;
  for (const std::string& path : paths) {
    Prepared p{{}, nullptr, std::make_unique<FileDescription>()};
    if (!read_source(path, p.src, report.errors) && p.src.header.fields.empty()) continue;
    const std::string file = p.src.header_value("file");
    if (file == kDataSourceFile) {
      data_sources.push_back(std::move(p.src));
      continue;
    }
    p.target = find_target(file);
    if (!p.target) {
      report.errors.push_back({path, p.src.header.line,
                               "\"" + file + "\" is not a file vornseed can fill (" + target_names() + ", " +
                                   std::string(kDataSourceFile) + ")"});
      continue;
    }
    TargetArgs args;
    if (!read_header(p.src, *p.target, args, report.errors)) continue;
    if (std::string e = describe_target(*p.target, args, *p.desc); !e.empty()) {
      report.errors.push_back({path, p.src.header.line, e});
      continue;
    }
    prepared.push_back(std::move(p));
  }
  // Statements are checked against the dictionary records of the run,
  // the compiled ones included: their files come after all others.
  const auto statements_begin = std::stable_partition(prepared.begin(), prepared.end(),
                                                      [](const Prepared& p) { return !p.target->statements; });
  SeedDictionary dictionary;
  DictionarySources dictionary_sources;

  std::set<std::string> done, kept;  // identities of the files filled, and of those kept back
  DirectoryKeys directory;            // the SYSDIR entries written
  // Fills the file of `first` from every source that names it. Dictionary
  // sources are kept for the compile instead.
  const auto fill_file = [&](const Prepared& first) {
    const std::string identity = first.desc->identity();
    const bool kept_back = is_dictionary_file(first.target->file);
    if (!(kept_back ? kept : done).insert(identity).second) return;
    std::string e;
    if (!kept_back) {
      if (!sink.create_file(first.desc->fd, e)) {
        report.errors.push_back(
            {first.src.path, first.src.header.line, first.desc->label() + " cannot be created: " + e});
        return;
      }
      ++report.files;
    }
    for (const Prepared& p : prepared) {
      if (p.desc->identity() != identity) continue;
      SeedReport::Source entry{p.src.path, p.desc->label(), 0};
      const std::vector<SeedField> defaults = header_defaults(p.src.header);
      const ImageRequest req{p.target, p.desc->fd.var_len != 0, &defaults, &p.src.path};
      if (!check_defaults(req, report.errors)) {
        report.sources.push_back(std::move(entry));
        continue;
      }
      const fdb& fd = p.desc->fd;
      dictionary.edit(std::string_view(fd.targ_appl, 3), std::string_view(fd.targ_ver, 2));
      std::vector<std::vector<uint8_t>> images;
      for (const SeedBlock& block : p.src.records) {
        images.assign(1, {});
        const bool built = p.target->statements ? build_statements(req, block, dictionary, images, report.errors)
                           : p.target->keymaps  ? build_keymaps(req, block, images, report.errors)
                           : p.target->rows     ? build_rows(req, block, images, report.errors)
                                                : build_image(req, block, images[0], report.errors);
        if (!built) continue;
        const std::string origin = p.src.path + ":" + std::to_string(block.line);
        for (const std::vector<uint8_t>& image : images) {
          if (!kept_back && !sink.write_record(image, origin, e)) {
            report.errors.push_back({p.src.path, block.line, e});
            continue;
          }
          dictionary_sources.keep(fd, image, origin);
          if (!kept_back && p.target->layout == &kSysdir)
            directory.insert(std::string(reinterpret_cast<const char*>(image.data()), kSysdir.field("name").end()));
          if (!kept_back && std::string_view(fd.appl, 3) == "0AD")
            dictionary.add(std::string_view(fd.name, 8), std::string_view(fd.targ_appl, 3),
                           std::string_view(fd.targ_ver, 2), image);
          if (!kept_back && p.target->layout == &kProcess)
            report.processes.push_back({std::string(fd.targ_appl, 3), std::string(fd.targ_ver, 2),
                                        image[kProcess.field("proc_type").offset],
                                        std::string(field_text(image.data(), kProcess.field("proc_name"))),
                                        p.src.path, block.line});
          ++entry.records;
          if (!kept_back) ++report.records;
        }
      }
      report.sources.push_back(std::move(entry));
    }
  };
  for (auto it = prepared.begin(); it != statements_begin; ++it) fill_file(*it);
  compile_dictionaries(dictionary_sources, sink, dictionary, done, report);
  for (auto it = statements_begin; it != prepared.end(); ++it) fill_file(*it);
  seed_data_files(data_sources, dictionary, directory, sink, report);
  std::string e;
  if (!sink.finish(e)) report.errors.push_back({"(data root)", 0, e});
  return report;
}

SeedReport seed_data(const std::string& data_dir, SeedSink& sink) {
  std::vector<SeedError> errors;
  const std::vector<std::string> paths = find_sources(data_dir, errors);
  SeedReport report = seed_sources(paths, sink);
  report.errors.insert(report.errors.begin(), errors.begin(), errors.end());
  // Errors in file and line order, the way an editor walks them.
  std::stable_sort(report.errors.begin(), report.errors.end(), [](const SeedError& a, const SeedError& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return report;
}

}  // namespace vorn::seed
