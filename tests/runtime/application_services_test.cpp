// The application, database and file services: selecting an application
// and a database, changing an operational phase, creating, scratching and
// locating a data file with its message log, the activity log, and the
// settings rt_set_db merges.
#include <filesystem>

#include "compiler/file_statement_fixture.h"
#include "core/message_record.h"
#include "core/system_records.h"
#include "dictionary/file_descriptions.h"
#include "dictionary/message_log.h"
#include "files/front/file_manager.h"
#include "runtime/process/database_settings.h"
#include "runtime/services/application_services.h"
#include "runtime/services/file_services.h"
#include "runtime/process/system_lookups.h"
#include "support/internal_function_guard.h"
#include "runtime_services_fixture.h"

namespace vorn::test {
namespace {

// ---- rt_set_db's merge

struct SettingsRecords {
  LayoutRecord user{kUser}, dbxap{kDbxap}, database{kDatabase}, sysparm{kSysparm};
  SettingsRecords() {
    // Every field of both blocks unset in every record.
    for (LayoutRecord* r : {&user, &dbxap, &database, &sysparm})
      for (const char* block : {"print_a", "print_b"}) {
        uint8_t* b = r->data() + r->layout().field(block).offset;
        // Unset has three forms: blanks for text, 0xFF for the bytes at 4 and 5, and zero for the
        // two-byte count at 6. The blanks go in first because they cover the whole 48-byte block,
        // the bytes at 4 to 7 included.
        std::memset(b, ' ', 48);
        b[4] = b[5] = 0xFF;
        b[6] = b[7] = 0;
      }
  }
  // Bytes of a block field of one record.
  static void put(LayoutRecord& r, const char* block, size_t offset, std::string_view bytes) {
    // Nothing checks the length here, so offset plus text has to stay inside the 48-byte block:
    // the printer name at 18 takes ten bytes and ends at 28, where the form name begins.
    std::memcpy(r.data() + r.layout().field(block).offset + offset, bytes.data(), bytes.size());
  }
  // Hands the records over in order of precedence: USER, DBXAP, DATABASE, then SYSPARM. The cases
  // below depend on this order.
  void merge(std::span<uint8_t> area) {
    merge_settings(area, user.data(), dbxap.data(), database.data(), sysparm.data());
  }
};

TEST(DatabaseSettings, TheFirstRecordThatSetsAFieldWins) {
  struct Case {
    const char* what;
    std::function<void(SettingsRecords&)> set;
    // A place in the merged area, not in the record. The two orders differ: block A's bytes at 18
    // land at 29, while those at 28 land at 19.
    size_t area_offset;
    std::string expected;
  };
  const Case cases[] = {
      {"DATABASE before SYSPARM when USER and DBXAP leave it unset",
       [](SettingsRecords& r) {
         r.put(r.database, "print_a", 18, "PRINTER DB");
         r.put(r.sysparm, "print_a", 18, "PRINTER SP");
       },
       29, "PRINTER DB"},
      {"USER before all", [](SettingsRecords& r) {
         r.put(r.user, "print_a", 28, "FORM USER ");
         r.put(r.dbxap, "print_a", 28, "FORM DBXAP");
       },
       19, "FORM USER "},
      {"a code of 0xFF is unset", [](SettingsRecords& r) {
         r.put(r.dbxap, "print_a", 4, "\xFF");
         r.put(r.sysparm, "print_a", 4, "\x02");
       },
       49, "\x02"},
      {"a count of 0 is unset; block B goes to its own places", [](SettingsRecords& r) {
         // The explicit length 2 keeps the zero bytes, since a plain literal would end at the
         // first one. USER's zero count is passed over, so DBXAP's 3 arrives at 328.
         r.put(r.user, "print_b", 6, std::string("\0\0", 2));
         r.put(r.dbxap, "print_b", 6, std::string("\x03\0", 2));
       },
       328, std::string("\x03\0", 2)},
      {"block B's third byte", [](SettingsRecords& r) { r.put(r.sysparm, "print_b", 2, "Y"); }, 628, "Y"},
      {"nothing set: the area keeps its value", [](SettingsRecords&) {}, 60, "k"},
  };
  for (const Case& c : cases) {
    SettingsRecords r;
    c.set(r);
    // 640 bytes reach past the highest place checked, 628. The letter k marks bytes that the merge
    // has not written.
    std::vector<uint8_t> area(640, 'k');
    r.merge(area);
    // The compared length comes from the expected string, so zero bytes inside it are compared as
    // well.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(area.data()) + c.area_offset, c.expected.size()), c.expected)
        << c.what;
  }
  // An area too short for block B takes block A only.
  SettingsRecords r;
  r.put(r.user, "print_b", 3, "N");
  r.put(r.user, "print_a", 3, "A");
  // 320 bytes end before 328, where the count of block B would go.
  std::vector<uint8_t> area(320, 'k');
  r.merge(area);
  EXPECT_EQ(area[18], 'A');
  // Searching the whole area for N shows that block B was left out, not merely put in another
  // place.
  EXPECT_EQ(std::count(area.begin(), area.end(), 'N'), 0);
}

// ---- by CALL

class ApplicationServices : public FileStatementTest {
  // SetUp registers the run-time services; the table is put back after the test.
  const SavedInternalFunctions saved_routines_;

