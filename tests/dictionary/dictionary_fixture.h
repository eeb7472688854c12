// Small fixture dictionaries on a real data root: FIELD, DOMAIN, RECORD and
// TOKEN records built through the layout tables and written into the design
// files of a test application, the message file of the seed, the caller's
// two-level log as memory files, and DD_CMPL run on them.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/design_records.h"
#include "dictionary/dictionary_context.h"
#include "support/test_env.h"
#include "support/front_fixture.h"

namespace vorn::test {

// A record built by field names, starting from the empty form (texts blank,
// numbers 0).
class Rec {
 public:
  explicit Rec(const RecordLayout& layout);
  Rec& text(const char* name, const std::string& value);
  Rec& num(const char* name, uint64_t value);
  Rec& no_stamp(const char* name);
  const std::vector<uint8_t>& bytes() const { return bytes_; }
  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  const RecordLayout& layout_;
  std::vector<uint8_t> bytes_;
};

// A domain: uncompiled, key byte "0", no ranges.
Rec domain_rec(const std::string& name, uint8_t category, uint8_t storage, const std::string& mask = "");
// A field of a file (work_field "0") or a work field (file blank), class 1.
Rec field_rec(const std::string& name, const std::string& domain, const std::string& file, uint32_t elem_no);
// A RECORD record of a file: storage disk, the organisation given.
Rec record_rec(const std::string& name, uint8_t org = kOrgKeyed);
Rec token_rec(const std::string& domain, uint32_t number, const std::string& text);
// An APPL record of an application, version "01".
std::vector<uint8_t> appl_rec(const std::string& appl);

// One second-level log record.
struct LogLine {
  std::string request;  // the request name, trimmed
  uint32_t seq;
  uint8_t level;
  std::string object;  // trimmed
  uint32_t msg_no;
  uint16_t kind;
  std::string text;
};

std::string trim(std::string s);
// The identification of a data file of the database DM1, version "01" (a
// design file of "0AD" names the application it designs in targ).
std::array<uint8_t, kFdbIdentitySize> identity(const std::string& appl, const std::string& name,
                                               const std::string& targ = "   ");
std::string text_at(const std::vector<uint8_t>& rec, const FieldLayout& f);

constexpr const char* kVer = "01";

class DictionaryTest : public ::testing::Test {
 protected:
  TempDataRoot root;
  CapturedReports reports;

  void SetUp() override;
  void TearDown() override;
  // The seed compiles the system dictionaries of data/ too.
  virtual bool with_system_dictionaries() const { return false; }

  // Writes records into a design file of appl (created when missing).
  void put(DesignFileBuilder build, const std::string& appl, const std::vector<Rec>& records);
  void put(DesignFileBuilder build, const std::vector<Rec>& records) { put(build, "TST", records); }
  // Replaces every record of a design file of appl by records.
  void replace_all(DesignFileBuilder build, const std::vector<Rec>& records, const std::string& appl = "TST");
  // An empty design file of appl.
  void create(DesignFileBuilder build, const std::string& appl = "TST");
  // Every record of a design file in key-0 order (empty when it is missing).
  std::vector<std::vector<uint8_t>> all(DesignFileBuilder build, const std::string& appl = "TST",
                                        const std::string& ver = kVer);
  bool exists(DesignFileBuilder build, const std::string& appl = "TST");
  std::optional<std::vector<uint8_t>> element(const std::string& name, const std::string& appl = "TST");
  std::optional<std::vector<uint8_t>> file_record(const std::string& name, const std::string& appl = "TST");
  std::optional<std::vector<uint8_t>> domain(const std::string& name, const std::string& appl = "TST");
  std::optional<std::vector<uint8_t>> field(const std::string& name, const std::string& appl = "TST");
  void add_appl(const std::string& appl);

  // Runs DD_CMPL for appl and name (padded to 8); traced when trace is set.
  void compile(const std::string& name, bool trace = false, const std::string& appl = "TST");
  // Every message logged so far, and the first-level records.
  std::vector<LogLine> log();
  std::vector<std::vector<uint8_t>> first_level();
  // The message numbers logged for a request name (all when empty), in
  // the order they were logged.
  std::vector<uint32_t> message_numbers(const std::string& request = "");

  // An internal error whose text begins with text was reported.
  bool reported(const std::string& text) const;

  // A context on TST's files for the steps below DD_CMPL.
  dd_ctx& context();

  // The STRUCT file the file manager keeps for a data file of TST in the
  // database DM1: the header, the FILE record, the INITIAL records and the
  // elements of the file, as they are now in the design files.
  void write_struct_file(const std::string& name) { write_struct_records(name, struct_records(name)); }
  std::vector<std::vector<uint8_t>> struct_records(const std::string& name);
  void write_struct_records(const std::string& name, const std::vector<std::vector<uint8_t>>& records);

  arb* msg1 = nullptr;
  arb* msg2 = nullptr;

 private:
  std::optional<std::vector<uint8_t>> find(DesignFileBuilder build, const std::string& appl, size_t offset,
                                           const std::string& key);
  std::unique_ptr<dd_ctx> ctx_;
};

}  // namespace vorn::test
