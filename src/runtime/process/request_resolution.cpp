/*
 * Completes a partly blank request into an application, version, process type and name, and checks
 * the user's right to start the process it names. pi_resolve settles the database first, because a
 * blank application and the version are looked up through it, and picks a menu last, because the
 * PARAM record is keyed by application and version. It edits the caller's buffer in place and may
 * change ctl.cur_db and the parent's screen area. pi_chk_access leaves a copy of the profile in
 * the process's block, and secr_bit later answers from that copy.
 */
#include "runtime/process/request_resolution.h"

#include <cstring>
#include <string>

#include "compiled/compiled_records.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_records.h"
#include "core/text_utils.h"
#include "runtime/process/process_data.h"
#include "runtime/process/system_lookups.h"

namespace vorn {

namespace {

constexpr uint8_t kAccessChecked = 2;  // DBXAP mode and control byte: the profile decides
constexpr uint8_t kMenuMode1 = 1, kMenuMode3 = 3;
constexpr size_t kMapBits = kProfile.field("security_map").length * 8;

bool blank(const char* text, size_t n) { return ut_all_chr(text, ' ', static_cast<int>(n)); }
bool blank(const uint8_t* text, size_t n) { return blank(reinterpret_cast<const char*>(text), n); }
std::string_view text_of(const uint8_t* p, size_t n) { return {reinterpret_cast<const char*>(p), n}; }
std::string trimmed(const char* text, size_t n) {
  return std::string(text, static_cast<size_t>(ut_trim_len(text, static_cast<int>(n))));
}

// The identity as the key buffer holds it.
struct Identity {
  uint8_t* bytes;
  char* appl() const { return reinterpret_cast<char*>(bytes); }
  char* ver() const { return reinterpret_cast<char*>(bytes) + 3; }
  char* name() const { return reinterpret_cast<char*>(bytes) + 6; }
  // The type byte sits between the version (bytes 3 and 4) and the name (bytes 6 to 35).
  void set_type(uint8_t t) const { bytes[5] = t; }
};

void set_main_menu(const Identity& id) {
  std::memcpy(id.appl(), "0LA", 3);
  std::memcpy(id.ver(), "00", 2);
  id.set_type(kProcMenu);
  std::memset(id.name(), ' ', 30);
  std::memcpy(id.name(), "VORN MENU", 9);
}

// A database of the parent's system areas: its requested database (area 5)
// or its current one (area 9); null when the parent has no such area.
const uint8_t* requested_database(const ProcessControl& parent) {
  const uint8_t* area = system_area(parent, sysarea::kRequest, sysarea::kRequestedDb + 3);
  return area ? area + sysarea::kRequestedDb : nullptr;
}
const uint8_t* parent_current_database(const ProcessControl& parent) {
  return reinterpret_cast<const uint8_t*>(current_database(parent));
}

// The database a request of the parent runs under: three characters,
// blanks for none.
std::string database_for(const uint8_t* request, const ProcessControl* parent) {
  std::string db(3, ' ');
  const uint8_t* from = nullptr;
  if (!parent) {
    from = reinterpret_cast<const uint8_t*>(ctl.cur_db);
  } else {
    // A subprocess stays on the parent's current database; the other invocation types take the
    // requested one first, when it is not blank.
    if (request[req::kInvocType] != kInvocSubprocess) {
      const uint8_t* requested = requested_database(*parent);
      if (requested && !blank(requested, 3)) from = requested;
    }
    if (!from) from = parent_current_database(*parent);
  }
  if (from) db.assign(reinterpret_cast<const char*>(from), 3);
  return db;
}

// The DATABASE record of a named database; a database without one is
// reported by name, with the process asked for.
const uint8_t* database_record(const std::string& db, const Identity& id) {
  const uint8_t* record = pi_get_db(db);
  if (!record) {
    const std::string name = trimmed(id.name(), 30);
    sys_err("PIEXEC", __LINE__, "pi_resolve() - %.3s %s: database \"%.3s\" has no DATABASE record", id.appl(),
            name.c_str(), db.c_str());
  }
  return record;
}

// The menu a request without a process name runs: by the database's mode
// for the application, from the application's PARAM record.
bool choose_menu(const Identity& id, const std::string& db) {
  const uint8_t* param = pi_get_dparm(text_of(id.bytes, 3), text_of(id.bytes + 3, 2));
  if (!param) return false;
  // Without a link the mode stays 2, which selects the default menu.
  uint8_t mode = kAccessChecked;
  if (const uint8_t* link = pi_get_ddbxap(db, text_of(id.bytes, 3))) mode = link[kDbxap.field("phase").offset];
  const FieldLayout* menu = &kParam.field("default_menu");
  const FieldLayout& alt1 = kParam.field("menu_mode_1");
  const FieldLayout& alt3 = kParam.field("menu_mode_3");
  // An alternative menu counts only when filled in: mode 1 with a blank menu_mode_1 keeps
  // default_menu.
  if (mode == kMenuMode1 && !blank(param + alt1.offset, alt1.length)) menu = &alt1;
  if (mode == kMenuMode3 && !blank(param + alt3.offset, alt3.length)) menu = &alt3;
  if (blank(param + menu->offset, menu->length)) return false;
  id.set_type(kProcMenu);
  std::memcpy(id.name(), param + menu->offset, 30);
  return true;
}

}  // namespace

bool pi_resolve(uint8_t* identity, const uint8_t* request, ProcessControl* parent) {
  const Identity id{identity};
  const bool name_blank = blank(id.name(), 30);
  std::string db = database_for(request, parent);
  if (parent && blank(id.appl(), 3)) {
    uint8_t* screen = system_area(*parent, sysarea::kScreen, sysarea::kScreenAppl + 3);
    if (screen && !blank(screen + sysarea::kScreenAppl, 3)) {
      std::memcpy(id.appl(), screen + sysarea::kScreenAppl, 3);
      std::memset(screen + sysarea::kScreenAppl, ' ', 3);  // consumed
    }
  }
  bool no_db = blank(db.data(), 3);
  // An application that is not a system one needs a database. The user's start database then also
  // becomes the session's current one; without it the request ends at the main menu.
  if (no_db && !mc_is_sys_ap(text_of(identity, 3))) {
    const auto* user = static_cast<const uint8_t*>(ctl.user_rec);
    const FieldLayout& start_db = kUser.field("start_db");
    if (user && !blank(user + start_db.offset, 3)) {
      std::memcpy(ctl.cur_db, user + start_db.offset, 3);
      db.assign(ctl.cur_db, 3);
      no_db = false;
    } else {
      set_main_menu(id);
      return true;
    }
  }
  if (blank(id.appl(), 3)) {
    if (no_db) {
      const uint8_t* user = pi_get_dusr(std::string_view(ctl.user_id, 3));
      if (!user || blank(user + kUser.field("start_appl").offset, 3)) {
        set_main_menu(id);
        return true;
      }
      std::memcpy(id.appl(), user + kUser.field("start_appl").offset, 3);
      id.set_type(user[kUser.field("start_proc_type").offset]);
      std::memcpy(id.name(), user + kUser.field("start_proc").offset, 30);
      std::memcpy(ctl.cur_db, user + kUser.field("start_db").offset, 3);
      db.assign(ctl.cur_db, 3);
      // start_db may itself be blank, so the flag is worked out again before the version is
      // chosen.
      no_db = blank(db.data(), 3);
    } else {
      const uint8_t* database = database_record(db, id);
      if (!database) return false;
      std::memcpy(id.appl(), database + kDatabase.field("appl").offset, 3);
    }
  }
  // System applications run as version "00" whatever the database; the others take the version the
  // DATABASE record gives, and fail without that record.
  if (no_db || mc_is_sys_ap(text_of(identity, 3))) {
    std::memcpy(id.ver(), "00", 2);
  } else {
    const uint8_t* database = database_record(db, id);
    if (!database) return false;
    std::memcpy(id.ver(), database + kDatabase.field("ver").offset, 2);
  }
  // A name that came with the request or was filled in from the user's start process needs no
  // menu.
  if (!name_blank || !blank(id.name(), 30)) return true;
  return choose_menu(id, db);
}

int32_t security_class(const EM* em) {
  if (!em || !em->control) return -1;
  return static_cast<int32_t>(get_int(em->control, kEmControl.field("access_code")));
}

namespace {

// Bit c of a profile's security map; a class outside the map is not granted.
bool map_bit(const uint8_t* profile, int64_t c) {
  if (c < 0 || c >= static_cast<int64_t>(kMapBits)) return false;
  const uint8_t* map = profile + kProfile.field("security_map").offset;
  // Bits count from the low end of each byte: class 10 is bit 2 of byte 1, tested as (map[1] >> 2)
  // & 1.
  return (map[c / 8] >> (c % 8)) & 1;
}

// The database the access check reads the profile for.
std::string access_database(const ProcessControl& p, const ProcessControl* parent) {
  if (!parent) return "   ";
  // A detached process is checked against the database requested for it before the parent's
  // current one is considered.
  if (p.invoc_type() == kInvocDetached) {
    const uint8_t* requested = requested_database(*parent);
    if (requested && requested[0] != ' ') return std::string(reinterpret_cast<const char*>(requested), 3);
  }
  const uint8_t* current = parent_current_database(*parent);
  return current ? std::string(reinterpret_cast<const char*>(current), 3) : "   ";
}

}  // namespace

bool pi_chk_access(ProcessControl& p, ProcessControl* parent) {
  p.has_profile = false;
  const uint8_t* user = pi_get_dusr(std::string_view(ctl.user_id, 3));
  if (!user) return true;  // no USER record: no profile
  const std::string db = access_database(p, parent);
  const uint8_t* profile = pi_get_dprof(text_of(user + kUser.field("profile").offset, 30), db);
  if (!profile) return true;
  // The profile is kept even when the check goes on to refuse, since has_profile is set before the
  // link is read.
  std::memcpy(p.profile.data(), profile, p.profile.size());
  p.has_profile = true;
  // With a database, the link decides first: no link refuses, a mode other than 2 allows, and mode
  // 2 goes on to the map. With a blank database the map decides alone.
  if (!blank(db.data(), 3)) {
    const uint8_t* link = pi_get_ddbxap(db, p.app());
    if (!link) return false;
    if (link[kDbxap.field("phase").offset] != kAccessChecked) return true;
  }
  return map_bit(p.profile.data(), security_class(p.em));
}

bool secr_bit(int32_t n, pcb* process) {
  if (n == -1) return true;
  const ProcessControl* p = as_process(process);
  if (!p || !p->has_profile) return true;
  // The mode is taken from the control byte in the process's database area, so no DBXAP record is
  // read here. A missing area or a mode other than 2 grants the bit.
  const uint8_t* area = system_area(*p, sysarea::kDatabase, sysarea::kControlByte + 1);
  if (!area || area[sysarea::kControlByte] != kAccessChecked) return true;
  return map_bit(p->profile.data(), n);
}

}  // namespace vorn
