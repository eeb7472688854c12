// The modification log of an Input process: the STDMLOG lines of an add,
// a delete and a change of a record of MLORDER (key: region and order
// number; a quantity of three occurrences; a note), the key of MLLONG cut
// at 40 characters, the log's files, its print, and the line's reader.
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "core/bytes.h"
#include "core/recovery_levels.h"
#include "core/text_utils.h"
#include "files/front/record_access.h"
#include "runtime/files/primary_records.h"
#include "runtime/frames/image_execution.h"
#include "runtime/process/system_areas.h"
#include "runtime/types/input/input_process.h"
#include "runtime/types/input/modification_log.h"
#include "runtime/types/input/modification_log_record.h"
#include "runtime/runtime_fixture.h"
#include "support/seam_guard.h"

namespace vorn::test {
namespace {

const std::string kFixture = std::string(VORN_SOURCE_DIR) + "/tests/fixtures/modlog";

// An MLORDER record.
struct Order {
  std::string region;
  uint32_t number = 0;
  std::array<uint32_t, 3> quantity{};
  std::string note;
  void put(uint8_t* rec) const {
    std::memset(rec, ' ', 40);
    std::memcpy(rec, region.data(), std::min<size_t>(region.size(), 4));
    put_u32(rec, 4, number);
    for (size_t i = 0; i < quantity.size(); ++i) put_u32(rec, 8 + 4 * i, quantity[i]);
    std::memcpy(rec + 20, note.data(), std::min<size_t>(note.size(), 20));
  }
};
const Order kOrder{"EAST", 17, {5, 6, 7}, "FIRST ORDER"};

std::string trimmed(std::string s) { return s.erase(s.find_last_not_of(' ') + 1); }

// A line field by field, texts without their trailing blanks.
std::string dump(const MlogLine& l) {
  std::ostringstream out;
  out << int(l.operation) << "|" << trimmed(l.application) << "|" << trimmed(l.description) << "|"
      << int(l.occurrence) << "|" << trimmed(l.before) << "|" << trimmed(l.after);
  return out.str();
}

// The lines of a STDMLOG, from its first.
std::vector<MlogImage> lines_of(arb* log) {
  std::vector<MlogImage> out;
  MlogImage line{};
  uint16_t length = 0;
  EXPECT_TRUE(start_at(log, 0, nullptr, 0)) << log->status;
  while (read_next_into(log, line.data(), line.size(), &length)) {
    EXPECT_EQ(length, kMlogRec.size);
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> dumps(const std::vector<MlogImage>& lines) {
  std::vector<std::string> out;
  for (const MlogImage& l : lines) {
    const MlogDecoded d = decode_mlog_line(l);
    out.push_back(d.line ? dump(*d.line) : "refused: " + d.why);
  }
  return out;
}

std::string hex_of(const std::vector<MlogImage>& lines) {
  std::string out;
  static const char* digits = "0123456789abcdef";
  for (const MlogImage& l : lines) {
    for (uint8_t b : l) (out += digits[b >> 4]) += digits[b & 15];
    out += '\n';
  }
  return out;
}

class ModificationLog : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "modlog"}; }
  void SetUp() override {
    RuntimeTest::SetUp();
    ASSERT_EQ(run("ML MAKER"), 2u);
  }

  // Runs the Input process with work in its event point 1, the process
  // owning its log (its STDMLOG and element file open); the process's
  // result.
  uint32_t in_input(const std::string& name, const std::function<void(ProcessControl&)>& work) {
    TypeRoutinesGuard input(kProcInput, {nullptr, [](ProcessControl&) {}, nullptr, nullptr});
    EventPointScript script;
    bool ran = false;
    script.on(name, 1, [&](ep_ctx&, ProcessControl& p) {
      ran = true;
      ASSERT_NE(p.pcf_access, nullptr);
      ASSERT_NE(p.before_image(), nullptr);
      p.log_owner = &p;
      ASSERT_TRUE(ip_open_stdmlog(p));
      ASSERT_TRUE(ip_open_delem(p));
      work(p);
    });
    auto r = request(name, kProcInput);
    run_at_session_level(r.data());
    EXPECT_TRUE(ran);
    return result_of(r.data());
  }

