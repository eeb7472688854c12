#include "vornseed/seed_run.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/process_request.h"
#include "core/system_records.h"
#include "dictionary/file_compile.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "vornseed/seed_data_files.h"
#include "vornseed/seed_dictionary.h"
#include "vornseed/seed_image.h"
#include "vornseed/seed_keymaps.h"
#include "vornseed/seed_rows.h"
#include "vornseed/seed_statements.h"
#include "vornseed/seed_targets.h"
#include "vornseed/seed_text.h"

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

// Statements are checked against their application's dictionary: when it
// did not compile, the source is not checked, and that follows from the
// compile's errors rather than being faults of its own.
bool checkable(const SeedSource& src, const fdb& fd, SeedReport& report) {
  const std::string design = std::string(fd.targ_appl, 3) + " " + std::string(fd.targ_ver, 2);
  if (!report.failed_dictionaries.count(design)) return true;
  SeedError e{src.path, src.header.line, "not checked: the dictionary of " + design + " did not compile"};
  e.follows = true;
  report.errors.push_back(std::move(e));
  return false;
}

constexpr uint16_t kNativeDriver = 1;  // SYSDIR fms_code

// The design files of an application that the file manager looks up in
// the system directory: those the dictionary compile leaves (FILE,
// ELEMENT, INITIAL) when the run gives the application a dictionary, and
// PARAM when it gives its parameters.
using DesignEntries = std::map<std::string, std::vector<std::string>>;  // "appl" + "ver" -> file names

DesignEntries design_entries_needed(const std::vector<std::pair<const SeedTarget*, TargetArgs>>& sources) {
  DesignEntries out;
  for (const auto& [target, args] : sources) {
    std::vector<std::string>& names = out[padded(args.appl, 3) + padded(args.ver, 2)];
    const auto need = [&](const char* name) {
      if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    };
    if (is_dictionary_file(target->file)) {
      for (const char* name : {"FILE", "ELEMENT", "INITIAL"}) need(name);
    } else if (target->file == "PARAM") {
      need("PARAM");
    }
  }
  std::erase_if(out, [](const auto& e) { return e.second.empty(); });
  return out;
}

// The SYSDIR entries of design files that no source gives, made as a
// designer's tool makes them: the native driver and the fixed structure
// stamp of the file's kind. Written after the sources' own entries.
void add_design_entries(const DesignEntries& needed, DirectoryKeys& directory, SeedSink& sink, SeedReport& report) {
  for (const auto& [owner, names] : needed) {
    const std::string appl = owner.substr(0, 3), ver = owner.substr(3, 2);
    const std::string origin = "(the design files of " + trimmed(appl) + " " + ver + ")";
    SeedReport::Source entry{origin, "SYSDIR (0SA 00)", 0};
    for (const std::string& name : names) {
      const std::string key = "   " + appl + ver + padded(name, 8);
      if (directory.count(key)) continue;
      std::vector<uint8_t> image;
      const SeedBlock block{0,
                            {{"appl", appl}, {"ver", ver}, {"name", name}, {"fms_code", "1"},
                             {"struct_stamp", "0 " + std::to_string(fixed_structure_stamp(
                                                       reinterpret_cast<const uint8_t*>(padded(name, 8).data())))}}};
      const ImageRequest req{find_target("SYSDIR"), false, nullptr, &origin};
      std::string e;
      if (!build_image(req, block, image, report.errors)) continue;
      if (!sink.write_record(image, origin, e)) {
        report.errors.push_back({origin, 0, e});
        continue;
      }
      directory.emplace(key, kNativeDriver);
      ++entry.records;
      ++report.records;
    }
    if (entry.records) report.sources.push_back(std::move(entry));
  }
}

// The design files of a process other than its PROCESS record: each record
// begins with the process's type and name.
bool is_process_design(const SeedTarget& t) {
  for (const RecordLayout* l : {&kFrame, &kImage, &kRow, &kItem, &kChr, &kChild, &kSelect, &kSort, &kStmt})
    if (t.layout == l) return true;
  return false;
}

// Adding to a root: a process whose design records the sources give (an
// entry added to a menu of another application) is compiled again, once,
// unless its PROCESS record is among them anyway.
void recompile_changed_processes(const std::vector<SeededProcess>& changed, SeedReport& report) {
  for (const SeededProcess& c : changed) {
    const bool listed = std::any_of(report.processes.begin(), report.processes.end(), [&](const SeededProcess& p) {
      return p.appl == c.appl && p.ver == c.ver && p.proc_type == c.proc_type && p.name == c.name;
    });
    if (!listed) report.processes.push_back(c);
  }
}

// Adding to a root: the statements are checked against the root's
// dictionaries and processes (those of the system applications above all)
// where the run gives no file of its own. The root's design files are
// under <root>/<version>/<application>/Data.
void add_existing_dictionaries(SeedDictionary& dictionary) {
  namespace fs = std::filesystem;
  const fs::path root(std::string(ctl.data_path.text, ctl.data_path.len));
  std::error_code ec;
  for (const auto& ver : fs::directory_iterator(root, ec)) {
    // Only names that are codes: a version and an application name a path.
    const std::string v = ver.path().filename().string();
    if (v.size() != 2 || !check_code("ver", v, 2).empty() || !ver.is_directory()) continue;
    for (const auto& appl : fs::directory_iterator(ver.path(), ec)) {
      const std::string name = appl.path().filename().string();
      if (!check_code("appl", name, 3).empty()) continue;
      const std::string a = padded(name, 3);
      static constexpr std::pair<const char*, DesignBuilder> kRead[] = {
          {"ELEMENT", fd_element}, {"FILE", fd_file}, {"PROCESS", fd_process}, {"TOKEN", fd_token}};
      for (const auto& [name, build] : kRead) {
        if (dictionary.holds(name, a, v)) continue;
        for (const std::vector<uint8_t>& rec : read_design_records(build, a, v)) dictionary.add(name, a, v, rec);
      }
    }
  }
}

