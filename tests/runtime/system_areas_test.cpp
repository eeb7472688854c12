// The system data areas a starting process gets: their bytes for a
// SUBPROCESS, a RELATED and a DETACHED Input process, and the print request's values
// taken from the user record, the application record or the system
// parameters, whichever sets each first.
#include "runtime/process/system_areas.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/process_request.h"
#include "core/system_records.h"
#include "interpreter/interpreter_seams.h"
#include "runtime/runtime_fixture.h"

namespace vorn::test {
namespace {

class SystemAreas : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "areas"}; }
};

// Printable bytes as they are, others as \xNN; runs of one byte shortened.
std::string rendered(const uint8_t* b, size_t n) {
  std::string out;
  for (size_t i = 0; i < n;) {
    size_t run = 1;
    while (i + run < n && b[i + run] == b[i]) ++run;
    char one[8];
    if (b[i] >= 0x20 && b[i] < 0x7F)
      std::snprintf(one, sizeof one, "%c", b[i]);
    else
      std::snprintf(one, sizeof one, "\\x%02X", b[i]);
    if (run > 3) {
      out += std::string(one) + "*" + std::to_string(run);
    } else {
      for (size_t k = 0; k < run; ++k) out += one;
    }
    out += run > 3 ? " " : "";
    i += run;
  }
  return out;
}

// The system areas of a process, one line each.
std::string system_areas_of(const ProcessControl& p) {
  static constexpr std::pair<uint32_t, size_t> kAreas[] = {{1, 64},   {3, 4},  {5, 40}, {7, 40}, {9, 132},
                                                           {11, 128}, {13, 4}, {15, 1}, {16, 3}};
  std::string out;
  for (const auto& [index, size] : kAreas) {
    const uint8_t* area = system_area(p, index, size);
    out += "area " + std::to_string(index) + ": " + (area ? rendered(area, size) : "none") + "\n";
  }
  return out;
}

void be_input(ProcessControl&) {}

// A SUBPROCESS Input started by a Subroutine: only its identity, user and
// compiled bytes are its own; its request and database areas carry its
// parent's values; no default mode.
TEST_F(SystemAreas, OfASubprocessInput) {
  TypeRoutinesGuard input(kProcInput, {nullptr, be_input, nullptr, nullptr});
  EventPointScript script;
  std::string parent, child;
  script.on("AREAS PARENT", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    std::memcpy(system_area(p, sysarea::kRequest, 40) + sysarea::kRequestAppl, "XYZ09", 5);
    parent = system_areas_of(p);
    InvocationRequest r{.proc_type = kProcInput, .invoc_type = kInvocSubprocess, .return_mode = 1};
    std::memcpy(r.application.data(), "RTA", 3);
    std::memset(r.name.data(), ' ', r.name.size());
    std::memcpy(r.name.data(), "AREAS INPUT", 11);
    EXPECT_TRUE(process_seams.invoke_process(ctx.process, r));
  });
  script.on("AREAS INPUT", 1, [&](ep_ctx&, ProcessControl& p) { child = system_areas_of(p); });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  EXPECT_EQ(child,
            "area 1:  *19 DEFAULT   DEFAULT *13 \\x02 *14 \n"  // the form, printer and print mode SYSPARM names
            "area 3: \\x00   \n"
            "area 5:  *30 RTAXYZ09  \n"
            "area 7: \\x00*4  *4 \\x00*24  *4 \\x00\\x00  \n"
            "area 9: RTA\\x02 *90 Runtime fixture data *18 \n"
            "area 11: RTA01\\x02AREAS INPUT *23 \\x00\\x00\\x00 *4 \\x00*7 \\x0C \\x00*20  *52 \n"
            "area 13:  *4 \n"
            "area 15: \\x00\n"
            "area 16: TUS\n");
  // The print request, request and database areas are the parent's, as
  // they were when the child started.
  auto line = [](const std::string& areas, const std::string& head) {
    const size_t at = areas.find(head);
    return areas.substr(at, areas.find('\n', at) - at);
  };
  for (const char* head : {"area 1:", "area 5:", "area 9:"}) EXPECT_EQ(line(child, head), line(parent, head));
}

