// The record-file analyser: opening, verify mode and the command loop.
#include "files/utilities/record_analyser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "files/utilities/closing_files.h"
#include "files/utilities/root_description.h"
#include "files/utilities/flat_file.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/record_file/change_page.h"
#include "files/record_file/headerless_files.h"
#include "platform/file_io.h"
#include "files/utilities/record_analyser_internal.h"

namespace vorn {

namespace {

using namespace analyser;

enum Command : int {
  kDumpHeader = 0, kDumpKey, kDumpIndex, kDumpRecNumber, kDumpRec, kDumpFree, kSetKey, kVerifyKey,
  kFindPointers, kHelp, kExit, kAgain, kNext, kCountRec,
};

struct CommandEntry {
  const char* name;
  Command code;
  bool argument;
};

// In matching order: the first name a line begins with is taken.
constexpr CommandEntry kCommands[] = {
    {"DUMP HEADER", kDumpHeader, false}, {"DUMP KEY", kDumpKey, true},
    {"DUMP INDEX @", kDumpIndex, true},  {"DUMP REC #", kDumpRecNumber, true},
    {"DUMP REC @", kDumpRec, true},      {"DUMP FREE", kDumpFree, false},
    {"SET KEY #", kSetKey, true},        {"VERIFY KEY #", kVerifyKey, true},
    {"FIND POINTERS", kFindPointers, false}, {"HELP", kHelp, false},
    {"EXIT", kExit, false},              {"QUIT", kExit, false},
    {"AGAIN", kAgain, false},            {"NEXT", kNext, false},
    {"COUNT REC", kCountRec, false},
};

bool recorded(Command c) {
  return c == kDumpHeader || c == kDumpIndex || c == kDumpRec || c == kDumpFree || c == kVerifyKey ||
         c == kFindPointers || c == kCountRec;
}

constexpr size_t kLineMax = 1024;

// Reads one line (at most kLineMax characters kept); false at the end of
// the input.
bool read_line(std::string* line) {
  line->clear();
  int c;
  while ((c = std::getchar()) != EOF && c != '\n')
    if (line->size() < kLineMax) line->push_back(static_cast<char>(c));
  return c != EOF || !line->empty();
}

// The argument after a command's name: "ALL" is -1, else the decimal
// value. False when there is neither: the command then is not run, since a
// value made up (0) would dump the file header as a record or verify an
// index the user did not name.
bool parse_argument(const char* p, int* argument) {
  while (*p == ' ') ++p;
  if (std::strncmp(p, "ALL", 3) == 0) {
    *argument = -1;
    return true;
  }
  long value = 0;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (*p < '0' || *p > '9') return false;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < 100000000000L) value = value * 10 + (*p - '0');
  if (value > 0x7FFFFFFFL) value = 0x7FFFFFFFL;
  *argument = static_cast<int>(negative ? -value : value);
  return true;
}

class CommandLoop {
 public:
  explicit CommandLoop(Analyser& an) : an_(an) {}

  // Runs commands until EXIT or QUIT (or the end of the input).
  void run() {
    for (;;) {
      std::fputs("BRF> ", stdout);
      std::fflush(stdout);
      std::string line;
      if (!read_line(&line)) return;
      for (char& c : line)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
      const char* p = line.c_str();
      while (*p == ' ') ++p;
      const CommandEntry* entry = nullptr;
      for (const CommandEntry& e : kCommands)
        if (std::strncmp(p, e.name, std::strlen(e.name)) == 0) {
          entry = &e;
          break;
        }
      if (!entry) {
        std::fputs("huh?\a\n", stderr);
        std::fflush(stderr);
        continue;
      }
      if (entry->argument && !parse_argument(p + std::strlen(entry->name), &argument_)) {
        std::fprintf(stderr, "usage: %s <n>\n", entry->name);
        std::fflush(stderr);
        continue;
      }
      if (!execute(entry->code)) return;
      std::fflush(stdout);
    }
  }

