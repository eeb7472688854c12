// The opening of a process's files before its Start of Process event point:
// required and optional files, creates, files shared from the parent,
// memory files, the primary file's access block and key, the debugging
// switch VORN_ACCESS_ALL_FILES, and the level-break table of a saved sort.
// The processes and files are those of tests/fixtures/file-opening.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/design_records.h"
#include "core/recovery_levels.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/front_blocks.h"
#include "files/front/record_access.h"
#include "files/status/file_status.h"
#include "interpreter/file_control_area.h"
#include "runtime/debugger/debugger_control.h"
#include "runtime/files/file_processes.h"
#include "runtime/process/level_breaks.h"
#include "runtime/process/process_data.h"
#include "runtime/process/request_resolution.h"
#include "runtime/process/runtime_start.h"
#include "runtime/runtime_fixture.h"
#include "runtime/runtime_services_guard.h"
#include "support/env_settings.h"

namespace vorn::test {
namespace {

using CfiRec = std::array<uint8_t, kCfi.size>;
using Entry = std::array<uint8_t, kLevelBreakSize>;

// A file of the running process: its compiled record and its slot.
struct ProcessFile {
  CfiRec cfi{};
  uint8_t* slot = nullptr;
  uint8_t* record = nullptr;
  FileControl control() const { return FileControl(slot); }
  uint8_t access() const { return cfi[cfi_fdb_field("access").offset]; }
  bool required() const { return get_u32(cfi.data(), kCfi.field("start_open_check").offset) != 0; }
};

ProcessFile file_of(const ProcessControl& p, const std::string& name) {
  std::string padded = name;
  padded.resize(8, ' ');
  ProcessFile f;
  arb* files = p.em->file_records;
  EXPECT_TRUE(start_at(files, 0, nullptr, 0));
  uint16_t length = 0;
  while (read_next_into(files, f.cfi.data(), kCfi.size, &length)) {
    if (std::memcmp(f.cfi.data() + cfi_fdb_field("name").offset, padded.data(), 8) != 0) continue;
    f.slot = p.area(get_u32(f.cfi.data(), kCfi.field("control_ref").offset));
    f.record = p.area(get_u32(f.cfi.data(), kCfi.field("record_ref").offset));
    return f;
  }
  ADD_FAILURE() << name << " is not a file of the process";
  return f;
}

// The routines the engine's wiring installs for file event processes.
class FileProcessGuard {
 public:
  explicit FileProcessGuard(void (*end_debugging)(pcb*) = dbg_cleanup_process) : saved_(file_process_seams) {
    file_process_seams = file_process_routines(end_debugging);
  }
  ~FileProcessGuard() { file_process_seams = saved_; }

