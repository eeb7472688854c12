/*
 * Reads single system records by key and hands out pointers to static storage. Four of the lookups
 * keep one record each: a repeat of the last key is answered from memory, any other key opens the
 * file, reads and closes it again. The parameter record is read afresh on every call. A returned
 * pointer stays usable, but its bytes change when a later call of the same lookup reads another
 * record, and pi_forget_lookups zeroes them, so copy what must last.
 */
#include "runtime/process/system_lookups.h"

#include <array>
#include <cstring>
#include <string>

#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

constexpr uint8_t kReadOnly = 1;
constexpr uint8_t kShareAll = 15;

// The last record a keyed lookup read.
template <size_t N>
struct Cached {
  // Empty at first; with both flags false even an equal key goes to the file.
  std::string key;
  bool valid = false;    // record holds the record of key
  bool missing = false;  // key was looked for and not found
  std::array<uint8_t, N> record{};

  void forget() { *this = Cached{}; }
};

Cached<kDatabase.size> db_cache;
Cached<kDbxap.size> dbxap_cache;
Cached<kProfile.size> profile_cache;
Cached<kUser.size> user_cache;
std::array<uint8_t, kParam.size> param_area{};

// Cuts or fills with blanks to a fixed width, so joined parts cannot run together: "AB" and "C" at
// width 3 give "AB C  ", "A" and "BC" give "A  BC ".
std::string padded(std::string_view text, size_t width) {
  std::string s(text.substr(0, width));
  s.resize(width, ' ');
  return s;
}

enum class Found { yes, no, no_file };

// A failed close is only reported; the record already read still counts. The line number is the
// same for every caller, so the failure text tells the lookups apart.
void close_reporting(arb* access, const char* failure) {
  if (!fm_close(access, 0)) err_report(access->status, failure, "PIEXEC", __LINE__);
}

// Opens the file at the current level, reads the record of key 0 equal to
// key into out and closes the file.
Found read_keyed(fdb& fd, const std::string& key, uint8_t* out, uint16_t size, const char* close_failure) {
  if (!fm_open(fd, ctl.cur_level, fm_option::kSystemOwn, kReadOnly, kShareAll)) return Found::no_file;
  arb* access = fd.arb;
  const bool found = read_by_key(access, 0, reinterpret_cast<const uint8_t*>(key.data()),
                                 static_cast<uint16_t>(key.size()), out, size);
  close_reporting(access, close_failure);
  return found ? Found::yes : Found::no;
}

// The keyed lookup with its cache rule.
template <size_t N>
const uint8_t* lookup(Cached<N>& cache, const std::string& key, bool remember_misses,
                      bool (*describe)(fdb&, KeyArray, SegArray), const char* close_failure) {
  if (cache.key == key) {
    if (cache.valid) return cache.record.data();
    if (cache.missing) return nullptr;
  }
  SysFileDesc d;
  if (!describe(d.fd, KeyArray(d.keys), SegArray(d.segs))) return nullptr;
  std::array<uint8_t, N> record{};
  const Found found = read_keyed(d.fd, key, record.data(), static_cast<uint16_t>(N), close_failure);
  // A file that does not open proves nothing about the key: the cache keeps its earlier record and
  // the next call tries again.
  if (found == Found::no_file) return nullptr;
  if (found == Found::yes) {
    cache.key = key;
    cache.valid = true;
    cache.missing = false;
    cache.record = record;
    return cache.record.data();
  }
  cache.forget();
  // A remembered miss hides a record added later until another key replaces it or the caches are
  // forgotten; without it, each repeat reads the file again.
  if (remember_misses) {
    cache.key = key;
    cache.missing = true;
  }
  return nullptr;
}

}  // namespace

const uint8_t* pi_get_db(std::string_view db) {
  return lookup(db_cache, padded(db, 3), true, fd_database, "db close failed");
}

const uint8_t* pi_get_ddbxap(std::string_view db, std::string_view appl) {
  // A view without data is the request to drop the cached record; blank text is looked up like any
  // key.
  if (db.data() == nullptr) {
    dbxap_cache.forget();
    return nullptr;
  }
  return lookup(dbxap_cache, padded(db, 3) + padded(appl, 3), false, fd_dbxap, "ddbxap close failed");
}

const uint8_t* pi_get_dusr(std::string_view user_id) {
  return lookup(user_cache, padded(user_id, 3), false, fd_user, "dusr close failed");
}

const uint8_t* pi_get_dprof(std::string_view profile, std::string_view db) {
  const std::string name = padded(profile, 30);
  const std::string asked = name + padded(db, 3);
  if (profile_cache.key == asked) {
    if (profile_cache.valid) return profile_cache.record.data();
    if (profile_cache.missing) return nullptr;
  }
  std::array<uint8_t, kProfile.size> record{};
  Found found = Found::no_file;
  // The profile's record for the database comes first, then the one with a blank database: "CLERK"
  // and "ABC" try "CLERK" padded to 30 plus "ABC", then the same 30 plus three blanks. Only a
  // missing record leads on to the second key.
  for (const std::string& key : {asked, name + "   "}) {
    SysFileDesc d;
    if (!fd_profile(d.fd, KeyArray(d.keys), SegArray(d.segs))) return nullptr;
    found = read_keyed(d.fd, key, record.data(), kProfile.size, "dprof close failed");
    if (found != Found::no) break;
  }
  if (found == Found::no_file) return nullptr;
  profile_cache.forget();
  // Kept under the key asked for, even when the blank-database record answered, so a repeat needs
  // neither read.
  profile_cache.key = asked;
  if (found == Found::no) {
    profile_cache.missing = true;
    return nullptr;
  }
  profile_cache.valid = true;
  profile_cache.record = record;
  return profile_cache.record.data();
}

const uint8_t* pi_get_dparm(std::string_view appl, std::string_view ver) {
  fdb fd;
  fd_param(fd, padded(appl, 3), padded(ver, 2));
  if (!fm_open(fd, ctl.cur_level, fm_option::kSystemOwn, kReadOnly, kShareAll)) return nullptr;
  arb* access = fd.arb;
  uint16_t length = 0;
  // Takes the first record in key order and accepts it only at the full length; a shorter one
  // gives null though param_area may already be overwritten.
  const bool found = start_at(access, 0, nullptr, 0) &&
                     read_next_into(access, param_area.data(), kParam.size, &length) && length == kParam.size;
  close_reporting(access, "dparm close failed");
  return found ? param_area.data() : nullptr;
}

void pi_forget_lookups() {
  db_cache.forget();
  dbxap_cache.forget();
  profile_cache.forget();
  user_cache.forget();
  param_area.fill(0);
}

}  // namespace vorn