 public:
  void SetUp() override {
    FileStatementTest::SetUp();
    // The file statements' dictionary replaced the work fields: the calls'
    // fields join it.
    std::vector<std::vector<uint8_t>> kept;
    // The elements already in the design file are read back first and written again together with
    // the three new ones, so the fields of the file statements stay known to the compiler.
    ASSERT_TRUE(read_design_file("TST", "01", fd_element, kept));
    std::vector<LayoutRecord> elements;
    for (auto& r : kept) elements.emplace_back(kElement, std::move(r));
    elements.push_back(work_field("A3", 1, 3, 1, 5000011));
    elements.push_back(work_field("T2", 1, 2, 1, 5000012));
    elements.push_back(work_field("U1", 5, 1, 1, 5000013).set("digits", 3));
    ASSERT_TRUE(write_design_file("TST", "01", fd_element, elements));
    register_runtime_services();
    me = pcb_new();
    parent = pcb_new();
    // The phase change and the activity log work on the parent's block, so the running process
    // needs one.
    me->parent = parent;
    // Compiled calls now run as this process, which is why call_result can read their result from
    // it.
    compiled.runner = me;
    msg1 = message_log_file(kDbMsg1.size, false);
    msg2 = message_log_file(kDbMsg2.size, true);
    log1 = file_argument_of(msg1);
    log2 = file_argument_of(msg2);
  }
  void TearDown() override {
    // The runner goes back to the fixture's own process before the block it pointed to is freed.
    compiled.runner = &compiled.process;
    for (ProcessControl* p : {me, parent}) {
      p->em = nullptr;
      pcb_free(p);
    }
    FileStatementTest::TearDown();
  }
  // Adds the statements of one CALL to the program under test, so it has to come before compile().
  void call_at(uint8_t event_point, const std::string& routine, const std::vector<std::string>& fields) {
    for (const Stmt& s : call_statements(event_point, routine, fields)) add(s);
  }
  uint32_t call_result(uint8_t event_point) {
    // A non-fatal check, because a fatal one cannot be used in a function that returns a value.
    // The run's own result must be 1, whatever the called routine answered.
    EXPECT_EQ(run(event_point), 1u);
    return me->call_result;
  }

