// The repair utility ("-vr="): the way back for a file whose index a
// failure left wrong.
#include <cstdio>
#include <string>

#include "files/utilities/closing_files.h"
#include "files/utilities/record_analyser_internal.h"
#include "platform/file_io.h"

namespace vorn::analyser {

bool repair_file(const std::string& base) {
  uint16_t st = 0;
  brf_file* file = brf_open(&st, base.c_str(), 0, 0);
  // A file without index is opened without one; a keyed file whose ".key"
  // is gone cannot be rebuilt, since only that file held its definitions.
  if (!file && !path_exists((base + ".key").c_str())) {
    file = brf_open(&st, base.c_str(), kBrfNoIndexFile, 0);
    if (file && datafile::header_says_keyed(file->header.flags)) {
      std::fprintf(stderr, "%s:  Index file %s.key is missing; nothing was changed\n", base.c_str(), base.c_str());
      close_record_file(file, base);
      return false;
    }
  }
  brf_access* access = file ? brfaccess(&st, file, 0) : nullptr;
  if (!access) {
    std::fprintf(stderr, "%s:  File could not be opened, check file ownerships\n", base.c_str());
    if (file) close_record_file(file, base);
    return false;
  }
  uint32_t freed = 0;
  st = access->file->header.version == datafile::kVersion ? brf_repair(access, &freed) : kBrfBadIndex;
  if (st == kBrfOk || st == kBrfDuplicate) {
    std::printf(file->index ? "%s:  %u unfinished records freed, indexes rebuilt\n" : "%s:  %u unfinished records freed\n",
                base.c_str(), freed);
    if (st == kBrfDuplicate) std::printf("%s:  records with a duplicate key were left out of an index\n", base.c_str());
  } else if (st == kBrfBadIndex && access->file->index && bt_header_is_new(access->file->index)) {
    std::fprintf(stderr, "%s:  Index file %s.key holds no index definitions that can be read; nothing was changed\n",
                 base.c_str(), base.c_str());
  } else {
    std::fprintf(stderr, "%s:  could not be repaired (status %u)\n", base.c_str(), st);
  }
  brf_free_access(access);
  return close_record_file(file, base) && (st == kBrfOk || st == kBrfDuplicate);
}

}  // namespace vorn::analyser