 private:
  // False for EXIT.
  bool execute(Command code) {
    if (code == kAgain) code = last_;
    if (recorded(code)) last_ = code;
    switch (code) {
      case kDumpHeader: an_.dump_header(); break;
      case kDumpIndex: an_.dump_index(selected_, argument_); break;
      case kDumpRec: an_.dump_record(argument_); break;
      case kDumpFree: an_.dump_free(); break;
      case kSetKey: selected_ = argument_; break;
      case kVerifyKey: an_.verify_key(argument_); break;
      case kCountRec: an_.scan(); break;
      case kHelp:
        for (const CommandEntry& e : kCommands) std::printf("    %s %s\n", e.name, e.argument ? "<n>" : " ");
        break;
      case kExit: return false;
      case kDumpKey:
      case kDumpRecNumber:
      case kFindPointers:
      case kAgain: break;
      // NEXT is listed but has no action: it says so instead of
      // reporting an internal failure that is none.
      case kNext: std::fputs("NEXT does nothing here; use DUMP REC @ <n> with the next record's seek\n", stderr); break;
    }
    return true;
  }

  Analyser& an_;
  int selected_ = 0;
  int argument_ = 0;
  Command last_ = kDumpHeader;
};

// Verify mode: the record count against every index's key count.
bool verify(Analyser& an, const std::string& name) {
  const int active = an.scan();
  if (active < 0) {
    std::fprintf(stderr, "%s failed verification\n", name.c_str());
    return false;
  }
  using Check = std::string (Analyser::*)();
  for (Check check : {&Analyser::broken_free_chain, &Analyser::data_structure_fault, &Analyser::index_structure_fault}) {
    const std::string why = (an.*check)();
    if (why.empty()) continue;
    std::fprintf(stderr, "%s:  %s\n", name.c_str(), why.c_str());
    std::printf("%s failed verification\n", name.c_str());
    return false;
  }
  // An index that leaves null keys out holds a key for every other record.
  for (int i = 0; i < an.index_count(); ++i) {
    const int keys = an.verify_index(i);
    const int expected = active - an.null_records(i);
    if (keys == expected) continue;
    if (keys >= 0)
      std::fprintf(stderr, "%s:  index %d holds %d keys where its records call for %d\n", name.c_str(), i, keys,
                   expected);
    std::printf("%s failed verification\n", name.c_str());
    return false;
  }
  return true;
}

// The verify of the file as the engine reads it: its indexes leave out the
// null keys the description names.
bool verify_described(brf_file* file, Analyser& an, const std::string& name,
                      const std::optional<RootDescription>& description) {
  if (description && file->index) {
    uint16_t st = 0;
    brf_access* access = brfaccess(&st, file, 0);
    if (access) st = declare_null_keys(access, *description);
    if (access) brf_free_access(access);
    if (st != kBrfOk) {
      std::fprintf(stderr, "%s:  the null keys of its indexes cannot be read (status %u)\n", name.c_str(), st);
      std::printf("%s failed verification\n", name.c_str());
      return false;
    }
  }
  return verify(an, name);
}

// Why a data file's index cannot be verified (null: it can, or the file
// has none). Format arguments: the base name twice.
const char* index_problem(const brf_file* file) {
  if (file->index) return bt_header_is_new(file->index) ? "%s:  Index file %s.key holds no valid header\n" : nullptr;
  return analyser::had_index(file) ? "%s:  Index file %s.key is missing\n" : nullptr;
}

// A headerless file (files/record_file/headerless_files.h) holds whole records
// of its length.
bool check_headerless(brf_file* file, const std::string& base, bool interactive) {
  FileInfo info;
  const bool known = fd_info(file->slot, &info) == 0;
  const bool whole = known && info.size % file->record_length == 0;
  if (interactive)
    std::printf("%s:  %jd records of %u bytes, without header\n", base.c_str(),
                static_cast<intmax_t>(known ? info.size / file->record_length : 0), file->record_length);
  if (!whole) std::printf("%s failed verification\n", base.c_str());
  return whole;
}

}  // namespace

namespace analyser {

// Without its ".key" a variable-length file looks like one without index;
// only its description (which the engine's open has) or the sizes its
// last change left in the change page say otherwise.
bool had_index(const brf_file* file) {
  return datafile::header_says_keyed(file->header.flags) ||
         change_page_names_index((std::string(file->path) + ".lck").c_str());
}

}  // namespace analyser