 private:
  FileProcessSeams saved_;
};

class FileOpening : public RuntimeTest {
 protected:
  // NOTES, the memory file of RTA 01, made at the system level without a
  // database, as a process of RTA names it.
  arb* make_notes() {
    // Its key as the dictionary compiles it: NOTE NO, a number of 4 bytes.
    // The key lives as long as the test: the file may keep its description.
    kd_set_seg(notes_seg_, 1, 0, 4, 8, '+');
    kd_init(notes_key_, 0, ' ', 4, &notes_seg_, 1);
    fdb fd;
    fd_init(fd, kMemoryFile, 24, 0, &notes_key_, 1);
    fd_name_db(fd, "   ", "RTA", "01", "NOTES", kDirData);
    EXPECT_TRUE(fm_create(fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) << fd.status;
    return fd.arb;
  }
  // The text of note n, or "-" when there is none.
  static std::string note(arb* notes, uint32_t n) {
    uint8_t key[4];
    put_u32(key, 0, n);
    std::array<uint8_t, 24> r{};
    if (!read_by_key(notes, 0, key, 4, r.data(), r.size())) return "-";
    std::string text(reinterpret_cast<const char*>(r.data()) + 4, 20);
    return text.erase(text.find_last_not_of(' ') + 1);
  }
  // Runs a request of RTA; its result.
  uint32_t run_request(std::array<uint8_t, kInvocReqSize>& r) {
    run_at_session_level(r.data());
    return result_of(r.data());
  }

  // The process ends with 4 before any of its event points, and the user
  // is told that it cannot use ABSENT.
  void expect_ended_for_absent(const std::string& process) {
    EventPointScript script;
    EXPECT_EQ(run(process), 4u);
    EXPECT_TRUE(script.runs().empty()) << "no event point of " << process << " ran";
    ASSERT_EQ(reports.texts().size(), 1u);
    const std::string told = "RTA " + process + ", file RTA ABSENT: ERROR - A file this process needs cannot be used.";
    EXPECT_EQ(reports.texts()[0].rfind(told, 0), 0u) << reports.texts()[0];
  }

  // Opens the files of the named process of RTA as the file manager does
  // for a file event process: its block loaded and its data set up, then
  // the test's change to what the set-up left (a slot to be created, one
  // shared from a parent), then the opening, at a level of its own that
  // starts the family and surface levels and takes the process's pools
  // with it. look sees the block after an opening that went through. The
  // code the level was left with (4: the process ends).
  uint32_t open_files_of(const std::string& name, const std::function<void(ProcessControl&)>& change,
                         const std::function<void(ProcessControl&)>& look = {}) {
    const FileProcessSeams routines = file_process_routines(nullptr);
    pcb* block = routines.new_block();
    ProcessControl* p = as_process(block);
    std::array<uint8_t, kInvocReqSize> r = request(name);
    uint8_t identity[req::kIdentitySize];
    std::memcpy(identity, r.data(), sizeof identity);
    EXPECT_TRUE(pi_resolve(identity, r.data(), nullptr)) << name;
    std::memcpy(r.data(), identity, sizeof identity);
    std::memcpy(p->request, r.data(), kInvocReqSize);
    const uint32_t code = protected_call(
        [&] {
          if (!routines.load(block)) {
            ADD_FAILURE() << name << " does not load";
            return;
          }
          routines.init_data(block, ctl.family_level, ctl.surface_level);
          change(*p);
          routines.open_files(block);
          if (look) look(*p);
          routines.free_data(block, 1);
        },
        [] { ctl.family_level = ctl.surface_level = ctl.cur_level; });
    // An opening that ended the process left the level, whose release took
    // the process's pools with it.
    routines.free_block(block);
    return code;
  }

  kdb notes_key_;
  key_seg notes_seg_;
};

// A file the process's code reads without opening it is required: when it
// cannot be opened the process ends with 4 before any of its event points,
// and the user is told which file.
TEST_F(FileOpening, ARequiredFileThatCannotBeOpenedEndsTheProcessBeforeItsCode) {
  expect_ended_for_absent("NEEDS ABSENT");
}

// A file the code opens itself is optional: the process runs, and its code
// finds the file not open.
TEST_F(FileOpening, AnOptionalFileThatCannotBeOpenedStaysClosed) {
  EventPointScript script;
  bool ran = false;
  script.on("MAYBE ABSENT", 1, [&](ep_ctx&, ProcessControl& p) {
    ran = true;
    const ProcessFile f = file_of(p, "ABSENT");
    EXPECT_FALSE(f.required());
    EXPECT_NE(f.access(), 0) << "the READ asks for access: an open was tried";
    EXPECT_EQ(f.control().main(), nullptr);
  });
  EXPECT_EQ(run("MAYBE ABSENT"), 2u);
  EXPECT_TRUE(ran);
  EXPECT_TRUE(reports.texts().empty());
}

// A slot the data set-up leaves to be created: the file is created at the
// slot's create level and opened at its open level, empty, before the code.
TEST_F(FileOpening, AFileToBeCreatedIsCreatedThenOpened) {
  const auto to_create = [](ProcessControl& p) {
    const ProcessFile f = file_of(p, "LEDGER");
    f.control().set_open_state(FileControl::kToCreate);
    p.create_levels.assign(p.data_area_count + 1, 0);
    p.create_levels[get_u32(f.cfi.data(), kCfi.field("control_ref").offset)] = ctl.family_level;
  };
  bool looked = false;
  const auto opened = [&](ProcessControl& p) {
    looked = true;
    const ProcessFile f = file_of(p, "LEDGER");
    EXPECT_EQ(f.control().open_state(), FileControl::kOpen);
    arb* ledger = f.control().main();
    ASSERT_NE(ledger, nullptr);
    EXPECT_EQ(ledger->record, f.record) << "the access block reads into the process's record area";
    std::array<uint8_t, 28> r{};
    uint16_t length = 0;
    EXPECT_TRUE(start_at(ledger, 0, nullptr, 0)) << ledger->status;
    EXPECT_FALSE(read_next_into(ledger, r.data(), r.size(), &length)) << "the file is there, without records";
  };
  EXPECT_EQ(open_files_of("LEDGER MAKER", to_create, opened), 1u);
  EXPECT_TRUE(looked);
  EXPECT_TRUE(reports.texts().empty());
}

// A file that cannot be created ends the process even when the code could
// run without it: ABSENT, optional for MAYBE ABSENT, has no place in the
// system directory.
TEST_F(FileOpening, AFileThatCannotBeCreatedEndsTheProcessEvenWhenOptional) {
  const auto to_create = [](ProcessControl& p) {
    file_of(p, "ABSENT").control().set_open_state(FileControl::kToCreate);
  };
  EXPECT_EQ(open_files_of("MAYBE ABSENT", to_create), 4u);
  ASSERT_EQ(reports.texts().size(), 1u);
  const std::string told = "RTA MAYBE ABSENT, file RTA ABSENT: ERROR - A file this process needs cannot be used.";
  EXPECT_EQ(reports.texts()[0].rfind(told, 0), 0u) << reports.texts()[0];
}

// A slot the data set-up marks open (shared from the parent) keeps its
// access block; only the record area becomes this process's.
TEST_F(FileOpening, ASharedFileIsNotOpenedAgainAndGetsTheRecordArea) {
  arb* notes = make_notes();
  const auto shared = [notes](ProcessControl& p) {
    FileControl slot = file_of(p, "NOTES").control();
    slot.set_open_state(FileControl::kOpen);
    slot.set_main(notes);
  };
  bool looked = false;
  const auto opened = [&](ProcessControl& p) {
    looked = true;
    const ProcessFile f = file_of(p, "NOTES");
    EXPECT_EQ(f.control().main(), notes) << "not opened again";
    EXPECT_EQ(notes->record, f.record);
    EXPECT_EQ(notes->buffer_size, 24);
  };
  EXPECT_EQ(open_files_of("NOTE TAKER", shared, opened), 1u);
  EXPECT_TRUE(looked);
}

// A memory work file is opened without the process's database: the file
// made without one is the one the process writes into (with a database the
// open would not find it, and the required file would end the process).
TEST_F(FileOpening, AMemoryFileIsOpenedWithoutADatabase) {
  ASSERT_EQ(std::string(ctl.cur_db, 3), "RTA");
  arb* notes = make_notes();
  EXPECT_EQ(run("NOTE TAKER"), 2u);
  EXPECT_TRUE(reports.texts().empty());
  EXPECT_EQ(note(notes, 1), "") << "note 1 written, its text blank";
}

// A file compiled without access (the code only opens it) stays closed;
// VORN_ACCESS_ALL_FILES, a debugging switch, opens it with access 15.
TEST_F(FileOpening, VornAccessAllFilesOpensAFileCompiledWithoutAccess) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  for (const bool all : {false, true}) {
    SCOPED_TRACE(all ? "VORN_ACCESS_ALL_FILES" : "");
    if (all) setenv("VORN_ACCESS_ALL_FILES", "1", 1);
    pi_init();
    unsetenv("VORN_ACCESS_ALL_FILES");
    EventPointScript script;
    script.on("LEDGER OPENER", 1, [&](ep_ctx&, ProcessControl& p) {
      const ProcessFile f = file_of(p, "LEDGER");
      EXPECT_EQ(f.access(), 0);
      arb* ledger = f.control().main();
      ASSERT_EQ(ledger != nullptr, all);
      if (all) {
        EXPECT_EQ(current_stream(ledger)->file->access, 15);
      }
    });
    EXPECT_EQ(run("LEDGER OPENER"), 2u);
  }
  pi_init();
}

// The primary file gets an access block of its own at its first record: by
// the key the request names, or with 0xFF by the key compiled into the
// process. LEDGER holds {5, code 9, FIRST} and {6, code 2, SECOND}.
TEST_F(FileOpening, ThePrimaryFileIsReadByTheRequestsKeyOrTheCompiledOne) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  TypeRoutinesGuard action(kProcAction, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
  struct Case {
    uint8_t asked;
    uint8_t key;
    const char* first;
  };
  for (const Case& c : {Case{0xFF, 0, "FIRST"}, Case{1, 1, "SECOND"}, Case{0, 0, "FIRST"}}) {
    SCOPED_TRACE(c.asked);
    EventPointScript script;
    std::string first;
    script.on("LEDGER READER", 1, [&](ep_ctx&, ProcessControl& p) {
      ASSERT_NE(p.pcf_access, nullptr);
      const ProcessFile f = file_of(p, "LEDGER");
      EXPECT_NE(p.pcf_access, f.control().main()) << "an access block of its own";
      EXPECT_EQ(p.pcf_access->key_number, c.key);
      EXPECT_EQ(p.pcf_access->record, f.record);
      std::array<uint8_t, 28> r{};
      uint16_t length = 0;
      ASSERT_TRUE(read_next_into(p.pcf_access, r.data(), r.size(), &length));
      first.assign(reinterpret_cast<const char*>(r.data()) + 8, 20);
      first.erase(first.find_last_not_of(' ') + 1);
    });
    auto r = request("LEDGER READER", kProcAction);
    r[kInvocReq.field("pcf_key").offset] = c.asked;
    EXPECT_EQ(run_request(r), 1u);
    EXPECT_EQ(first, c.first);
  }
}

// ---- level breaks

// The query areas (and so the QSORT file) of every process belong to the
// system level, as when the session's first process owns them.
class QueryLevelGuard : RuntimeServicesGuard {
 public:
  QueryLevelGuard()
      : RuntimeServicesGuard([](RuntimeServices& s) {
          s.query_level = [](const ProcessControl&) { return ctl.sys_level; };
        }) {}
};

// A QSORT record of the sort RTA "BY CODE" (or another name).
struct SortLine {
  uint32_t sequence;
  const char* field;
  int16_t occurrence;
  const char* options;  // bytes 70-74
  bool breaks;
  const char* sort = "BY CODE";
};

std::array<uint8_t, qsort_record::kSize> sort_record(const SortLine& s) {
  std::array<uint8_t, qsort_record::kSize> r;
  r.fill(' ');
  std::memcpy(r.data(), "RTA", 3);
  std::memcpy(r.data() + qsort_record::kSortName, s.sort, std::strlen(s.sort));
  put_u32(r.data(), qsort_record::kSequence, s.sequence);
  std::memcpy(r.data() + qsort_record::kFieldAppl, "RTA", 3);
  std::memcpy(r.data() + qsort_record::kFieldName, s.field, std::strlen(s.field));
  put_u16(r.data(), qsort_record::kOccurrence, static_cast<uint16_t>(s.occurrence));
  std::memcpy(r.data() + qsort_record::kOptions, s.options, 5);
  r[qsort_record::kBreakFlag] = s.breaks ? '1' : '0';
  return r;
}

// An entry as the table holds it: application, name, occurrence, title and
// the option bytes 58-62.
Entry entry(const char* field, uint16_t occurrence, const char* title, std::array<uint8_t, 5> options) {
  Entry e{};
  std::memset(e.data(), ' ', 25);
  std::memset(e.data() + 28, ' ', 30);
  if (*field) std::memcpy(e.data(), "RTA", 3);
  std::memcpy(e.data() + 3, field, std::strlen(field));
  put_u16(e.data(), 26, occurrence);
  std::memcpy(e.data() + 28, title, std::strlen(title));
  std::memcpy(e.data() + 58, options.data(), 5);
  return e;
}

// The break table of an Update process invoked with the sort RTA "BY CODE":
// from the sort's records whose break flag is set, in key order; a blank
// whole-report entry first when the sort begins with a sort field; the
// first entry's title blank, the others' from ELEMENT; records of another
// sort left out. Without a QSORT file: no breaks and no error.
TEST_F(FileOpening, TheLevelBreakTableOfASavedSort) {
  ASSERT_EQ(run("LEDGER MAKER"), 2u);
  TypeRoutinesGuard update(kProcUpdate, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
  QueryLevelGuard query_areas_at_system_level;
  struct Case {
    const char* name;
    std::vector<SortLine> lines;  // empty: no QSORT file
    std::vector<Entry> expected;
  };
  const std::vector<Case> cases = {
      {"no QSORT file", {}, {}},
      {"a sort field first: the whole-report entry",
       {{1, "LEDGER CODE", 0, "10100", true},
        {2, "LEDGER TEXT", 3, "01011", true},
        {1, "LEDGER NO", 0, "11111", true, "OTHER SORT"}},
       {entry("", 0, "", {0, 0, 0, 0, 0}), entry("LEDGER CODE", 1, "LEDGER CODE TITLE", {1, 0, 0, 1, 0}),
        entry("LEDGER TEXT", 3, "LEDGER TEXT TITLE", {0, 1, 1, 0, 1})}},
      {"no break flag",
       {{0, "", 0, "00000", false}, {1, "LEDGER CODE", 0, "11111", false}},
       {}},
      {"the same after a sort without breaks: the table is built afresh",
       {{1, "LEDGER CODE", 0, "10100", true},
        {2, "LEDGER TEXT", 3, "01011", true},
        {1, "LEDGER NO", 0, "11111", true, "OTHER SORT"}},
       {entry("", 0, "", {0, 0, 0, 0, 0}), entry("LEDGER CODE", 1, "LEDGER CODE TITLE", {1, 0, 0, 1, 0}),
        entry("LEDGER TEXT", 3, "LEDGER TEXT TITLE", {0, 1, 1, 0, 1})}},
      {"a leading record",
       {{0, "", 0, "00000", false}, {1, "LEDGER CODE", 2, "00100", true}, {2, "LEDGER NO", 0, "00010", false},
        {3, "LEDGER TEXT", 0, "10000", true}},
       {entry("LEDGER CODE", 2, "", {0, 0, 0, 1, 0}), entry("LEDGER TEXT", 1, "LEDGER TEXT TITLE", {1, 0, 0, 0, 0})}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SysFileDesc qsort;
    arb* sorts = nullptr;
    if (!c.lines.empty()) {
      ASSERT_TRUE(fd_qsort(qsort.fd, KeyArray(qsort.keys), SegArray(qsort.segs), ctl.sys_level));
      ASSERT_TRUE(fm_create(qsort.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
      sorts = qsort.fd.arb;
      for (const SortLine& l : c.lines) ASSERT_TRUE(write_from(sorts, sort_record(l).data(), qsort_record::kSize));
    }
    EventPointScript script;
    std::vector<Entry> table{Entry{}};
    script.on("LEDGER UPDATE", 1, [&](ep_ctx&, ProcessControl& p) { table = p.breaks; });
    auto r = request("LEDGER UPDATE", kProcUpdate);
    std::memcpy(r.data() + kInvocReq.field("sort_appl").offset, "RTA", 3);
    std::memcpy(r.data() + kInvocReq.field("sort_name").offset, "BY CODE", 7);
    r[kInvocReq.field("query_option").offset] = 1;  // group levels wanted
    EXPECT_EQ(run_request(r), 1u);
    ASSERT_EQ(table.size(), c.expected.size());
    for (size_t i = 0; i < table.size(); ++i)
      EXPECT_EQ(std::string(table[i].begin(), table[i].end()),
                std::string(c.expected[i].begin(), c.expected[i].end()))
          << "entry " << i;
    EXPECT_TRUE(reports.texts().empty());
    if (sorts) {
      qsort.fd.arb = nullptr;
      EXPECT_TRUE(fm_close(sorts, arb_mode::kRemoveFile));
    }
  }
}

// ---- file event processes

// JOURNAL's event process runs its compiled code through the runtime when
// JOURNAL is first opened (by JOURNAL HOLDER's read) and when it is last
// closed (at HOLDER's end, after JOURNAL READER, a second stream, closed
// its own): each once, writing visits 1 and 2 into VISITS, which the event
// process's own file opening opened.
TEST_F(FileOpening, AFileEventProcessRunsWhenItsFileIsFirstOpenedAndLastClosed) {
  FileProcessGuard wiring;
  ASSERT_EQ(run("VISITS MAKER"), 2u);
  ASSERT_EQ(run("JOURNAL MAKER"), 2u);
  EventPointScript script;
  EXPECT_EQ(run("JOURNAL HOLDER"), 2u);
  EXPECT_EQ(script.runs(),
            (std::vector<std::string>{"JOURNAL HOLDER 1", "JOURNAL 1", "JOURNAL READER 1", "JOURNAL 6"}));
  std::vector<std::string> visits;
  script.on("VISIT READER", 1, [&](ep_ctx&, ProcessControl& p) {
    arb* file = file_of(p, "VISITS").control().main();
    ASSERT_NE(file, nullptr);
    std::array<uint8_t, 24> r{};
    uint16_t length = 0;
    ASSERT_TRUE(start_at(file, 0, nullptr, 0));
    while (read_next_into(file, r.data(), r.size(), &length))
      visits.push_back(std::to_string(get_u32(r.data(), 0)) + " " + std::string(reinterpret_cast<char*>(r.data()) + 4, 14));
  });
  EXPECT_EQ(run("VISIT READER"), 2u);
  EXPECT_EQ(visits, (std::vector<std::string>{"1 JOURNAL OPENED", "2 JOURNAL CLOSED"}));
  EXPECT_TRUE(reports.texts().empty());
}

// The debugger's hold on a file event process ends with the process: when
// its file is last closed, the debugger's clean-up gets the process before
// its block is freed.
TEST_F(FileOpening, AFileEventProcessEndsItsDebuggingWhenItsFileIsLastClosed) {
  static std::vector<const pcb*> cleaned;
  cleaned.clear();
  // The engine's clean-up, noting the process it gets.
  const auto cleanup = [](pcb* process) {
    cleaned.push_back(process);
    dbg_cleanup_process(process);
  };
  FileProcessGuard wiring(cleanup);
  ASSERT_EQ(run("VISITS MAKER"), 2u);
  ASSERT_EQ(run("JOURNAL MAKER"), 2u);
  const pcb* journal = nullptr;
  EventPointScript script;
  script.on("JOURNAL", 6, [&](ep_ctx&, ProcessControl& p) {
    journal = &p;
    cleaned.clear();
  });
  const uint32_t result = run("JOURNAL HOLDER");
  EXPECT_EQ(result, 2u);
  ASSERT_NE(journal, nullptr);
  ASSERT_FALSE(cleaned.empty());
  EXPECT_EQ(cleaned.front(), journal);
}

}  // namespace
}  // namespace vorn::test
