// vornseed: builds the records of a fresh data root from the text sources
// under data/ (docs/seed-format.md).
//
//   vornseed --check [DATA_DIR]
//       reads every source, builds every record and applies the files' key
//       and length rules in memory; prints what each source gives.
//   vornseed [--data DATA_DIR] [DATA_ROOT]
//       checks the same way, then writes the files into DATA_ROOT (VORNPATH
//       when not given): first beside the files there, then moved into
//       place when every file was written (seed_install.h). The processes
//       the sources design are compiled there first (seed_compile.h); one
//       that does not compile fails the seed.
//   vornseed --add [--data DATA_DIR] [DATA_ROOT]
//       the same, adding to what DATA_ROOT holds (seed_run.h, `adding`):
//       the staging root starts as a copy of it.
//   vornseed --gen-0ad DIR
//       writes the sources of the design dictionary "0AD", generated from
//       the record layouts, into DIR (design_dictionary.h).
//   vornseed --kit [--data DATA_DIR] KIT_ROOT [SEED_ROOT]
//       writes the bootstrap kit of the sources (the SUMMARY files and raw
//       data files "vorn -b" imports) into KIT_ROOT, and keeps the seed it
//       was made from in SEED_ROOT when given (seed_kit.h).
//
// DATA_DIR defaults to "data" in the current directory. Exit status: 0 when
// all went well, 1 when the sources have errors or the data root cannot be
// written, 2 for a wrong command line.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "platform/environment.h"
#include "vornseed/design_dictionary.h"
#include "vornseed/seed_data_files.h"
#include "vornseed/seed_dictionary.h"
#include "vornseed/seed_install.h"
#include "vornseed/seed_kit.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"

namespace {

using namespace vorn::seed;

constexpr const char* kUsage =
    "usage: vornseed --check [DATA_DIR]\n"
    "       vornseed [--add] [--data DATA_DIR] [DATA_ROOT]\n"
    "       vornseed --gen-0ad DIR\n"
    "       vornseed --kit [--data DATA_DIR] KIT_ROOT [SEED_ROOT]\n"
    "Builds the records of a data root from the seed sources in DATA_DIR (default: data).\n"
    "  --check    read and build everything in memory and report, writing nothing\n"
    "  --add      add to what DATA_ROOT holds: the files the sources fill keep their other records,\n"
    "             data files stay (an application, or a changed dictionary, into a seeded root)\n"
    "  --gen-0ad  write the design dictionary's sources, made from the record layouts, into DIR\n"
    "  --kit      write the bootstrap kit (SUMMARY and raw files for vorn -b) into KIT_ROOT,\n"
    "             and the seed it was made from into SEED_ROOT when given\n";

int usage_error(const char* what) {
  std::fprintf(stderr, "vornseed: %s\n%s", what, kUsage);
  return 2;
}

// Prints the warnings and errors of a run, the causes first (a run lists
// them in that order) and a count at the end; true when there were none.
bool print_errors(const SeedReport& r) {
  for (const SeedError& w : r.warnings) std::fprintf(stderr, "%s\n", w.text().c_str());
  for (const SeedError& e : r.errors) std::fprintf(stderr, "%s\n", e.text().c_str());
  if (r.ok()) return true;
  const size_t causes = r.causes(), following = r.errors.size() - causes;
  std::fprintf(stderr, "vornseed: %zu error%s in the sources", causes, causes == 1 ? "" : "s");
  if (following)
    std::fprintf(stderr, ", and %zu source%s not checked because of %s", following, following == 1 ? "" : "s",
                 causes == 1 ? "it" : "them");
  std::fprintf(stderr, "\n");
  return false;
}

void print_summary(const SeedReport& r, const char* verb) {
  for (const SeedReport::Source& s : r.sources)
    std::printf("%s: %s: %zu record%s\n", s.path.c_str(), s.file.c_str(), s.records, s.records == 1 ? "" : "s");
  for (const std::string& note : r.notes) std::printf("vornseed: note: %s\n", note.c_str());
  std::printf("vornseed: %zu source%s, %zu file%s, %zu record%s %s\n", r.sources.size(), r.sources.size() == 1 ? "" : "s",
              r.files, r.files == 1 ? "" : "s", r.records, r.records == 1 ? "" : "s", verb);
}

// --check: everything read and built in memory, with the engine started on
// a scratch directory of its own (removed again) for the statements'
// constants.
int check_only(const std::string& data_dir) {
  std::error_code ec;
  const std::filesystem::path scratch =
      std::filesystem::temp_directory_path(ec) / ("vornseed-check-" + std::to_string(std::random_device{}()));
  std::string error;
  if (ec || !start_engine_on(scratch.string(), error)) {
    std::fprintf(stderr, "vornseed: cannot start the engine on %s: %s\n", scratch.c_str(),
                 ec ? ec.message().c_str() : error.c_str());
    return 1;
  }
  MemorySink memory(MemorySink::Keeps::checks_only);
  const SeedReport checked = seed_data(data_dir, memory);
  std::filesystem::remove_all(scratch, ec);
  if (!print_errors(checked)) return 1;
  print_summary(checked, "checked");
  return 0;
}

// --gen-0ad: the design dictionary's sources into dir.
int generate_0ad(const std::string& dir) {
  for (const auto& [name, text] : generate_design_dictionary()) {
    const std::string path = dir + "/" + name;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) {
      std::fprintf(stderr, "vornseed: %s cannot be written\n", path.c_str());
      return 1;
    }
    std::printf("%s\n", path.c_str());
  }
  return 0;
}

