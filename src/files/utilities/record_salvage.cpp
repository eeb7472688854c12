// The salvage of the repair ("-vr="): a data file with damaged records made
// again from the records that can be read, the damaged bytes kept beside it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "files/descriptors/descriptor_cache.h"
#include "files/utilities/closing_files.h"
#include "files/utilities/record_analyser_internal.h"
#include "files/utilities/record_walk.h"
#include "platform/file_io.h"

namespace vorn::analyser {

namespace {

// The other files a record file's open makes beside its data file.
constexpr const char* kCompanions[] = {".key", ".jnl", ".lck"};

void remove_files_of(const std::string& base) {
  remove_file((base + ".dat").c_str());
  for (const char* ext : kCompanions) remove_file((base + ext).c_str());
}

// The records of a file in file order, read past damage as the reads go on
// past it; sink(record, length) takes each sound one. The walk names what
// is left out. False when the reads stopped for another reason than damage
// or the sink refused.
template <typename Sink>
bool read_sound_records(brf_file* file, RecordWalk& walk, Sink sink) {
  uint16_t st = 0;
  brf_access* access = brfaccess(&st, file, 0);
  if (!access) return false;
  brf_slct_key(access, -1);
  std::vector<uint8_t> record(datafile::kMaxRecordLen);
  uint32_t length = 0;
  bool taken = true;
  for (;;) {
    st = brf_read_next(access, record.data(), datafile::kMaxRecordLen, &length);
    if (st == kBrfDamaged && access->resume_seek >= 0) {
      walk.skipped(access->resume_seek);
      continue;
    }
    if (st != kBrfOk) break;
    if (walk.read_at(access->last_seek) && !(taken = sink(record.data(), length))) break;
  }
  if (st == kBrfEnd) walk.at_end();
  else if (taken) walk.failed(st);
  brf_free_access(access);
  return st == kBrfEnd && taken;
}

// Where the file's records end: the header's end, or the file's own end
// when a damaged header claims more.
int64_t records_end(const brf_file* file) {
  int64_t end = file->header.end_of_file;
  if (FileInfo info; fd_info(file->slot, &info) == 0) end = std::min<int64_t>(end, info.size);
  return end;
}

// Copies length bytes of the file from seek to out, a window at a time (a
// damaged stretch may be most of a large file).
bool copy_file_bytes(int slot, int64_t seek, int64_t length, FILE* out) {
  std::vector<uint8_t> window(static_cast<size_t>(std::min<int64_t>(length, 64 * 1024)));
  for (int64_t done = 0; done < length;) {
    const size_t count = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(window.size()), length - done));
    if (fd_pread(slot, window.data(), count, seek + done) != static_cast<ByteCount>(count) ||
        std::fwrite(window.data(), 1, count, out) != count)
      return false;
    done += static_cast<int64_t>(count);
  }
  return true;
}

// Writes each damaged stretch to the side file: a line naming it ("seek S,
// N bytes: why"), its N bytes as they stand in the data file, and a line
// feed. A side file there already is added to, never overwritten.
bool keep_damaged_bytes(const brf_file* file, const std::vector<DamagedStretch>& stretches, const std::string& path) {
  FILE* out = std::fopen(path.c_str(), "abe");
  if (!out) return false;
  bool written = true;
  const int64_t end = records_end(file);
  for (const DamagedStretch& d : stretches) {
    // A damaged length may reach past the last record: only the file's own
    // bytes are kept.
    const int64_t length = std::min(d.bytes, end - d.seek);
    if (length <= 0) continue;
    written = written &&
              std::fprintf(out, "seek %jd, %jd bytes: %s\n", static_cast<intmax_t>(d.seek),
                           static_cast<intmax_t>(length), d.why.c_str()) > 0 &&
              copy_file_bytes(file->slot, d.seek, length, out) && std::fputc('\n', out) != EOF;
  }
  return std::fclose(out) == 0 && written;
}

// The sound records of file copied into a new data file at fresh (its
// ".dat", and a ".key" without indexes that only a fixed-length file with
// headers needs). False, reported, when that could not be done whole.
bool copy_sound_records(brf_file* file, const std::string& base, const std::string& fresh, RecordWalk& walk,
                        int* saved, bool* made) {
  const uint32_t fixed = (file->header.flags & datafile::kHdrFlagFixed) ? file->header.record_length : 0;
  uint16_t st = 0;
  brf_file* out = brf_open(&st, fresh.c_str(), kBrfCreate | kBrfExclusive, fixed);
  if (!out) {
    std::fprintf(stderr, "%s:  %s.dat cannot be made (status %u); nothing was changed\n", base.c_str(), fresh.c_str(),
                 st);
    return false;
  }
  *made = true;
  brf_access* adds = brfaccess(&st, out, 0);
  bool ok = adds && brf_convert(adds) == kBrfOk;
  ok = ok && read_sound_records(file, walk, [&](const uint8_t* record, uint32_t length) {
         if ((st = brf_add(adds, record, length)) != kBrfOk) return false;
         ++*saved;
         return true;
       });
  if (adds) brf_free_access(adds);
  ok = close_record_file(out, fresh) && ok;
  if (!ok) std::fprintf(stderr, "%s:  the records could not be copied (status %u); nothing was changed\n", base.c_str(), st);
  return ok;
}

}  // namespace

bool has_damaged_records(brf_file* file, const std::string& base) {
  if (file->bare || file->header.version != datafile::kVersion) return false;
  // Only a look: the damage is reported by the salvage that follows.
  file->reading_unlocked = true;
  RecordWalk walk(file, base, false);
  read_sound_records(file, walk, [](const uint8_t*, uint32_t) { return true; });
  file->reading_unlocked = false;
  return !walk.damaged().empty();
}

bool salvage_records(brf_file* file, const std::string& base, SalvageCount* count) {
  const std::string fresh = base + ".salvage";
  const std::string side = base + ".dat.damaged";
  // No other writer meanwhile: the writer lock from the first read to the
  // new file's taking the old one's place.
  if (!brf_writer_lock(file, true)) {
    std::fprintf(stderr, "%s:  the file is being changed; nothing was changed\n", base.c_str());
    return false;
  }
  RecordWalk walk(file, base, true);
  bool made = false;
  bool ok = copy_sound_records(file, base, fresh, walk, &count->saved, &made);
  // Checked before anything is replaced: the damaged bytes kept, then the
  // new file put in the old one's place.
  if (ok && !keep_damaged_bytes(file, walk.damaged(), side)) {
    std::fprintf(stderr, "%s:  the damaged bytes cannot be kept in %s; nothing was changed\n", base.c_str(),
                 side.c_str());
    ok = false;
  }
  if (ok && rename_path((fresh + ".dat").c_str(), (base + ".dat").c_str()) != 0) {
    std::fprintf(stderr, "%s:  %s.dat cannot take the place of %s.dat; nothing was changed\n", base.c_str(),
                 fresh.c_str(), base.c_str());
    ok = false;
  }
  brf_writer_lock(file, false);
  if (made) remove_files_of(fresh);
  count->lost = static_cast<int>(walk.damaged().size());
  count->unfinished = walk.unfinished();
  return ok;
}

}  // namespace vorn::analyser