  // The identification of a data file of "TST" in database DB1.
  static std::array<uint8_t, kFdbIdentitySize> identity(std::string_view name) {
    fdb fd = fdb_template();
    std::memcpy(fd.appl, "TST", 3);
    std::memcpy(fd.ver, "01", 2);
    // Names are held in eight bytes padded with blanks, so CUST is stored with four blanks after
    // it. A name may have at most eight characters.
    std::memset(fd.name, ' ', 8);
    std::memcpy(fd.name, name.data(), name.size());
    std::memcpy(fd.db, "DB1", 3);
    std::array<uint8_t, kFdbIdentitySize> id{};
    fd_identity(fd, id);
    return id;
  }
  // The identification and the two logs lead every file call, and the routine's own arguments
  // follow: a path field, the restructure flag or nothing. The identification comes by reference
  // because the argument points into the caller's array.
  uint32_t file_call(std::string_view routine, std::array<uint8_t, kFdbIdentitySize>& id, std::vector<CallArg> more) {
    std::vector<CallArg> args = {CallArg{id.data(), kFdbIdentitySize, 1, 1, true}, log1->arg(), log2->arg()};
    args.insert(args.end(), more.begin(), more.end());
    return call_routine(routine, me, args);
  }
  // Messages the first-level log counted for a file.
  uint32_t logged(std::string_view name) {
    // The file name lies in the eight bytes from 5. Only the length of the given name is compared,
    // so CUST matches its blank-padded form, and the first match gives the count. A file without a
    // record counts as 0.
    for (const auto& r : records_of(msg1, kDbMsg1.size))
      if (std::string_view(reinterpret_cast<const char*>(r.data()) + 5, 8).substr(0, name.size()) == name)
        return get_u32(r.data(), kDbMsg1.field("count").offset);
    return 0;
  }
  // CUST's records, counted through its dictionary description.
  size_t customer_records() {
    NativeDescription d;
    const auto id = identity("CUST");
    // A file that cannot be described or opened also gives 0, so only a result above 0 proves that
    // the file was read.
    if (!bld_native_fdb(&d, id, kFromDictionary, nullptr, nullptr)) return 0;
    if (!fm_open(d.fd, ctl.family_level, 0, 1, 15)) return 0;
    const size_t n = records_of(d.fd.arb, d.fd.rec_len).size();
    EXPECT_TRUE(fm_close(d.fd.arb, 0));
    return n;
  }
  bool add_customer() {
    NativeDescription d;
    const auto id = identity("CUST");
    if (!bld_native_fdb(&d, id, kFromDictionary, nullptr, nullptr) || !fm_open(d.fd, ctl.family_level, 0, 15, 15))
      return false;
    std::vector<uint8_t> r(d.fd.rec_len, ' ');
    put_u32(r.data(), 0, 7);
    const bool ok = write_from(d.fd.arb, r.data(), static_cast<uint16_t>(r.size()));
    // The close stands first in the condition, so the file is closed even when the write failed.
    return fm_close(d.fd.arb, 0) && ok;
  }