// --kit: the bootstrap kit of the sources into kit_root.
int write_kit(const std::string& data_dir, const std::string& kit_root, const std::string& seed_root) {
  SeedReport report;
  std::string error;
  const bool written = write_bootstrap_kit(data_dir, kit_root, seed_root, report, error);
  if (!print_errors(report) || !written) {
    std::fprintf(stderr, "vornseed: no kit written: %s\n", error.c_str());
    return 1;
  }
  std::printf("vornseed: the bootstrap kit of %s is in %s\n", data_dir.c_str(), kit_root.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  bool check = false;
  bool kit = false;
  bool add = false;
  std::string kit_seed_root;
  std::string data_dir = "data";
  std::string root;
  bool have_positional = false;
  std::string positional;
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "--gen-0ad") {
      if (i + 2 != argc) return usage_error("--gen-0ad needs one directory");
      return generate_0ad(argv[i + 1]);
    }
    if (a == "--check") {
      check = true;
    } else if (a == "--add") {
      add = true;
    } else if (a == "--kit") {
      kit = true;
    } else if (a == "--data") {
      if (++i == argc) return usage_error("--data needs a directory");
      data_dir = argv[i];
    } else if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!a.empty() && a.front() == '-') {
      return usage_error(("unknown option " + std::string(a)).c_str());
    } else if (have_positional && kit && kit_seed_root.empty()) {
      kit_seed_root = std::string(a);
    } else if (have_positional) {
      return usage_error("too many arguments");
    } else {
      have_positional = true;
      positional = std::string(a);
    }
  }
  // With --check the one argument is the data directory; without, the root.
  if (have_positional) (check ? data_dir : root) = positional;

  if (add && (check || kit)) return usage_error("--add seeds into a data root; it goes with neither --check nor --kit");
  if (check) return check_only(data_dir);
  if (kit) return have_positional ? write_kit(data_dir, root, kit_seed_root) : usage_error("--kit needs the kit's directory");

  if (root.empty()) {
    const char* env = vorn::env_value(vorn::EnvVar::vornpath);
    if (!env || !*env) return usage_error("no data root given and VORNPATH is not set");
    root = env;
  }
  // The engine runs on the new files beside the data root; the check in
  // memory uses it for the statements' constants.
  std::string error;
  const std::string staging = staging_root(root);
  discard_staged(staging);
  if (add && !stage_copy_of(root, staging, error)) {
    std::fprintf(stderr, "vornseed: %s\n", error.c_str());
    discard_staged(staging);
    return 1;
  }
  std::unique_ptr<SeedSink> sink = open_data_root_sink(staging, error);
  if (!sink) {
    std::fprintf(stderr, "vornseed: %s: %s\n", root.c_str(), error.c_str());
    discard_staged(staging);
    return 1;
  }
  // A dictionary compiled again keeps the structure stamps the root's files
  // have where their structure did not change.
  compile_against_root(root);
  // Everything is checked in memory first: a data root is written only from
  // sources without errors.
  // The records of the DATA sources are built once, by the check, and
  // written from there.
  MemorySink memory(MemorySink::Keeps::checks_only);
  BuiltDataRecords built;
  if (!print_errors(seed_data(data_dir, memory, add, &built))) {
    sink.reset();
    discard_staged(staging);
    return 1;
  }
  SeedReport written = seed_data(data_dir, *sink, add, &built);
  written.warnings.clear();  // shown by the check already
  sink.reset();
  // The processes are compiled on the files just written; a design that
  // does not compile fails the seed as a bad source does.
  if (written.ok()) compile_processes(written.processes, written.errors, written.notes);
  if (!print_errors(written)) {
    std::fprintf(stderr, "vornseed: %s is left as it was\n", root.c_str());
    discard_staged(staging);
    return 1;
  }
  if (!install_staged(staging, root, error)) {
    std::fprintf(stderr, "vornseed: %s\n", error.c_str());
    discard_staged(staging);
    return 1;
  }
  print_summary(written, "written");
  return 0;
}
