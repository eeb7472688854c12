// The system parameters (SYSPARM) and the application records (APPL) as the
// core reads them, long before the process runtime that owns them exists,
// and the date mask and locale characters they give an application.
//
// pi_get_sysparm reads the one SYSPARM record once and keeps it for the run;
// pi_get_appl keeps the last APPL record it read. Both answer a 508- or
// 324-byte image laid out as kSysparm and kAppl (system_records.h), or null
// when there is no such record.
#pragma once

#include <cstdint>
#include <string_view>

namespace vorn {

// The SYSPARM record, or null when it cannot be read. A failure to close
// the file is the internal error "sysparm close failed".
const uint8_t* pi_get_sysparm();

// The APPL record of an application (3 characters) and version (2), read by
// key 0 with the key-equal mode through the file manager's open APPL file;
// null when there is none.
const uint8_t* pi_get_appl(std::string_view appl, std::string_view ver);

// Forgets both cached records, so that the next call reads them again
// (after the files were rewritten, and between tests).
void pi_forget_params();

// The 66-byte locale area (kLocaleArea) of each record, or null.
const uint8_t* appl_locale(const uint8_t* appl_rec);
const uint8_t* sysparm_locale(const uint8_t* sysparm_rec);

// The date mask in force for an application: the first mask that is not
// blank of its APPL record's locale area, of the SYSPARM record's, and of
// ctl.date_mask; "06/05/0807 04:03 ~AU" when all are blank. Null arguments,
// and a missing APPL or SYSPARM record, are internal errors (module UT) and
// leave date_mask as it was. Returns 0.
int ut_get_date_msk(const char* appl, const char* ver, char* date_mask);

}  // namespace vorn