// Adding to a root: the SYSDIR entries it holds count as the run's, so
// that a DATA source may fill a file the root's directory names.
void add_existing_directory(DirectoryKeys& directory) {
  SysFileDesc d;
  if (!fd_sysdir(d.fd, KeyArray(d.keys), SegArray(d.segs))) return;
  if (!fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15) || !d.fd.arb) return;
  if (start_at(d.fd.arb, 0, nullptr, 0)) {
    std::vector<uint8_t> entry(kSysdir.size);
    uint16_t length = 0;
    while (read_next_into(d.fd.arb, entry.data(), static_cast<uint16_t>(entry.size()), &length))
      directory.emplace(std::string(reinterpret_cast<const char*>(entry.data()), kSysdir.field("name").end()),
                        static_cast<uint16_t>(get_uint(entry.data(), kSysdir.field("fms_code"))));
  }
  fm_close_or_report(d.fd.arb, 0, "SEED", __LINE__);
}

// An Input process allows a mode only where its switch is "1"; one left
// out forbids it as "0" does. A process whose source gives none of the
// three can only inquire, which is rarely what was meant (one that says
// "0" for each means it: a help page).
void warn_of_no_mode(const std::vector<uint8_t>& process, const std::string& path, uint32_t line, SeedReport& report) {
  if (process[kProcess.field("proc_type").offset] != kProcInput) return;
  for (const char* sw : {"add_switch", "delete_switch", "change_switch"})
    if (process[kProcess.field(sw).offset] != ' ') return;
  report.warnings.push_back(
      {path, line,
       "warning: the Input process " + trimmed(field_text(process.data(), kProcess.field("proc_name"))) +
           " gives none of add_switch, delete_switch and change_switch, so it allows no mode and can only inquire "
           "(1 allows a mode, 0 or nothing forbids it)"});
}

}  // namespace

size_t SeedReport::causes() const {
  return static_cast<size_t>(std::count_if(errors.begin(), errors.end(), [](const SeedError& e) { return !e.follows; }));
}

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

SeedReport seed_sources(const std::vector<std::string>& paths, SeedSink& sink, bool adding,
                        BuiltDataRecords* built) {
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
    // A DATA source's records are read as they are built.
    if (!read_source(path, p.src, report.errors, kDataSourceFile) && p.src.header.fields.empty()) continue;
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
  std::vector<SeededProcess> changed_processes;  // adding: whose design records the sources give
  DirectoryKeys directory;            // the SYSDIR entries written
  std::vector<std::pair<const SeedTarget*, TargetArgs>> design_sources;
  for (const Prepared& p : prepared)
    design_sources.emplace_back(p.target, TargetArgs{"", p.src.header_value("appl"), p.src.header_value("ver")});
  const DesignEntries design_entries = design_entries_needed(design_sources);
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
      if (p.target->statements && !checkable(p.src, fd, report)) {
        report.sources.push_back(std::move(entry));
        continue;
      }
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
            directory.emplace(std::string(reinterpret_cast<const char*>(image.data()), kSysdir.field("name").end()),
                              static_cast<uint16_t>(get_uint(image.data(), kSysdir.field("fms_code"))));
          if (!kept_back && std::string_view(fd.appl, 3) == "0AD")
            dictionary.add(std::string_view(fd.name, 8), std::string_view(fd.targ_appl, 3),
                           std::string_view(fd.targ_ver, 2), image);
          if (!kept_back && p.target->layout == &kProcess) warn_of_no_mode(image, p.src.path, block.line, report);
          if (!kept_back && adding && is_process_design(*p.target))
            changed_processes.push_back({std::string(fd.targ_appl, 3), std::string(fd.targ_ver, 2), image[0],
                                         std::string(reinterpret_cast<const char*>(image.data()) + 1, 30),
                                         p.src.path, block.line});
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
    if (!kept_back && first.target->layout == &kSysdir) add_design_entries(design_entries, directory, sink, report);
  };
  if (adding) add_existing_directory(directory);
  sink.keep_old_records(adding);
  for (auto it = prepared.begin(); it != statements_begin; ++it) fill_file(*it);
  // A compiled dictionary replaces the application's whole one.
  sink.keep_old_records(false);
  compile_dictionaries(dictionary_sources, sink, dictionary, done, report);
  if (adding) add_existing_dictionaries(dictionary);
  sink.keep_old_records(adding);
  for (auto it = statements_begin; it != prepared.end(); ++it) fill_file(*it);
  sink.keep_old_records(false);
  if (adding) recompile_changed_processes(changed_processes, report);
  seed_data_files(data_sources, dictionary, directory, sink, report, built);
  std::string e;
  if (!sink.finish(e)) report.errors.push_back({"(data root)", 0, e});
  return report;
}

SeedReport seed_data(const std::string& data_dir, SeedSink& sink, bool adding, BuiltDataRecords* built) {
  std::vector<SeedError> errors;
  const std::vector<std::string> paths = find_sources(data_dir, errors);
  SeedReport report = seed_sources(paths, sink, adding, built);
  report.errors.insert(report.errors.begin(), errors.begin(), errors.end());
  // Errors in file and line order, the way an editor walks them; those that
  // follow from others after all the causes.
  std::stable_sort(report.errors.begin(), report.errors.end(), [](const SeedError& a, const SeedError& b) {
    if (a.follows != b.follows) return b.follows;
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  return report;
}

}  // namespace vorn::seed
