// The scope of a process's primary file built from the fields its invoker
// passes: the values and targets, the CDB work file of an Input process,
// a change cascade's flagged values, and the passed record of another file.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "compiled/compiled_records.h"
#include "compiler/loader/compiled_process.h"
#include "core/bytes.h"
#include "files/front/record_access.h"
#include "files/front/record_wrappers.h"
#include "runtime/process/invocation.h"
#include "runtime/process/pcf_scope.h"
#include "runtime/runtime_fixture.h"
#include "runtime/process/runtime_start.h"

namespace vorn::test {
namespace {

struct Passed;
struct Scope;
std::array<uint8_t, kInvocReqSize> passing_request(ProcessControl& parent, const std::vector<Passed>& passed,
                                                   uint8_t subtype);
Scope scope_of(const ProcessControl& p);
void be_input(ProcessControl&);

class PcfScopeTest : public RuntimeTest {
 protected:
  std::vector<std::string> fixtures() const override { return {"runtime-first", "runtime", "areas"}; }

  // The scope AREAS INPUT starts with when AREAS PARENT passes it those
  // fields in a run of that subtype.
  Scope scope_when_passed(const std::vector<Passed>& passed, uint8_t subtype);
};

// A constant added to a compiled process's constants; its number.
uint32_t add_constant(ProcessControl& p, const std::vector<uint8_t>& bytes) {
  CompiledProcess& em = *compiled_of(p.em);
  const uint32_t number = em.count("constant_count") + 1;
  EXPECT_TRUE(write_from(em.data_file, bytes.data(), static_cast<uint16_t>(bytes.size())));
  em.set_u32("constant_count", number);
  const uint8_t* back = fm_resolve_addr(p.em, number);
  EXPECT_TRUE(back && std::memcmp(back, bytes.data(), bytes.size()) == 0) << "constant " << number;
  return number;
}

struct Passed {
  uint16_t field;
  uint16_t target_offset;
  uint16_t source_offset;
  uint16_t length;
  uint8_t flag;
};

// A request for AREAS INPUT from parent, passing values of the parent's
// first data area (its record area of C0 is filled with "ABCDEFGH" first).
std::array<uint8_t, kInvocReqSize> passing_request(ProcessControl& parent, const std::vector<Passed>& passed,
                                                   uint8_t subtype) {
  uint32_t ira = 0;
  const CompiledProcess& em = *compiled_of(parent.em);
  for (uint32_t i = 1; i <= em.data_list_count(); ++i) {
    const uint8_t* e = em.data_list.data() + size_t{i} * kDlf.size;
    if (std::memcmp(e + kDlf.field("application").offset, "RTA", 3) == 0 && e[kDlf.field("class").offset] == 0 &&
        e[kDlf.field("type").offset] == 0 && get_u32(e, kDlf.field("offset").offset) == 0)
      ira = i;
  }
  std::memcpy(parent.area(ira), "ABCD", 4);
  std::vector<uint8_t> targets(passed.size() * kPassedTarget.size), sources(passed.size() * kPassedSource.size);
  uint32_t total = 0;
  for (size_t i = 0; i < passed.size(); ++i) {
    uint8_t* t = targets.data() + i * kPassedTarget.size;
    put_u16(t, 0, passed[i].field);
    put_u16(t, kPassedTarget.field("dest_offset").offset, passed[i].target_offset);
    put_u16(t, kPassedTarget.field("length").offset, passed[i].length);
    uint8_t* s = sources.data() + i * kPassedSource.size;
    put_u16(s, kPassedSource.field("passed_offset").offset, static_cast<uint16_t>(total));
    put_u16(s, kPassedSource.field("source_offset").offset, passed[i].source_offset);
    put_u32(s, kPassedSource.field("source").offset, ira);
    s[kPassedSource.field("source_is_field").offset] = 1;
    put_u16(s, kPassedSource.field("length").offset, passed[i].length);
    s[kPassedSource.field("flag").offset] = passed[i].flag;
    total += passed[i].length;
  }
  std::array<uint8_t, kInvocReqSize> r{};
  std::memcpy(r.data(), pi_request_template(), r.size());
  put_text(r.data(), kInvocReq.field("application"), "RTA");
  put_uint(r.data(), kInvocReq.field("proc_type"), kProcInput);
  put_text(r.data(), kInvocReq.field("name"), "AREAS INPUT");
  put_uint(r.data(), kInvocReq.field("invoc_type"), kInvocSubprocess);
  put_uint(r.data(), kInvocReq.field("subtype"), subtype);
  put_uint(r.data(), kInvocReq.field("parent_ref"), parent.handle);
  put_uint(r.data(), kInvocReq.field("passed_count"), passed.size());
  put_uint(r.data(), kInvocReq.field("passed_targets"), add_constant(parent, targets));
  put_uint(r.data(), kInvocReq.field("passed_sources"), add_constant(parent, sources));
  put_uint(r.data(), kInvocReq.field("passed_length"), total);
  return r;
}

// What the child saw of its scope.
struct Scope {
  bool ran = false;
  uint32_t first_type = 0;
  std::string values;
  std::vector<std::array<uint16_t, 3>> targets;
  bool has_cdb = false;
  std::vector<std::array<uint16_t, 3>> cdb;
  std::string record;        // a record of 30 dots after pi_pass_back
  std::string short_record;  // one of 21
};

std::string passed_back(const ProcessControl& p, size_t length) {
  std::string record(length, '.');
  pi_pass_back(p, reinterpret_cast<uint8_t*>(record.data()), record.size());
  return record;
}

Scope scope_of(const ProcessControl& p) {
  Scope s;
  s.ran = true;
  const PcfScope& scope = p.pcf_scope;
  s.first_type = scope.first ? scope.first->type : 0;
  s.values.assign(scope.values.begin(), scope.values.end());
  for (const ScopeField& f : scope.targets) s.targets.push_back({f.field_number, f.offset, f.length});
  s.has_cdb = scope.cdb != nullptr;
  s.record = passed_back(p, 30);
  s.short_record = passed_back(p, 21);
  if (scope.cdb && start_at(scope.cdb, 0, nullptr, 0)) {
    std::array<uint8_t, 6> record{};
    uint16_t length = 0;
    while (read_next_into(scope.cdb, record.data(), record.size(), &length))
      s.cdb.push_back({get_u16(record.data(), 0), get_u16(record.data(), 2), get_u16(record.data(), 4)});
  }
  return s;
}

void be_input(ProcessControl&) {}

Scope PcfScopeTest::scope_when_passed(const std::vector<Passed>& passed, uint8_t subtype) {
  TypeRoutinesGuard input(kProcInput, {nullptr, be_input, nullptr, nullptr});
  EventPointScript script;
  Scope seen;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    auto r = passing_request(p, passed, subtype);
    EXPECT_TRUE(pi_exec(r.data()));
  });
  script.on("AREAS INPUT", 1, [&](ep_ctx&, ProcessControl& p) { seen = scope_of(p); });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  return seen;
}