namespace {

// Why the engine would not open the data file at base as the root
// describes it; nothing when it would, or when the file cannot be read
// (the repair says what is wrong with such a file).
std::optional<std::string> refusal_of(const std::string& base) {
  const std::optional<RootDescription> description = root_description(base);
  if (!description) return std::nullopt;
  uint16_t st = 0;
  brf_file* file = brf_open_to_read(&st, base.c_str(), kBrfNoIndexFile, 0);
  if (!file) return std::nullopt;
  std::optional<std::string> why = engine_refusal(file, *description);
  if (!close_record_file(file, base)) return std::nullopt;
  return why;
}

}  // namespace

bool brf_anal(const char* file_name, AnalyseMode mode) {
  const bool interactive = mode == AnalyseMode::analyse;
  const std::string base = brf_base_name(file_name ? file_name : "");
  if (base.empty()) {
    std::fputs("Error:  Missing file name\n", stderr);
    return false;
  }
  brf_init();
  if (mode == AnalyseMode::repair) {
    // A file the engine would not open is not one a repair can make sound:
    // its records are not of the kind the root describes.
    if (const auto why = refusal_of(base)) {
      std::fprintf(stderr, "%s:  not repaired: %s\n", base.c_str(), why->c_str());
      return false;
    }
    // Records lost to damage make the repair a failure, though the file
    // was made sound again.
    int lost = 0;
    const bool repaired = analyser::repair_file(base, &lost) && brf_anal(file_name, AnalyseMode::verify);
    return repaired && lost == 0;
  }
  uint16_t st = 0;
  const uint32_t bare_length = headerless_record_length(base);
  // Without its index only a file that has none: a ".key" that is there but
  // cannot be opened is a failure, not a file without indexes.
  brf_file* file = bare_length ? brf_open_to_read(&st, base.c_str(), kBrfNoIndexFile, bare_length)
                               : brf_open_to_read(&st, base.c_str(), 0, 0);
  const bool key_missing = !file && !bare_length && !path_exists((base + ".key").c_str());
  if (key_missing) file = brf_open_to_read(&st, base.c_str(), kBrfNoIndexFile, 0);
  if (!file && st == kBrfDamaged) {
    std::fprintf(stderr, "%s:  Invalid internal file format\n", base.c_str());  // a damaged header
    return false;
  }
  if (!file) {
    std::fprintf(stderr, "%s:  File could not be opened, check file ownerships\n", base.c_str());
    return false;
  }
  if (bare_length) {
    const bool ok = check_headerless(file, base, interactive);
    return close_record_file(file, base) && ok;
  }
  const std::optional<RootDescription> description = root_description(base);
  Analyser an(file, interactive);
  bool ok = true;
  const uint16_t version = an.data_version();
  // An empty file has version 65535, which is also "above 2": it is told
  // apart first. A file with some bytes but no whole header is damaged.
  if (version == datafile::kVersionNew && an.data_size() != 0) {
    std::fprintf(interactive ? stdout : stderr, "%s:  File header is cut short\n", base.c_str());
    ok = false;
  } else if (version == datafile::kVersionNew) {
    if (interactive) std::printf("%s:  File is empty\n", base.c_str());
  } else if (version > datafile::kVersion) {
    std::fprintf(stderr, "%s:  Invalid internal file format\n", base.c_str());
    ok = false;
  } else if (version != datafile::kVersion) {
    std::fprintf(interactive ? stdout : stderr, "%s:  Internal file format needs to be upgraded\n", base.c_str());
    ok = false;
  } else if (const auto why = description ? engine_refusal(file, *description) : std::nullopt; why && !interactive) {
    std::fprintf(stderr, "%s:  %s\n", base.c_str(), why->c_str());
    ok = false;
  } else if (const char* problem = index_problem(file)) {
    // A fixed-length file always has its index: without it (or with an
    // index file that holds no valid header) it is damaged.
    std::fprintf(interactive ? stdout : stderr, problem, base.c_str(), base.c_str());
    ok = false;
    if (interactive) CommandLoop(an).run();
  } else if (interactive) {
    CommandLoop(an).run();
  } else {
    ok = verify_described(file, an, base, description);
  }
  std::fflush(stdout);
  return close_record_file(file, base) && ok;
}

}  // namespace vorn
