// The lookups of the System Administration records and of an application's
// PARAM record that the runtime, the interpreter and the editors use.
//
// Each keeps the last record it read in a static area, which is its
// one-entry cache; the record stays valid until the next call of the same
// lookup with another key. A lookup opens its file at the current level,
// reads by key (key must be equal) and closes it again; a failed close is
// reported ("db close failed", ...) and the lookup carries on.
//
//   lookup          file and key                  cache key                   misses remembered
//   pi_get_appl     APPL: application, version    application and version     no   (core: the
//                                                 (the file manager's open APPL file)  system_params.h)
//   pi_get_db       DATABASE: database            database                    yes
//   pi_get_ddbxap   DBXAP: database, application  database and application    no
//   pi_get_dparm    PARAM of the application      none: read on every call    -
//   pi_get_dprof    PROFILE: profile, database    profile and asked database  yes
//   pi_get_sysparm  SYSPARM: its one record       once read, kept for the     no   (core:
//                                                 run                              system_params.h)
//   pi_get_dusr     USER: user id                 user id                     no
//
// A lookup that remembers misses answers null for the key of its last
// failed read without reading again. A file that cannot be opened gives
// null and leaves the cache as it was. pi_get_dprof falls back to the
// profile's record for every database (blank database) and keeps the asked
// database as its cache key.
//
// The caches are never invalidated during a run: a record changed in its
// file is seen again only after a lookup with another key replaced it.
#pragma once

#include <cstdint>
#include <string_view>

#include "session/system_params.h"

namespace vorn {

const uint8_t* pi_get_db(std::string_view db);
// A null database (nullptr data) clears the cache and answers null.
const uint8_t* pi_get_ddbxap(std::string_view db, std::string_view appl);
const uint8_t* pi_get_dparm(std::string_view appl, std::string_view ver);
const uint8_t* pi_get_dprof(std::string_view profile, std::string_view db);
const uint8_t* pi_get_dusr(std::string_view user_id);

// Forgets every cached record (the end of a run; between tests).
void pi_forget_lookups();

}  // namespace vorn