// A DETACHED Input of an ordinary application: the session's database in
// its request and database areas, default mode 0xFF.
TEST_F(SystemAreas, OfADetachedInput) {
  TypeRoutinesGuard input(kProcInput, {nullptr, be_input, nullptr, nullptr});
  EventPointScript script;
  std::string seen;
  script.on("AREAS INPUT", 1, [&](ep_ctx&, ProcessControl& p) { seen = system_areas_of(p); });
  auto r = request("AREAS INPUT", kProcInput, kInvocDetached);
  run_at_session_level(r.data());
  EXPECT_EQ(seen,
            "area 1:  *19 DEFAULT   DEFAULT *13 \\x02 *14 \n"  // the form, printer and print mode SYSPARM names
            "area 3: \\x00   \n"
            "area 5:  *30 RTA *7 \n"
            "area 7: \\x00*4  *4 \\x00*24  *4 \\x00\\x00  \n"
            "area 9: RTA\\x02 *90 Runtime fixture data *18 \n"
            "area 11: RTA01\\x02AREAS INPUT *23 \\x00\\x00\\x00 *4 \\x00*7 \\x0C \\x00*20  *52 \n"
            "area 13:  *4 \n"
            "area 15: \\xFF\n"
            "area 16: TUS\n");
  EXPECT_EQ(std::string(ctl.cur_db, 3), "RTA");
}

// A RELATED child is resolved under the database its parent requests, and
// runs in it: a system parent (the main menu's case, under no database)
// names RTA in its request area; the child's request and database areas
// carry RTA, the database's texts and the phase of its DBXAP record, and
// its file statements work in RTA. Its print request is its parent's: the
// session's print settings, which a DETACHED parent took, reach its
// reports.
TEST_F(SystemAreas, OfARelatedInputInItsParentsRequestedDatabase) {
  write_dbxap("RTA", "RTA", 3);
  TypeRoutinesGuard input(kProcInput, {nullptr, be_input, nullptr, nullptr});
  EventPointScript script;
  std::string parent, child, files_db;
  script.on("AREAS SYSTEM PARENT", 1, [&](ep_ctx& ctx, ProcessControl& p) {
    parent = system_areas_of(p);
    std::memcpy(system_area(p, sysarea::kRequest, 40) + sysarea::kRequestedDb, "RTA", 3);
    InvocationRequest r{.proc_type = kProcInput, .invoc_type = kInvocRelated, .return_mode = 1};
    std::memcpy(r.application.data(), "RTA", 3);
    std::memset(r.name.data(), ' ', r.name.size());
    std::memcpy(r.name.data(), "AREAS INPUT", 11);
    EXPECT_TRUE(process_seams.invoke_process(ctx.process, r));
  });
  script.on("AREAS INPUT", 1, [&](ep_ctx&, ProcessControl& p) {
    child = system_areas_of(p);
    files_db.assign(p.database, 3);
  });
  auto r = request("AREAS SYSTEM PARENT", kProcSubroutine, kInvocDetached, "0LA");
  run_at_session_level(r.data());
  EXPECT_NE(parent.find("area 5:  *40 \n"), std::string::npos) << parent;
  EXPECT_NE(parent.find("area 9:    \\x02 *128 \n"), std::string::npos) << parent;
  EXPECT_NE(parent.find("area 1:  *19 DEFAULT   DEFAULT *13 \\x02 *14 \n"), std::string::npos) << parent;
  EXPECT_EQ(child,
            "area 1:  *19 DEFAULT   DEFAULT *13 \\x02 *14 \n"
            "area 3: \\x00   \n"
            "area 5:  *30 RTA *7 \n"
            "area 7: \\x00*4  *4 \\x00*24  *4 \\x00\\x00  \n"
            "area 9: RTA\\x03 *90 Runtime fixture data *18 \n"
            "area 11: RTA01\\x02AREAS INPUT *23 \\x00\\x00\\x00 *4 \\x00*7 \\x0C \\x00*20  *52 \n"
            "area 13:  *4 \n"
            "area 15: \\x00\n"
            "area 16: TUS\n");
  EXPECT_EQ(files_db, "RTA");
}

// A DETACHED process of "0LA" that a process of an application invokes (the
// screen a batch run's action log comes on) works in its invoker's
// database: its database area carries RTA and its texts, the database
// control byte stays 2 (no DBXAP check for a system process), and the
// session keeps RTA as its current database instead of taking no database
// from it.
TEST_F(SystemAreas, ADetachedSystemProcessWorksInItsInvokersDatabase) {
  TypeRoutinesGuard input(kProcInput, {nullptr, be_input, nullptr, nullptr});
  EventPointScript script;
  std::string system, files_db, session_db;
  script.on("AREAS INPUT", 1, [&](ep_ctx& ctx, ProcessControl&) {
    InvocationRequest r{.proc_type = kProcSubroutine, .invoc_type = kInvocDetached, .return_mode = 1};
    std::memcpy(r.application.data(), "0LA", 3);
    std::memset(r.name.data(), ' ', r.name.size());
    std::memcpy(r.name.data(), "AREAS SYSTEM PARENT", 19);
    EXPECT_TRUE(process_seams.invoke_process(ctx.process, r));
    session_db.assign(ctl.cur_db, 3);
  });
  script.on("AREAS SYSTEM PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    system = system_areas_of(p);
    files_db.assign(p.database, 3);
  });
  auto r = request("AREAS INPUT", kProcInput, kInvocDetached);
  run_at_session_level(r.data());
  EXPECT_NE(system.find("area 5:  *30 RTA *7 \n"), std::string::npos) << system;
  EXPECT_NE(system.find("area 9: RTA\\x02 *90 Runtime fixture data *18 \n"), std::string::npos) << system;
  EXPECT_EQ(files_db, "RTA");
  EXPECT_EQ(session_db, "RTA");
}

