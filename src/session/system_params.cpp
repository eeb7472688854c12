/*
 * Answers requests for system and application parameters from one static cache, going to the files
 * only on a miss. The date mask look-up takes both records through that cache and falls back from
 * one source to the next. The pointers handed out lead into the cache itself, so an image changes
 * under its holder when another application's record is read or the cache is cleared.
 */
#include "session/system_params.h"

#include <cstring>

#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "core/text_utils.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"

namespace vorn {

namespace {

struct ParamCache {
  bool sysparm_read = false;
  uint8_t sysparm[kSysparm.size] = {};
  bool appl_read = false;
  char appl_key[5] = {};
  uint8_t appl[kAppl.size] = {};
};
ParamCache cache;

// The SYSPARM file holds one record without a key: its first record is it.
bool read_sysparm(uint8_t* out) {
  fdb fd;
  fd_sysparm(fd);
  if (!fm_open(fd, ctl.cur_level, fm_option::kSystemOwn, 1, 15)) return false;
  arb* access = fd.arb;
  uint16_t length = 0;
  // A record of any other length counts as no record, since fields are later taken from the image
  // at fixed offsets.
  const bool ok = start_at(access, 0, nullptr, 0) && read_next_into(access, out, kSysparm.size, &length) &&
                  length == kSysparm.size;
  if (!fm_close(access, 0)) sys_err("PI", __LINE__, "sysparm close failed");
  return ok;
}

bool read_appl(arb* access, const char key[5], uint8_t* out) {
  return read_by_key(access, 0, reinterpret_cast<const uint8_t*>(key), 5, out, kAppl.size) &&
         access->record_length == kAppl.size;
}

// Cuts a text longer than width and fills a shorter one with blanks: "AB" at width 3 becomes "AB
// ".
void padded_copy(char* out, std::string_view text, size_t width) {
  std::memset(out, ' ', width);
  std::memcpy(out, text.data(), std::min(width, text.size()));
}

constexpr const char* kBuiltInDateMask = "06/05/0807 04:03 ~AU";

}  // namespace

const uint8_t* pi_get_sysparm() {
  // A failed read leaves the flag off, so the next call tries the file again.
  if (!cache.sysparm_read) cache.sysparm_read = read_sysparm(cache.sysparm);
  return cache.sysparm_read ? cache.sysparm : nullptr;
}

const uint8_t* pi_get_appl(std::string_view appl, std::string_view ver) {
  char key[5];
  padded_copy(key, appl, 3);
  padded_copy(key + 3, ver, 2);
  if (cache.appl_read && std::memcmp(cache.appl_key, key, 5) == 0) return cache.appl;
  // The read goes straight into cache.appl, so the old image is given up first; otherwise a failed
  // read could leave changed bytes under the old key.
  cache.appl_read = false;
  auto* access = static_cast<arb*>(ctl.appl_arb);
  if (!access || !read_appl(access, key, cache.appl)) return nullptr;
  std::memcpy(cache.appl_key, key, 5);
  cache.appl_read = true;
  return cache.appl;
}

void pi_forget_params() { cache = ParamCache{}; }

const uint8_t* appl_locale(const uint8_t* appl_rec) {
  return appl_rec ? appl_rec + kAppl.field("locale").offset : nullptr;
}

const uint8_t* sysparm_locale(const uint8_t* sysparm_rec) {
  return sysparm_rec ? sysparm_rec + kSysparm.field("locale").offset : nullptr;
}

// Success and reported errors alike return 0. appl and ver need 3 and 2 readable characters, with
// no terminator. Both records must exist even when the first mask would do.
int ut_get_date_msk(const char* appl, const char* ver, char* date_mask) {
  if (!appl) return sys_err("UT", __LINE__, "ut_get_date_msk - missing ap"), 0;
  if (!date_mask) return sys_err("UT", __LINE__, "ut_get_date_msk - missing date_msk"), 0;
  if (!ver) return sys_err("UT", __LINE__, "ut_get_date_msk - missing ver"), 0;
  const uint8_t* appl_rec = pi_get_appl(std::string_view(appl, 3), std::string_view(ver, 2));
  if (!appl_rec) return sys_err("UT", __LINE__, "ut_get_date_msk - missing dap"), 0;
  const uint8_t* sysparm = pi_get_sysparm();
  if (!sysparm) return sys_err("UT", __LINE__, "ut_get_date_msk - missing dsysparm"), 0;
  const FieldLayout& mask = kLocaleArea.field("date_mask");
  for (const char* source : {reinterpret_cast<const char*>(appl_locale(appl_rec)) + mask.offset,
                             reinterpret_cast<const char*>(sysparm_locale(sysparm)) + mask.offset,
                             static_cast<const char*>(ctl.date_mask)}) {
    if (!ut_all_chr(source, ' ', 60)) {
      std::memcpy(date_mask, source, 60);
      return 0;
    }
  }
  padded_copy(date_mask, kBuiltInDateMask, 60);
  return 0;
}

}  // namespace vorn
