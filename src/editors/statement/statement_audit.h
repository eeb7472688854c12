// The audit stamps of statements: who added a statement and when, who
// changed it last and when, and the texts the VIEW AUDIT INFO views show at
// the right end of the statement lines.
//
// The stamps live in the STMT record (added date and time at 56, changed
// date and time at 64, the two user ids at 72 and 75). A date of -1 means
// none recorded: a statement from before stamps were kept, or one never
// changed. Dates are day numbers, times hundredths of a second.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "editors/statement_record.h"

namespace vorn {

constexpr uint32_t kNoAuditDate = 0xFFFFFFFF;

// The stamp of one editor run: read once when the editor starts, so that
// every statement the run touches carries the same date and time.
struct AuditStamp {
  uint32_t day = 0;
  uint32_t time = 0;
  char user[3] = {' ', ' ', ' '};
};

// A statement added in this run.
void se_audit_add(const AuditStamp& run, dstmt& stmt);
// A statement changed in this run; one added in this run keeps its
// never-changed state.
void se_audit_chg(const AuditStamp& run, dstmt& stmt);

// Writes a date and time as the edited application shows them; false when
// it cannot.
using AuditDateText = std::function<bool(uint32_t day, uint32_t time, std::string& out)>;

// The audit text of a statement for a view (selection mode 512 the
// addition, 1024 the last change), at most width characters without
// trailing blanks; empty when there is none. A date that leaves fewer than
// eight characters for the user reads "Date format is too long". False when
// the date could not be written.
bool se_audit_str(uint16_t mode, const dstmt& stmt, const AuditDateText& date, int width, std::string& out);

// The date and time writer of an application: its date display mask over a
// binary date-and-time value.
AuditDateText se_audit_date_writer(const char* appl, const char* ver);

}  // namespace vorn