  // The lines one call of the log writes for a record (and a before
  // image, for a change).
  std::vector<MlogImage> logged(const std::string& process, void (*log)(ProcessControl&), const uint8_t* record,
                                size_t length, const uint8_t* before = nullptr) {
    std::vector<MlogImage> out;
    in_input(process, [&](ProcessControl& p) {
      std::memcpy(p.pcf_access->record, record, length);
      std::memcpy(p.before_image(), before ? before : record, length);
      log(p);
      out = lines_of(p.mod_log);
    });
    return out;
  }
  std::vector<MlogImage> logged(void (*log)(ProcessControl&), const Order& now, const Order* before = nullptr) {
    uint8_t rec[40], old[40];
    now.put(rec);
    (before ? *before : now).put(old);
    return logged("ML ORDERS", log, rec, sizeof rec, old);
  }
};

// An add logs a header with the key shown (the region, then the order
// number in its display) and a line per occurrence of every field, values
// after; a delete the same lines under its own operation. The add's lines
// are held to the committed bytes (tests/fixtures/modlog/add.hex).
TEST_F(ModificationLog, AnAddOrADeleteLogsTheKeyAndEveryFieldOccurrence) {
  const std::vector<std::string> fields = {
      "255||REGION|0||EAST",       "255||ORDER NUMBER|0||17", "255||QUANTITY|1||5",
      "255||QUANTITY|2||6", "255||QUANTITY|3||7",      "255||NOTE|0||FIRST ORDER",
  };
  const std::pair<void (*)(ProcessControl&), int> cases[] = {{ml_log_add, 1}, {ml_log_delete, 2}};
  for (const auto& [log, operation] : cases) {
    SCOPED_TRACE(operation);
    const std::vector<MlogImage> lines = logged(log, kOrder);
    std::vector<std::string> want = {std::to_string(operation) + "|RTA|ORDERS OF THE LOG FIXTURE|0|EAST 17|"};
    want.insert(want.end(), fields.begin(), fields.end());
    EXPECT_EQ(dumps(lines), want);
    if (operation != 1) continue;
    std::ifstream golden(kFixture + "/add.hex");
    std::stringstream committed;
    committed << golden.rdbuf();
    EXPECT_EQ(hex_of(lines), committed.str());
  }
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
}

// A change logs the occurrences whose bytes differ, with their old and
// new values: one occurrence of the three gives one line with its number,
// two give two; a changed note after them its own.
TEST_F(ModificationLog, AChangeLogsOnlyTheOccurrencesThatDiffer) {
  const std::string header = "4|RTA|ORDERS OF THE LOG FIXTURE|0|EAST 17|";
  struct Case {
    const char* what;
    Order now;
    std::vector<std::string> lines;
  } cases[] = {
      {"third occurrence", {"EAST", 17, {5, 6, 70}, "FIRST ORDER"}, {header, "255||QUANTITY|3|7|70"}},
      {"first and third",
       {"EAST", 17, {1, 6, 9}, "FIRST ORDER"},
       {header, "255||QUANTITY|1|5|1", "255||QUANTITY|3|7|9"}},
      {"second and the note",
       {"EAST", 17, {5, 60, 7}, "CHANGED"},
       {header, "255||QUANTITY|2|6|60", "255||NOTE|0|FIRST ORDER|CHANGED"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(dumps(logged(ml_log_change, c.now, &kOrder)), c.lines);
  }
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
}

// The key shows the segments that fit into 40 characters: the number (10
// wide, a blank before it) fits after a name of 29 characters, not after
// one of 30 or 34.
TEST_F(ModificationLog, AKeyKeepsTheSegmentsThatFitIntoFortyCharacters) {
  const struct {
    std::string name;
    std::string key;
  } cases[] = {
      {"SHORT NAME", "SHORT NAME 4"},
      {"A NAME OF TWENTY NINE LETTERS", "A NAME OF TWENTY NINE LETTERS 4"},
      {"A NAME OF EXACTLY THIRTY CHARS", "A NAME OF EXACTLY THIRTY CHARS"},
      {"A NAME OF THIRTY FOUR CHARACTERS!!", "A NAME OF THIRTY FOUR CHARACTERS!!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t rec[38];
    std::memset(rec, ' ', sizeof rec);
    std::memcpy(rec, c.name.data(), c.name.size());
    put_u32(rec, 34, 4);
    const std::vector<MlogImage> lines = logged("ML LONG KEYS", ml_log_add, rec, sizeof rec);
    ASSERT_FALSE(lines.empty());
    const MlogDecoded header = decode_mlog_line(lines[0]);
    ASSERT_TRUE(header.line) << header.why;
    EXPECT_EQ(trimmed(header.line->before), c.key);
  }
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
}

// Without the element file no field can be shown: each failure is an
// internal error naming what is missing, and the header is still written.
TEST_F(ModificationLog, AMissingElementFileIsReportedAndTheHeaderStaysLogged) {
  uint8_t rec[40];
  kOrder.put(rec);
  std::vector<MlogImage> lines;
  in_input("ML ORDERS", [&](ProcessControl& p) {
    std::memcpy(p.pcf_access->record, rec, sizeof rec);
    arb* elements = p.elements;
    p.elements = nullptr;
    ml_log_add(p);
    p.elements = elements;
    lines = lines_of(p.mod_log);
  });
  EXPECT_EQ(dumps(lines), std::vector<std::string>{"1|RTA|ORDERS OF THE LOG FIXTURE|0||"});
  std::vector<std::string> texts;
  for (const std::string& t : reports.texts()) texts.push_back(t.substr(0, t.find(" - ")));
  const std::vector<std::string> want = {"can't locate key segment delem", "can't locate field delem",
                                         "can't locate field delem", "can't locate field delem",
                                         "can't locate field delem"};
  EXPECT_EQ(texts, want);
}

// Opening the log again starts an empty one: the old file goes. A
// process without a log owner logs nothing.
TEST_F(ModificationLog, OpeningTheLogAgainStartsItEmpty) {
  in_input("ML ORDERS", [&](ProcessControl& p) {
    kOrder.put(p.pcf_access->record);
    ml_log_add(p);
    EXPECT_EQ(lines_of(p.mod_log).size(), 7u);
    p.log_owner = nullptr;
    ml_log_delete(p);
    EXPECT_EQ(lines_of(p.mod_log).size(), 7u);
    p.log_owner = &p;
    ASSERT_TRUE(ip_open_stdmlog(p));
    EXPECT_TRUE(lines_of(p.mod_log).empty());
    ml_log_delete(p);
    EXPECT_EQ(lines_of(p.mod_log).size(), 7u) << "one STDMLOG of the family: the old one is gone";
  });
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
}

// The print of the log: the process that owns a log with lines hands it
// to the print positioned at its first line; an empty log, or a log the
// process does not own, is not printed; without the print the log stays
// as written; a print that ends with 37 leaves the level with 37.
TEST_F(ModificationLog, TheLogIsPrintedByTheProcessThatOwnsIt) {
  static std::vector<std::string> printed;
  static uint32_t print_result = 0;
  printed.clear();
  SavedGlobal<ProcessType> output(process_types[kProcOutput]);
  process_types[kProcOutput].print_log = [](ProcessControl& p) {
    MlogImage first{};
    uint16_t length = 0;
    EXPECT_TRUE(read_next_into(p.mod_log, first.data(), first.size(), &length));
    printed.push_back(dumps({first}).front());
    return print_result;
  };
  in_input("ML ORDERS", [&](ProcessControl& p) {
    ip_log_mod(p);
    EXPECT_TRUE(printed.empty()) << "an empty log";
    kOrder.put(p.pcf_access->record);
    ml_log_add(p);
    ProcessControl* owner = p.log_owner;
    p.log_owner = nullptr;
    ip_log_mod(p);
    EXPECT_TRUE(printed.empty()) << "a process without a log of its own";
    p.log_owner = owner;
    ip_log_mod(p);
    EXPECT_EQ(printed, std::vector<std::string>{"1|RTA|ORDERS OF THE LOG FIXTURE|0|EAST 17|"});
    print_result = result::kAbort;
    EXPECT_EQ(protected_call([&] { ip_log_mod(p); }), result::kAbort);
    print_result = 0;
    {
      SavedGlobal<ProcessType> none(process_types[kProcOutput], ProcessType{});
      ip_log_mod(p);
    }
    EXPECT_EQ(lines_of(p.mod_log).size(), 7u) << "the log stays as written";
  });
  EXPECT_EQ(printed.size(), 2u);
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
}

// The primary file's record calls log through the Input type: the add of
// a record and then its delete (read back in delete mode) each log the key
// and every occurrence; a process whose log owner is gone adds and deletes
// another without a line.
TEST_F(ModificationLog, TheRecordCallsOfAnInputProcessLogWhatTheyDid) {
  SavedGlobal<ProcessType> input(process_types[kProcInput]);
  install_input_process();
  const auto add_then_delete = [](ProcessControl& p, const Order& order) {
    order.put(p.pcf_access->record);
    ASSERT_TRUE(pi_write(p)) << p.pcf_access->status;
    set_current_mode(p, input_mode::kDelete);
    order.put(p.pcf_access->record);
    ASSERT_TRUE(pi_read(p, arb_mode::kKeyEqual)) << p.pcf_access->status;
    ASSERT_TRUE(pi_del(p)) << p.pcf_access->status;
  };
  std::vector<std::string> headers;
  size_t lines = 0;
  in_input("ML ORDERS", [&](ProcessControl& p) {
    add_then_delete(p, kOrder);
    ProcessControl* owner = p.log_owner;
    p.log_owner = nullptr;
    Order unlogged = kOrder;
    unlogged.number = 18;
    add_then_delete(p, unlogged);
    p.log_owner = owner;
    for (const MlogImage& line : lines_of(p.mod_log)) {
      ++lines;
      const MlogDecoded d = decode_mlog_line(line);
      if (d.line && d.line->operation != 255) headers.push_back(dump(*d.line));
    }
  });
  EXPECT_EQ(headers, (std::vector<std::string>{"1|RTA|ORDERS OF THE LOG FIXTURE|0|EAST 17|",
                                               "2|RTA|ORDERS OF THE LOG FIXTURE|0|EAST 17|"}));
  EXPECT_EQ(lines, 14u);
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
}

TEST_F(ModificationLog, TheInputTypePrintsItsLogAtTheEndOfAnImage) {
  SavedGlobal<ProcessType> input(process_types[kProcInput]);
  install_input_process();
  EXPECT_EQ(process_types[kProcInput].print_mod_log, &ip_log_mod);
}

// The reader of a stored log: lines decode to what was encoded; lines no
// writer makes are refused with the line's number, and a log is grouped
// by its headers.
TEST(ModificationLogLines, AReaderTakesBackWhatTheWriterWroteAndRefusesTheRest) {
  const MlogLine header{mlog_op::kChange, "RTA", std::string("ORDERS").append(24, ' '), 0,
                        std::string("EAST 17").append(33, ' '), std::string(40, ' ')};
  const MlogLine field{mlog_op::kField, "   ", std::string("QUANTITY").append(22, ' '), 3,
                       std::string("7").append(39, ' '), std::string("70").append(38, ' ')};
  const MlogImage h = encode_mlog_line(header), f = encode_mlog_line(field);
  EXPECT_EQ(decode_mlog_line(h).line, header);
  EXPECT_EQ(decode_mlog_line(f).line, field);

  MlogImage unknown = h, counted = h, named = f;
  unknown[0] = 3;
  counted[kMlogRec.field("occurrence").offset] = 1;
  std::memcpy(named.data() + 1, "RTA", 3);
  const struct {
    std::vector<std::span<const uint8_t>> log;
    size_t bad_line;
    const char* why;
  } cases[] = {
      {{h, f, f, h}, 0, ""},
      {{std::span<const uint8_t>(h).first(114)}, 1, "a line of 114 bytes, not 115"},
      {{h, unknown}, 2, "operation 3 is unknown"},
      {{counted}, 1, "a header line with occurrence 1"},
      {{h, named}, 2, "a field line names an application"},
      {{f, h}, 1, "a field line before any header"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    const MlogParsed parsed = parse_mlog(c.log);
    EXPECT_EQ(parsed.bad_line, c.bad_line);
    EXPECT_EQ(parsed.why, c.why);
    if (c.bad_line) {
      EXPECT_TRUE(parsed.entries.empty());
    } else {
      ASSERT_EQ(parsed.entries.size(), 2u);
      EXPECT_EQ(parsed.entries[0].header, header);
      EXPECT_EQ(parsed.entries[0].fields, (std::vector<MlogLine>{field, field}));
      EXPECT_TRUE(parsed.entries[1].fields.empty());
    }
  }
}

// STDMLOG as the Input process creates it: a memory file of "0LA" of
// 115-byte lines without keys, named at the owner level it is given.
TEST(ModificationLogLines, TheLogIsAMemoryFileOfLinesWithoutKeys) {
  fdb fd;
  ASSERT_TRUE(fd_stdmlog(fd, 7));
  EXPECT_EQ(std::string(fd.appl, 3) + std::string(fd.ver, 2) + std::string(fd.name, 8), "0LA00STDMLOG ");
  EXPECT_EQ(fd.first_word, 7u);
  EXPECT_TRUE(fd.options & fm_option::kOwnerLevel);
  EXPECT_EQ(fd.kind, kMemoryFile);
  EXPECT_EQ(fd.org, kOrgPlain);
  EXPECT_EQ(fd.key_count, 0);
  EXPECT_EQ(fd.rec_len, kMlogRec.size);
  EXPECT_EQ(fd.var_len, 0);
}

}  // namespace
}  // namespace vorn::test
