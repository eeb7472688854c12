// The repair utility ("-vr="): the way back for a file whose index a
// failure left wrong, or whose records were damaged from outside.
#include <cstdio>
#include <string>
#include <vector>

#include "files/utilities/closing_files.h"
#include "files/utilities/record_analyser_internal.h"
#include "files/utilities/root_description.h"
#include "files/utilities/system_file_indexes.h"
#include "platform/file_io.h"

namespace vorn::analyser {

namespace {

// The file to repair, with its index when it has one. A keyed file whose
// ".key" is gone cannot be rebuilt, since only that file held its
// definitions: null, reported.
brf_file* open_to_repair(const std::string& base) {
  uint16_t st = 0;
  brf_file* file = brf_open(&st, base.c_str(), 0, 0);
  if (!file && !path_exists((base + ".key").c_str())) {
    file = brf_open(&st, base.c_str(), kBrfNoIndexFile, 0);
    if (file && had_index(file)) {
      std::fprintf(stderr, "%s:  Index file %s.key is missing; nothing was changed\n", base.c_str(), base.c_str());
      close_record_file(file, base);
      return nullptr;
    }
  }
  if (!file) std::fprintf(stderr, "%s:  File could not be opened, check file ownerships\n", base.c_str());
  return file;
}

// The definitions the indexes are made again with, when the engine holds
// the file's description itself (*known then points at them); false,
// reported, when the file has an index whose definitions cannot be known.
bool index_definitions(const brf_file* file, const std::string& base, std::vector<bt_keydef>* defs,
                       const std::vector<bt_keydef>** known) {
  *known = nullptr;
  if (!file->index) return true;
  if (system_file_indexes(base, defs)) {
    *known = defs;
    return true;
  }
  if (bt_stored_definitions(file->index, defs)) return true;
  std::fprintf(stderr, "%s:  Index file %s.key holds no index definitions that can be read; nothing was changed\n",
               base.c_str(), base.c_str());
  return false;
}

// A data file with damaged records is made again from its sound ones (the
// old file's place taken only when that succeeded whole), and opened again.
// Null, reported, when that could not be done; *count says what was done
// (*salvaged: whether anything was).
brf_file* salvage_if_damaged(brf_file* file, const std::string& base, SalvageCount* count, bool* salvaged) {
  *salvaged = false;
  if (!has_damaged_records(file, base)) return file;
  const int flags = file->index ? 0 : kBrfNoIndexFile;
  const bool made = salvage_records(file, base, count);
  if (!close_record_file(file, base) || !made) return nullptr;
  *salvaged = true;
  if (count->unfinished > 0) std::printf("%s:  %d unfinished records left out\n", base.c_str(), count->unfinished);
  uint16_t st = 0;
  file = brf_open(&st, base.c_str(), flags, 0);
  if (!file) std::fprintf(stderr, "%s:  the file made again cannot be opened (status %u)\n", base.c_str(), st);
  return file;
}

// The unfinished records freed and every index made again.
bool rebuild(brf_file* file, const std::string& base, const std::vector<bt_keydef>* known) {
  uint16_t st = 0;
  brf_access* access = brfaccess(&st, file, 0);
  if (!access) {
    std::fprintf(stderr, "%s:  File could not be opened, check file ownerships\n", base.c_str());
    return false;
  }
  // The rebuilt indexes leave out the null keys the engine leaves out.
  if (const auto description = root_description(base); description && file->index)
    if (const uint16_t declared = declare_null_keys(access, *description); declared != kBrfOk)
      std::fprintf(stderr, "%s:  the null keys of its indexes cannot be read (status %u); they go in\n", base.c_str(),
                   declared);
  uint32_t freed = 0;
  st = file->header.version == datafile::kVersion ? brf_repair(access, &freed, known) : kBrfBadIndex;
  if (st == kBrfOk || st == kBrfDuplicate) {
    std::printf(file->index ? "%s:  %u unfinished records freed, indexes rebuilt\n" : "%s:  %u unfinished records freed\n",
                base.c_str(), freed);
    if (st == kBrfDuplicate) std::printf("%s:  records with a duplicate key were left out of an index\n", base.c_str());
  } else {
    std::fprintf(stderr, "%s:  could not be repaired (status %u)\n", base.c_str(), st);
  }
  brf_free_access(access);
  return st == kBrfOk || st == kBrfDuplicate;
}

}  // namespace

bool repair_file(const std::string& base, int* lost) {
  *lost = 0;
  brf_file* file = open_to_repair(base);
  if (!file) return false;
  std::vector<bt_keydef> defs;
  const std::vector<bt_keydef>* known = nullptr;
  if (!index_definitions(file, base, &defs, &known)) {
    close_record_file(file, base);
    return false;
  }
  SalvageCount count;
  bool salvaged = false;
  file = salvage_if_damaged(file, base, &count, &salvaged);
  if (!file) return false;
  const bool rebuilt = rebuild(file, base, known);
  // The last word: what the damage cost.
  if (salvaged)
    std::printf("%s:  %d records saved, %d damaged records lost (their bytes are in %s.dat.damaged)\n", base.c_str(),
                count.saved, count.lost, base.c_str());
  *lost = count.lost;
  return close_record_file(file, base) && rebuilt;
}

}  // namespace vorn::analyser