// ---- the print request ----

enum class Kind { word, code, text };
struct PrintRow {
  size_t area, width, user, appl, sysparm;
  Kind kind;
};
// Where each value of the print request comes from.
constexpr PrintRow kPrintRows[] = {
    {16, 2, 274, 50, 110, Kind::word},    {60, 1, 273, 49, 109, Kind::code},    {49, 1, 272, 48, 108, Kind::code},
    {18, 1, 271, 47, 107, Kind::text},    {61, 1, 268, 44, 104, Kind::text},    {62, 1, 269, 45, 105, Kind::text},
    {319, 1, 270, 46, 106, Kind::text},   {19, 10, 296, 72, 132, Kind::text},   {29, 10, 286, 62, 122, Kind::text},
    {39, 10, 306, 82, 142, Kind::text},   {50, 10, 276, 52, 112, Kind::text},   {328, 2, 322, 98, 158, Kind::word},
    {330, 1, 319, 95, 155, Kind::text},   {628, 1, 318, 94, 154, Kind::text},   {331, 10, 344, 120, 180, Kind::text},
    {341, 10, 334, 110, 170, Kind::text}, {351, 10, 354, 130, 190, Kind::text}, {361, 1, 320, 96, 156, Kind::code},
    {372, 1, 321, 97, 157, Kind::code},   {362, 10, 324, 100, 160, Kind::text},
};

void unset(uint8_t* at, const PrintRow& r) {
  std::memset(at, r.kind == Kind::word ? 0 : r.kind == Kind::code ? 0xFF : ' ', r.width);
}
void set(uint8_t* at, const PrintRow& r, char mark) { std::memset(at, mark, r.width); }

// Each value from the first record that sets it, for every row of the
// table: the user's, else the application's, else the system parameters';
// none set leaves the area as it was; an absent record counts as unset.
TEST(PrintRequest, EachValueFromTheFirstRecordThatSetsIt) {
  struct Case {
    const char* what;
    bool user, appl, sysparm;
    char expected;
  };
  const Case kCases[] = {{"all three", true, true, true, 'u'},
                         {"application and system", false, true, true, 'a'},
                         {"system only", false, false, true, 's'},
                         {"none", false, false, false, '#'},
                         {"user only", true, false, false, 'u'}};
  for (const Case& c : kCases)
    for (const PrintRow& row : kPrintRows) {
      SCOPED_TRACE(std::string(c.what) + ", area offset " + std::to_string(row.area));
      std::vector<uint8_t> user(kUser.size), appl(kAppl.size), sysparm(kSysparm.size), area(700, '#');
      for (const PrintRow& r : kPrintRows) {
        unset(user.data() + r.user, r);
        unset(appl.data() + r.appl, r);
        unset(sysparm.data() + r.sysparm, r);
      }
      if (c.user) set(user.data() + row.user, row, 'u');
      if (c.appl) set(appl.data() + row.appl, row, 'a');
      if (c.sysparm) set(sysparm.data() + row.sysparm, row, 's');
      fill_print_request(area, user.data(), appl.data(), sysparm.data());
      EXPECT_EQ(std::string(reinterpret_cast<char*>(area.data()) + row.area, row.width),
                std::string(row.width, c.expected));
      std::vector<uint8_t> without_appl(700, '#');
      fill_print_request(without_appl, c.user ? user.data() : nullptr, nullptr, sysparm.data());
      const char expected = c.user ? 'u' : c.sysparm ? 's' : '#';
      EXPECT_EQ(std::string(reinterpret_cast<char*>(without_appl.data()) + row.area, row.width),
                std::string(row.width, expected));
    }
}

// An area shorter than the dictionary's full print request gets the values
// that fit and nothing beyond its end.
TEST(PrintRequest, ValuesBeyondTheAreaAreLeftOut) {
  std::vector<uint8_t> user(kUser.size, 'u'), bytes(80, '#');
  fill_print_request(std::span<uint8_t>(bytes.data(), 64), user.data(), nullptr, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()) + 19, 10), std::string(10, 'u'));
  EXPECT_EQ(std::string(reinterpret_cast<char*>(bytes.data()) + 64, 16), std::string(16, '#'));
}

}  // namespace
}  // namespace vorn::test