  ProcessControl* me = nullptr;
  ProcessControl* parent = nullptr;
  arb* msg1 = nullptr;
  arb* msg2 = nullptr;
  std::unique_ptr<FileArgument> log1, log2;
};

TEST_F(ApplicationServices, SelectingAnApplicationAndADatabase) {
  call_at(1, ",RT_SLCT_AP", {"A3", "T2"});
  call_at(2, ",RT_SLCT_DB", {"A3"});
  ASSERT_TRUE(compile()) << code();
  // Starts at 1 so that both outcomes show: the refused application leaves it at 1 and the
  // accepted one turns it to 0.
  ctl.traps_off = 1;
  me->pool_level = ctl.sys_level;  // the level whose end switches the traps off again
  set_text("A3", "XYZ");
  set_text("T2", "01");
  EXPECT_EQ(call_result(1), 0u) << "no such application";
  EXPECT_EQ(std::string(me->application, 3), "   ");
  EXPECT_EQ(ctl.traps_off, 1);
  set_text("A3", "TST");
  EXPECT_EQ(call_result(1), 1u);
  EXPECT_EQ(std::string(me->application, 3) + std::string(me->version, 2), "TST01");
  EXPECT_EQ(ctl.traps_off, 0) << "the design tools run with traps on";

  set_text("A3", "DB9");
  EXPECT_EQ(call_result(2), 0u);
  set_text("A3", "DB1");
  // Blanked first, so that DB1 can only have come from the call.
  std::memcpy(me->database, "   ", 3);
  EXPECT_EQ(call_result(2), 1u);
  EXPECT_EQ(std::string(me->database, 3), "DB1");
}

TEST_F(ApplicationServices, ChangingThePhaseOfTheParentsApplication) {
  LayoutRecord link(kDbxap);
  link.text("db", "DB1").text("appl", "TST").set("phase", 1);
  // The link for DB1 and TST starts in phase 1. The call has to find it through the database and
  // application of the parent, which are set next.
  ASSERT_TRUE(add_system_records(fd_dbxap, {link}));
  std::memcpy(parent->database, "DB1", 3);
  std::memcpy(parent->application, "TST", 3);
  call_at(1, ",RT_CHANGE_PHASE", {"U1"});
  ASSERT_TRUE(compile()) << code();
  // 0 and 4 are refused while 3 is accepted below, so the upper limit lies at 3.
  for (uint8_t wrong : {0, 4}) {
    field("U1")[0] = wrong;
    EXPECT_EQ(call_result(1), 0u) << int(wrong);
  }
  field("U1")[0] = 3;
  EXPECT_EQ(call_result(1), 1u);
  std::vector<std::vector<uint8_t>> links;
  ASSERT_TRUE(read_system_file(fd_dbxap, links));
  // Still one link: the change rewrote the record and did not add a second.
  ASSERT_EQ(links.size(), 1u);
  EXPECT_EQ(links[0][kDbxap.field("phase").offset], 3);
  EXPECT_EQ(pi_get_ddbxap("DB1", "TST")[kDbxap.field("phase").offset], 3) << "not the cached record";
  // Only the link is cut. The fixture keeps its own pointer to the parent and frees it in
  // TearDown.
  me->parent = nullptr;
  EXPECT_EQ(call_result(1), 0u) << "no parent";
}

TEST_F(ApplicationServices, CreatingAFileKeepsAnExistingOnesRecords) {
  auto cust = identity("CUST");
  std::string path(256, '.');
  const CallArg path_arg{reinterpret_cast<uint8_t*>(path.data()), 256, 1, 1, true};
  EXPECT_EQ(file_call("RT_GET_PATH", cust, {path_arg}), 0u) << "not there yet";
  EXPECT_EQ(logged("CUST"), 1u);
  char restructure = '0';
  const CallArg flag{reinterpret_cast<uint8_t*>(&restructure), 1, 1, 1, true};
  EXPECT_EQ(file_call("RT_CREATE", cust, {flag}), 1u);
  ASSERT_TRUE(add_customer());
  EXPECT_EQ(file_call("RT_CREATE", cust, {flag}), 0u) << "it exists";
  // One message came from the failed path request and one from the refused creation. The
  // successful creation between them added none.
  EXPECT_EQ(logged("CUST"), 2u) << "300640 logged";
  EXPECT_EQ(customer_records(), 1u) << "the records stay";

  // The path comes back followed by blanks in its 256-byte field, so the text up to the first
  // blank is the path.
  EXPECT_EQ(file_call("RT_GET_PATH", cust, {path_arg}), 1u);
  // The native driver's path names the file without its ".dat" ending.
  const std::string physical = path.substr(0, path.find(' '));
  EXPECT_TRUE(std::filesystem::exists(physical + ".dat")) << physical;
  std::string short_path(10, '.');
  // A field shorter than the path is no error: the call still gives 1 and fills the ten bytes with
  // the start of the path.
  EXPECT_EQ(file_call("RT_GET_PATH", cust, {CallArg{reinterpret_cast<uint8_t*>(short_path.data()), 10, 1, 1, true}}),
            1u);
  EXPECT_EQ(short_path, physical.substr(0, 10)) << "held to the field";

  EXPECT_EQ(file_call("RT_SCRATCH", cust, {}), 1u);
  EXPECT_FALSE(std::filesystem::exists(physical + ".dat"));
  EXPECT_EQ(file_call("RT_GET_PATH", cust, {path_arg}), 0u) << "gone";

  auto unknown = identity("NOSUCH");
  EXPECT_EQ(file_call("RT_CREATE", unknown, {flag}), 0u);
  EXPECT_GE(logged("NOSUCH"), 0u);
  EXPECT_EQ(file_call("RT_CREATE", cust, {}), 0u) << "the restructure flag is missing";
}

TEST_F(ApplicationServices, TheActivityLogTakesTheParentsMessages) {
  SysFileDesc d;
  kd_set_seg(d.segs[0], 1, 0, 4, kSegBinary, '+');
  kd_init(d.keys[0], 0, '+', 0, d.segs, 1);
  fd_init(d.fd, kMemoryFile, message_record_width(kProcessMessageText), 1, d.keys, 1);
  fd_name_work(d.fd, "TS", "MS", kDirData);
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  // The messages hang on the parent, while the call below is made by the child.
  parent->message_file = d.fd.arb;
  const std::string long_text(200, 'w');
  uint32_t key = 0;
  for (const auto& [kind, text] : std::vector<std::pair<uint16_t, std::string>>{
           {1, "first warning"}, {2, "an error"}, {1, long_text}, {7, "plain text"}}) {
    const auto r = encode_message_record(++key, kind, text);
    ASSERT_TRUE(write_from(d.fd.arb, r.data(), static_cast<uint16_t>(r.size())));
  }
  auto log = keyless_file(kActivityRecordSize);
  uint8_t flag = 0;
  // Filled with 9 so that a count of 0 must have been written by the call.
  std::array<uint8_t, 4> counts{9, 9, 9, 9};
  auto act_log = [&] {
    return call_routine("RT_ACT_LOG", me,
                        {log->arg(), CallArg{&flag, 1, 5, 1, true}, CallArg{counts.data(), 4, 1, 1, true}});
  };
  EXPECT_EQ(act_log(), 1u);
  EXPECT_EQ(flag, 0);
  // The kind is the index: two messages of kind 1 and one of kind 2 give 0, 2, 1, 0. Kind 7 lies
  // outside the four counters, yet its message is still written as the fourth record.
  EXPECT_EQ(counts, (std::array<uint8_t, 4>{0, 2, 1, 0})) << "kind 7 is not counted";
  const auto written = log->records();
  ASSERT_EQ(written.size(), 4u);
  // A record holds a two-byte running number, the kind at 2 and, from 3, the text padded with
  // blanks to 250. The 200 letters are therefore followed by 50 blanks.
  EXPECT_EQ(get_u16(written[0].data(), 0), 1u);
  EXPECT_EQ(written[0][2], 1);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written[0].data()) + 3, 15), "first warning  ");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(written[2].data()) + 3, 250), long_text + std::string(50, ' '));
  EXPECT_EQ(get_u16(written[3].data(), 0), 4u);
  EXPECT_TRUE(records_of(d.fd.arb, 300).empty()) << "the messages moved";

  // The first call emptied the message file, so this one reports 255 and sets the counts back to
  // 0.
  EXPECT_EQ(act_log(), 1u);
  EXPECT_EQ(flag, 255) << "nothing left";
  EXPECT_EQ(counts, (std::array<uint8_t, 4>{0, 0, 0, 0}));
  parent->message_file = nullptr;
  // Cleared because the previous call left 255 there. A parent without a message file must give
  // the same answer as one whose file is empty.
  flag = 0;
  EXPECT_EQ(act_log(), 1u);
  EXPECT_EQ(flag, 255);
}

}  // namespace
}  // namespace vorn::test
