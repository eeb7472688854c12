/*
 * Keeps an owner's STD record twice: as bytes in its output state, which are the master copy, and
 * as the single record of a memory work file. gen_std_heads creates the file, writes the starting
 * record and fills in the page heading; the setters afterwards change the kept bytes and rewrite
 * the file through sync. Before gen_std_heads has run, or after remove_std_files, the kept record
 * is empty and the setters do nothing. The remaining functions read from the compiled process
 * which standard headings are wanted and produce the date text.
 */
#include "runtime/report/output/standard_headings.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "compiler/loader/compiled_process.h"
#include "conversions/date_mask.h"
#include "conversions/date_stored_forms.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/system_records.h"
#include "core/system_services.h"
#include "files/front/record_access.h"
#include "runtime/report/output/output_state.h"
#include "runtime/report/output/report_settings.h"
#include "runtime/report/output/report_work_files.h"
#include "runtime/report/output/standard_heading_records.h"
#include "runtime/files/record_stamps.h"
#include "runtime/report/report_block.h"
#include "runtime/process/system_areas.h"
#include "runtime/process/system_lookups.h"
#include "session/messages.h"
#include "session/system_params.h"

namespace vorn {

namespace {

constexpr const char* kModule = "OP";
constexpr uint32_t kMsgPageLabel = 517000;

// Writes the kept record through to the file.
void sync(ProcessControl& owner) {
  OutputState& s = output_state(owner);
  // Either one missing means there is nothing to write, as after a failed create, which leaves the
  // file access null.
  if (!s.std_file || s.std_record.empty()) return;
  // Written for every page: the buffer the held read goes to is kept.
  s.std_held.resize(s.std_record.size());
  uint16_t length = 0;
  const auto size = static_cast<uint16_t>(s.std_record.size());
  // The record is read with a hold so that the rewrite has a record to replace; the bytes read are
  // ignored, because the kept record is the newer one. The first step that fails skips the rest.
  const bool written = start_at(s.std_file, 0, nullptr, 0) &&
                       read_next_into(s.std_file, s.std_held.data(), size, &length, arb_mode::kHold) &&
                       rewrite_from(s.std_file, s.std_record.data(), size);
  // The failure is reported but not returned, so callers carry on with the changed kept record.
  if (!written) err_report(s.std_file->status, "runtime STD rewrite failed", kModule, __LINE__);
}

// The kept bytes must be filled, which is why the setters test for empty first. The reference
// points into the vector and must not be held across an assign or clear.
StdRecord& record_of(ProcessControl& owner) {
  return *reinterpret_cast<StdRecord*>(output_state(owner).std_record.data());
}

std::string database_description(const ProcessControl& p) {
  // Databases are looked up by a three-character id. An unknown one gives an empty text, which
  // leaves the first heading line blank.
  const uint8_t* db = pi_get_db(std::string_view(current_database(p), 3));
  return db ? std::string(reinterpret_cast<const char*>(db) + kDatabase.field("text_1").offset, 60) : std::string();
}

// Null when the process has no compiled form; both questions below then answer false.
const CompiledProcess* compiled(const ProcessControl& p) { return p.em ? compiled_of(p.em) : nullptr; }

constexpr size_t kStdDateWidth = 30;

}  // namespace

// Compiles the mask to learn the width of the shown date, then converts the day and time into a
// buffer of that width. A bad mask or date is reported and gives an empty text, so the heading
// simply has no date.
std::string std_date_text(std::string_view mask, uint32_t day, uint32_t hundredths) {
  // The mask compiles in place: a copy of its own, blank-padded to 60.
  char compiled[kDateMaskMax];
  std::memset(compiled, ' ', sizeof compiled);
  std::copy_n(mask.begin(), std::min<size_t>(mask.size(), sizeof compiled), compiled);
  date_desc shown;
  shown.mask = compiled;
  shown.mask_len = kDateMaskMax;
  shown.type = kDateCompileChar;
  shown.hi = kCentury;
  shown.lo = kHundredths;
  shown.h24 = 1;  // the mask may carry an AM/PM token
  const int width = cv_cmpl_date_msk(&shown);
  if (width <= 0) {
    sys_err(kModule, __LINE__, "gen_std_date() - bad standard date mask");
    return {};
  }
  // The conversion writes straight into this string, so it needs its full width beforehand and
  // must not be resized until the conversion is done.
  std::string text(static_cast<size_t>(width), ' ');
  shown.data = text.data();
  shown.length = static_cast<uint16_t>(width);
  if (!internal_date(day, hundredths, shown.date) || !cv_ston_date(&shown)) {
    sys_err(kModule, __LINE__, "gen_std_date() - bad standard date");
    return {};
  }
  // Cut to the 30 characters of the STD date field, never lengthened. An all-blank text ends up
  // empty, because npos + 1 is 0.
  text.resize(std::min(text.size(), kStdDateWidth));
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string gen_std_date(const ProcessControl& p) {
  char mask[kDateMaskMax];
  // The whole buffer is passed on as the mask, so whatever the lookup leaves unwritten has to be
  // blank.
  std::memset(mask, ' ', sizeof mask);
  const std::string appl(p.app()), ver(p.ver());
  ut_get_date_msk(appl.c_str(), ver.c_str(), mask);
  uint32_t day = 0, hundredths = 0;
  ss_now(&day, &hundredths);
  return std_date_text(std::string_view(mask, sizeof mask), day, hundredths);
}

// Either of the two page heading flags is enough; the second one also asks for column headings, as
// the next function shows.
bool std_wants_page_heading(const ProcessControl& p) {
  const CompiledProcess* em = compiled(p);
  if (!em) return false;
  const FieldLayout pages = kEmControl.field("page_headings");
  const uint8_t* control = em->block.data();
  return control[pages.at(0).offset] || control[pages.at(1).offset];
}

bool std_wants_column_headings(const ProcessControl& p) {
  const CompiledProcess* em = compiled(p);
  if (!em) return false;
  const uint8_t* control = em->block.data();
  constexpr size_t kSecondPageHeading = kEmControl.field("page_headings").at(1).offset,
                   kColumnHeadings = kEmControl.field("column_headings").offset;
  // The page heading flag counts when it is not zero, the column heading byte when it is not
  // blank.
  return control[kSecondPageHeading] || control[kColumnHeadings] != ' ';
}

// False means the file could not be made or its first record not written; a failure in the later
// rewrite is only reported.
bool gen_std_heads(ProcessControl& owner, std::string_view title) {
  OutputState& s = output_state(owner);
  rpt_blk* rpt = owner.report;
  // Without a report block the file goes to the family level, and width 80 and page number 0 are
  // used below.
  const uint32_t level = rpt ? rpt->work_level : ctl.family_level;
  if (!recreate_report_file(s.std_file, "STD", kStd.size, level, 1, "runtime STD file create failed", kOrgSingle)) return false;
  const StdRecord start = std_at_report_start(rpt ? rpt->width : 80, title, '_');
  s.std_record.assign(start.begin(), start.end());
  // The record has to exist in the file before sync can be used, since sync only rewrites.
  if (!write_from(s.std_file, s.std_record.data(), static_cast<uint16_t>(s.std_record.size()))) {
    err_report(s.std_file->status, "runtime STD write failed", kModule, __LINE__);
    return false;
  }
  // These strings own the text that PageHeadingTexts merely views, so they have to live until
  // gen_page_heading returns.
  const std::string database = database_description(owner);
  const std::string heading = print_param_text(owner, print_param::kHeadingText, print_param::kHeadingTextLength);
  const std::string date = gen_std_date(owner);
  const std::string label = message_text(kMsgPageLabel);
  const uint8_t* user = system_area(owner, sysarea::kUserId, 3);
  PageHeadingTexts texts;
  texts.database = database;
  texts.heading_text = heading;
  texts.date = date;
  // Three blanks stand in for a missing user id, which keeps the right-hand block at the width
  // std_set_page_number reckons with.
  texts.user_id = user ? std::string_view(reinterpret_cast<const char*>(user), 3) : std::string_view("   ");
  texts.page_label = label;
  texts.page_number = rpt ? rpt->page_number : 0;
  gen_page_heading(record_of(owner), texts);
  sync(owner);
  return true;
}

// The kind must be set before gen_std_colh runs, as it decides there whether underscores and a
// third line are added.
void set_std_heading_kind(ProcessControl& owner, uint8_t kind) {
  if (output_state(owner).std_record.empty()) return;
  record_of(owner)[kStd.field("heading_kind").offset] = kind;
  sync(owner);
}

void set_std_heading_mark(ProcessControl& owner, char mark) {
  if (output_state(owner).std_record.empty()) return;
  record_of(owner)[kStd.field("heading_mark").offset] = static_cast<uint8_t>(mark);
  sync(owner);
}

void set_std_page_number(ProcessControl& owner, uint32_t page) {
  if (output_state(owner).std_record.empty()) return;
  // Relies on the label stored by gen_page_heading to find out whether the line has room for the
  // digits.
  std_set_page_number(record_of(owner), page);
  sync(owner);
}

// Both marks change before the one sync, so the file never holds a new first mark beside an old
// last one.
void set_std_subheading_marks(ProcessControl& owner, char first, char last) {
  if (output_state(owner).std_record.empty()) return;
  record_of(owner)[kStd.field("first_subheading").offset] = static_cast<uint8_t>(first);
  record_of(owner)[kStd.field("last_subheading").offset] = static_cast<uint8_t>(last);
  sync(owner);
}

void remove_std_files(ProcessControl& owner) {
  OutputState& s = output_state(owner);
  remove_report_file(s.std_file);
  remove_report_file(s.stdhitm);
  remove_report_file(s.stdhsub);
  remove_report_file(s.stdtsum);
  // Clearing the kept record turns the setters into no-ops. The accesses are null by now, so a
  // second call does no harm.
  s.std_record.clear();
}

}  // namespace vorn
