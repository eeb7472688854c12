// The service keys of an image, pressed on the headless screen in a process
// of tests/fixtures/services with stand-ins of the service processes: what
// each hands its process in the work files, what the frame processor takes
// back, and that a service that fails or is missing stops only itself.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/recovery_levels.h"
#include "core/design_records.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "runtime/frames/current_image.h"
#include "runtime/frames/frame_processor.h"
#include "runtime/frames/frame_records.h"
#include "runtime/frames/service_processes.h"
#include "runtime/service_fixture.h"
#include "runtime/frames/service_records.h"
#include "runtime/process/system_areas.h"

namespace vorn::test {
namespace {

constexpr const char* kSelectKey = "#259";
constexpr const char* kSetAttribs = "#271";
constexpr const char* kHelpOnOpt = "#280";
constexpr const char* kScan = "#257";
constexpr const char* kEnd = "#274";

using ServiceKeys = ServiceTest;

std::string path_line(const std::vector<uint8_t>& entry, uint32_t line) {
  const FieldLayout f = kEntryRecord.field("paths").at(line);
  std::string s(reinterpret_cast<const char*>(entry.data()) + f.offset, f.length);
  return s.substr(0, s.find_last_not_of(' ') + 1);
}

// The stand-in of "SELECT ACCESS PATH": notes the list it is offered and
// answers the line given.
ServiceRun choose_line(std::vector<std::string>& offered, uint8_t line) {
  return [&offered, line](ProcessControl&) {
    std::vector<uint8_t> entry = entry_record();
    for (uint32_t i = 0; i < kEntryPathLines; ++i)
      if (!path_line(entry, i).empty()) offered.push_back(path_line(entry, i));
    entry[kEntryRecord.field("choice").offset] = line;
    put_entry_record(entry);
  };
}

// The PCF key the running process reads by, noted by a stand-in of "SET
// ENTRY ATTRIBUTES" that the test presses as a probe.
ServiceRun note_key(std::vector<int>& keys) {
  return [&keys](ProcessControl& p) {
    keys.push_back(p.parent && p.parent->pcf_access ? p.parent->pcf_access->key_number : -1);
  };
}

// With two paths offered the user chooses in "SELECT ACCESS PATH"; the line
// chosen becomes the key and the mode starts again (change: 30). An answer
// outside the list, and "Query", leave the key and the image stays.
TEST_F(ServiceKeys, SelectKeyTakesTheChosenPathAndNothingElse) {
  struct Case {
    const char* what;
    uint8_t answer;
    bool saved_sort;
    int key_after;
    std::vector<uint32_t> statuses;
  };
  const std::vector<Case> cases = {
      {"the second line", 2, false, 1, {frame_status::kChange}},
      {"the first line, the key already", 1, false, 0, {}},
      {"no line (0)", 0, false, 0, {}},
      {"a line past the paths", 3, false, 0, {}},
      {"a line past the whole list", 19, false, 0, {}},
      {"the Query line", 3, true, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> offered;
    std::vector<int> keys;
    services["SELECT ACCESS PATH"] = choose_line(offered, c.answer);
    services["SET ENTRY ATTRIBUTES"] = note_key(keys);
    started.clear();
    play({kSelectKey, kSetAttribs, kEnd});
    uint32_t code = 0;
    const std::vector<uint32_t> statuses = visit("SV PATHS", [&](ProcessControl& p) {
      set_modes(p, input_mode::kChange, input_mode::kSelect);
      if (c.saved_sort) put_text(p.request, kInvocReq.field("sort_appl"), "RTA");
    }, &code);
    std::vector<std::string> list = {"BY CODE", "BY NAME"};
    if (c.saved_sort) list.push_back("Query");
    EXPECT_EQ(offered, list);
    EXPECT_EQ(started, (std::vector<std::string>{"SELECT ACCESS PATH", "SET ENTRY ATTRIBUTES"}));
    EXPECT_EQ(keys, std::vector<int>{c.key_after});
    EXPECT_EQ(statuses, c.statuses);
    EXPECT_EQ(code, 2u) << "END left";
  }
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// One path offered (SV ONE offers its second key only): SELECT KEY takes it
// without starting the service and the mode starts again; pressed again
// with that key current, nothing happens.
TEST_F(ServiceKeys, ASingleOfferedPathIsTakenWithoutTheService) {
  std::vector<int> keys;
  services["SET ENTRY ATTRIBUTES"] = note_key(keys);
  play({kSelectKey, kSetAttribs, kSelectKey, kSetAttribs, kEnd});
  uint32_t code = 0;
  const std::vector<uint32_t> statuses =
      visit("SV ONE", [](ProcessControl& p) { set_modes(p, input_mode::kInquire, input_mode::kSelect); }, &code);
  EXPECT_EQ(statuses, std::vector<uint32_t>{frame_status::kInquire});
  EXPECT_EQ(keys, (std::vector<int>{1, 1}));
  EXPECT_EQ(started, (std::vector<std::string>{"SET ENTRY ATTRIBUTES", "SET ENTRY ATTRIBUTES"}));
  EXPECT_EQ(code, 2u);
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// The service the key starts, run as the image runs it, with the item
// of field current (the show makes the item under the cursor current).
void press_on_item(ProcessControl& p, ServiceProcess service, const std::string& field) {
  set_modes(p, input_mode::kAdd, input_mode::kAdd);
  ASSERT_NE(fp_set_frame(p, 1), nullptr);
  ASSERT_NE(fp_get_cimg(p), nullptr);
  p.frame.item = item_of(p, field);
  ASSERT_NE(p.frame.item, 0u);
  p.show.cursor.back_row = 3;
  p.show.cursor.back_col = 12;
  run_service_process(p, service);
}

// SET ATTRIBS offers the two entry attributes (system area 13) and the
// current item's duplicate attribute, and takes back what the service left
// that they can take: "1" or "0". Blanks, and any other byte, change
// nothing; a service that ends with 4 is not read back.
TEST_F(ServiceKeys, SetAttribsTakesBackOnlyWhatTheAttributesCanTake) {
  struct Case {
    const char* what;
    std::string answer;  // bytes 0-2 the service leaves
    bool stop;           // the service ends with 4
    std::string after;   // area 13 bytes 0-1, then the item's duplicate
    std::string area = "10";       // area 13 bytes 0-1 before the key
    std::string offered = "100";   // ENTRY bytes 0-2 the service is given
  };
  const std::vector<Case> cases = {
      {"all three set", "011", false, "011"},
      {"blanks", "   ", false, "100"},
      {"bytes the attributes cannot take", "X2*", false, "100"},
      {"one of each", "1 1", false, "101"},
      {"a service that stopped", "011", true, "100"},
      {"an area never set goes as blanks", "   ", false, std::string("\0\0", 2) + "0", std::string("\0\0", 2), "  0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string offered;
    services["SET ENTRY ATTRIBUTES"] = [&](ProcessControl&) {
      std::vector<uint8_t> entry = entry_record();
      offered.assign(entry.begin(), entry.begin() + 3);
      std::memcpy(entry.data(), c.answer.data(), 3);
      put_entry_record(entry);
      if (c.stop) level_jump(result::kStop);
    };
    std::string after;
    CursorPosition cursor;
    uint8_t request = 0;
    run_host("SV PATHS", [&](ProcessControl& p) {
      uint8_t* options = system_area(p, sysarea::kOptions, 2);
      ASSERT_NE(options, nullptr);
      std::memcpy(options, c.area.data(), 2);
      press_on_item(p, ServiceProcess::set_attributes, "SV NAME");
      after = std::string(reinterpret_cast<const char*>(options), 2) +
              (p.tables.items[p.frame.item].duplicate ? "1" : "0");
      request = p.frame.cursor_request;
      cursor = p.frame.saved_cursor;
    });
    EXPECT_EQ(offered, c.offered) << "the attributes and the current item's duplicate attribute";
    EXPECT_EQ(after, c.after);
    EXPECT_EQ(request, cursor_request::kSaved) << "the cursor goes back where the show left it";
    EXPECT_EQ(cursor.row, 3);
    EXPECT_EQ(cursor.col, 12);
  }
}

// HELP ON ITEM hands "HELP" the current item's description (its HELP
// record, fp_bld_help) and asks for the cursor where it was.
TEST_F(ServiceKeys, HelpOnItemDescribesTheCurrentItem) {
  std::vector<uint8_t> shown;
  services["HELP"] = [&](ProcessControl&) { shown = help_record(); };
  std::vector<uint8_t> built(kHelpRecord.size);
  uint8_t request = 0;
  run_host("SV PATHS", [&](ProcessControl& p) {
    press_on_item(p, ServiceProcess::help_item, "SV REGION");
    fp_bld_help(p, built.data(), item_of(p, "SV REGION"));
    request = p.frame.cursor_request;
  });
  EXPECT_EQ(started, std::vector<std::string>{"HELP"});
  EXPECT_EQ(shown, built);
  EXPECT_EQ(std::string(shown.begin() + 5, shown.begin() + 14), "SV REGION");
  EXPECT_EQ(request, cursor_request::kSaved);
  EXPECT_TRUE(reports.texts().empty()) << testing::PrintToString(reports.texts());
}

// HELP ON OPT lists the image's hot-key children in HELPOPT for "HELP
// OPTION"; an image without children starts nothing.
TEST_F(ServiceKeys, HelpOnOptListsTheImagesChildren) {
  std::vector<std::string> listed;
  services["HELP OPTION"] = [&](ProcessControl&) {
    for (const auto& r : helpopt_records())
      listed.push_back(std::string(1, static_cast<char>(r[0])) + " " + std::string(r.begin() + 1, r.begin() + 4) +
                       " " + std::to_string(r[4]) + " " + std::string(r.begin() + 5, r.begin() + 11));
  };
  play({kHelpOnOpt, kEnd});
  visit("SV PATHS", [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd); });
  EXPECT_EQ(listed, (std::vector<std::string>{"L RTA 2 SV LIS", "O RTA 2 SV ONE"}));
  EXPECT_EQ(started, std::vector<std::string>{"HELP OPTION"});

  started.clear();
  play({kHelpOnOpt, kEnd});
  uint32_t code = 0;
  visit("SV ONE", [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd); }, &code);
  EXPECT_TRUE(started.empty()) << testing::PrintToString(started);
  EXPECT_TRUE(helpopt_records().empty()) << "emptied before the image's (no) children were listed";
  EXPECT_EQ(code, 2u);
}

// SCAN: a scan that leaves 22 in the option field ends the image; any
// other answer shows the image again.
TEST_F(ServiceKeys, AScanThatLeaves22EndsTheImage) {
  for (uint16_t left : {uint16_t{22}, uint16_t{257}}) {
    SCOPED_TRACE(left);
    services["SCAN"] = [left](ProcessControl& scan) {
      put_u16(FrameAreas(*scan.parent).screen, frame_area::kOptionField, left);
    };
    play({kScan, kEnd});
    uint32_t code = 0;
    const std::vector<uint32_t> statuses =
        visit("SV PATHS", [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd); }, &code);
    EXPECT_EQ(statuses, left == 22 ? std::vector<uint32_t>{frame_status::kDone} : std::vector<uint32_t>{});
    EXPECT_EQ(code, 2u);
  }
}

// Deletes a process's PROCESS record from the design file of 0LA.
void delete_process(uint8_t type, const std::string& name) {
  SysFileDesc d;
  ASSERT_TRUE(fd_process(d.fd, KeyArray(d.keys), SegArray(d.segs), "0LA", "00"));
  ASSERT_TRUE(fm_open(d.fd, ctl.sys_level, 0, 15, 15));
  std::vector<uint8_t> key(31, ' ');
  key[0] = type;
  std::memcpy(key.data() + 1, name.data(), name.size());
  std::vector<uint8_t> r(kProcess.size);
  ASSERT_TRUE(read_by_key(d.fd.arb, 0, key.data(), 31, r.data(), static_cast<uint16_t>(r.size()), arb_mode::kHold));
  ASSERT_TRUE(fm_del(d.fd.arb));
  ASSERT_TRUE(fm_close(d.fd.arb, 0));
}

// A missing service process shows why through "ERROR MESSAGE" and stops
// only the service: the screen comes back and takes the next key.
TEST_F(ServiceKeys, AMissingServiceShowsItsMessageAndTheScreenComesBack) {
  delete_process(kProcInput, "HELP OPTION");
  play({kHelpOnOpt, kSetAttribs, kEnd});
  uint32_t code = 0;
  visit("SV PATHS", [](ProcessControl& p) { set_modes(p, input_mode::kAdd, input_mode::kAdd); }, &code);
  EXPECT_EQ(started, (std::vector<std::string>{"ERROR MESSAGE", "SET ENTRY ATTRIBUTES"}));
  EXPECT_EQ(code, 2u) << "the process went on to END";
}

// The KEATERM processes (a session with VORN_KEATERM runs them at the
// start of an input image and after a child) run under SYSPARM's
// database; SYSPARM's blank process names keep the standard ones.
// The session's KEATERM switch on while it lives.
class KeatermOn {
 public:
  KeatermOn() : saved_(ctl.keaterm) { ctl.keaterm = 1; }
  ~KeatermOn() { ctl.keaterm = saved_; }
  KeatermOn(const KeatermOn&) = delete;
  KeatermOn& operator=(const KeatermOn&) = delete;

 private:
  uint8_t saved_;
};

TEST_F(ServiceKeys, KeatermProcessesRunUnderTheSysparmDatabase) {
  const KeatermOn keaterm;
  std::vector<std::string> databases;
  const ServiceRun note_database = [&](ProcessControl& k) {
    const uint8_t* area = k.parent ? system_area(*k.parent, sysarea::kRequest, sysarea::kRequestedDb + 3) : nullptr;
    databases.push_back(area ? std::string(reinterpret_cast<const char*>(area) + sysarea::kRequestedDb, 3) : "?");
  };
  services["KEATERM (START OF IMAGE)"] = note_database;
  services["KEATERM (AFTER CHILD)"] = note_database;
  std::string own_database;
  run_host("SV PATHS", [&](ProcessControl& p) {
    uint8_t* area = system_area(p, sysarea::kRequest, sysarea::kRequestedDb + 3);
    std::memcpy(area + sysarea::kRequestedDb, "RTA", 3);
    run_service_process(p, ServiceProcess::keaterm_start);
    keaterm_after_child(p);
    own_database.assign(reinterpret_cast<const char*>(area) + sysarea::kRequestedDb, 3);
  });
  EXPECT_EQ(started, (std::vector<std::string>{"KEATERM (START OF IMAGE)", "KEATERM (AFTER CHILD)"}));
  EXPECT_EQ(databases, (std::vector<std::string>{"   ", "   "})) << "SYSPARM's database, blank here";
  EXPECT_EQ(own_database, "RTA") << "the process's own again after";
}

// DIRECT PROC2 starts the process's own direct process (SV ONE names SV
// MAKER) as DETACHED, under the process's version; a process that names
// none, of an application without a PARAM record, starts nothing.
TEST_F(ServiceKeys, DirectProc2StartsTheProcesssOwnDirectProcess) {
  std::string request;
  services["SV MAKER"] = [&](ProcessControl& d) {
    request = std::string(d.app()) + " " + std::string(d.ver()) + " " + std::to_string(d.proc_type()) + " " +
              std::to_string(d.invoc_type());
  };
  run_host("SV ONE", [](ProcessControl& p) { run_service_process(p, ServiceProcess::direct_second); });
  EXPECT_EQ(started, std::vector<std::string>{"SV MAKER"});
  EXPECT_EQ(request, "RTA 01 6 2");
  started.clear();
  run_host("SV PATHS", [](ProcessControl& p) { run_service_process(p, ServiceProcess::direct_second); });
  EXPECT_TRUE(started.empty()) << testing::PrintToString(started);
}

}  // namespace
}  // namespace vorn::test