// Fields 1 and 257 passed to an Input process in a normal run: both values
// in order, both targets, and both in the CDB file, whose key is the whole
// field number.
TEST_F(PcfScopeTest, PassedFieldsOfAnInputProcessGoToItsScopeAndTheCdbFile) {
  const Scope seen = scope_when_passed({{1, 10, 0, 2, 0}, {257, 20, 2, 2, 0}}, 0);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.first_type, kScbConstFields);
  EXPECT_EQ(seen.values, "ABCD");
  using T = std::array<uint16_t, 3>;
  EXPECT_EQ(seen.targets, (std::vector<T>{{1, 10, 2}, {257, 20, 2}}));
  EXPECT_TRUE(seen.has_cdb);
  EXPECT_EQ(seen.cdb, (std::vector<T>{{1, 10, 2}, {257, 20, 2}}));
  // Written back into a record of the file: each value at its target; a
  // target the record does not reach is reported and left out.
  EXPECT_EQ(seen.record, "..........AB........CD........");
  EXPECT_EQ(seen.short_record, "..........AB.........");
  EXPECT_TRUE(reports.contains("pi_pass_back() - field 257 at 20 (2 bytes) lies beyond the record of 21 bytes"));
}

// A change cascade (subtype 1) passes only the flagged fields and makes no
// CDB file.
TEST_F(PcfScopeTest, ACascadePassesOnlyFlaggedFields) {
  const Scope seen = scope_when_passed({{1, 10, 0, 2, 0}, {2, 20, 2, 2, 1}}, 1);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.values, "CD");
  EXPECT_EQ(seen.targets, (std::vector<std::array<uint16_t, 3>>{{2, 20, 2}}));
  EXPECT_EQ(seen.record, "....................CD........");
  EXPECT_FALSE(seen.has_cdb);
}

// A passed value that reaches beyond its source area is reported and left
// out: the child reads nothing of the invoker's memory around the area.
TEST_F(PcfScopeTest, AValueBeyondItsSourceIsLeftOut) {
  const Scope seen = scope_when_passed({{1, 10, 0, 2, 0}, {2, 20, 1000, 4, 0}}, 0);
  ASSERT_TRUE(seen.ran);
  EXPECT_EQ(seen.values, "AB");
  EXPECT_EQ(seen.targets, (std::vector<std::array<uint16_t, 3>>{{1, 10, 2}}));
  EXPECT_TRUE(reports.contains("bld_pcf_scb() - a passed value of 1004 bytes lies beyond its source"));
}

// Passed values from a record of another file than the process's primary
// file: the invoker hears message 200750 and the process ends (result 2)
// before its code runs.
TEST_F(PcfScopeTest, APassedRecordOfAnotherFileEndsTheProcess) {
  TypeRoutinesGuard input(kProcInput, {nullptr, be_input, nullptr, nullptr});
  EventPointScript script;
  uint32_t result = 0;
  std::vector<std::string> messages;
  script.on("AREAS PARENT", 1, [&](ep_ctx&, ProcessControl& p) {
    auto r = passing_request(p, {{1, 10, 0, 2, 0}}, 0);
    put_text(r.data(), kInvocReq.field("source_appl"), "RTA");
    put_uint(r.data(), kInvocReq.field("source_area"), 123);
    EXPECT_TRUE(pi_exec(r.data()));
    result = get_u32(r.data(), kInvocReq.field("proc_result").offset);
    std::vector<uint8_t> record(0xFFFF);
    uint16_t length = 0;
    if (start_at(p.message_file, 1, nullptr, 0))
      while (read_next_into(p.message_file, record.data(), static_cast<uint16_t>(record.size()), &length))
        messages.emplace_back(reinterpret_cast<const char*>(record.data()) + 8, get_u16(record.data(), 6));
  });
  auto r = request("AREAS PARENT");
  run_at_session_level(r.data());
  EXPECT_EQ(result, 2u);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("Passed fields must all go to one record area."), std::string::npos) << messages[0];
  for (const std::string& run : script.runs()) EXPECT_NE(run, "AREAS INPUT 1");
}

}  // namespace
}  // namespace vorn::test
