// Processes that do not start: the access check with its profile and
// database records, a process that is not there (shown through "ERROR
// MESSAGE", or in the core's error window when that cannot run), a type
// whose run is not in this build; and a chain without a parent, which
// runs.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/message_record.h"
#include "core/system_files.h"
#include "session/messages.h"
#include "files/front/record_access.h"
#include "interpreter/error_display.h"
#include "core/recovery_levels.h"
#include "files/front/record_wrappers.h"
#include "runtime/process/invocation.h"
#include "runtime/process/request_resolution.h"
#include "runtime/runtime_fixture.h"
#include "support/design_builders.h"

namespace vorn::test {
namespace {

using StartFailures = RuntimeTest;

// The texts of a process's message list.
std::vector<std::string> messages_of(const ProcessControl& p) {
  std::vector<std::string> out;
  if (!p.message_file || !start_at(p.message_file, 1, nullptr, 0)) return out;
  std::vector<uint8_t> r(0xFFFF);
  uint16_t length = 0;
  while (read_next_into(p.message_file, r.data(), static_cast<uint16_t>(r.size()), &length))
    if (const std::optional<MessageRecord> m = decode_message_record({r.data(), length})) out.emplace_back(m->text);
  return out;
}

// HOOKED, run DETACHED in database RTA, invokes SECURE (security class 5)
// as a subprocess; the user TUS has the profile CLERK.
TEST_F(StartFailures, TheAccessCheckByProfileAndDatabaseLink) {
  struct Case {
    const char* what;
    bool user = true;
    const char* profile_db = nullptr;  // null: no PROFILE record
    bool class5 = false;
    int dbxap_phase = -1;              // -1: no DBXAP record
    bool allowed;
  };
  const Case cases[] = {
      {"no PROFILE record", true, nullptr, false, 2, true},
      {"the class granted", true, "RTA", true, 2, true},
      {"the class not granted", true, "RTA", false, 2, false},
      {"the profile of every database", true, "   ", false, 2, false},
      {"a database whose mode is not 2", true, "RTA", false, 1, true},
      {"no DBXAP record", true, "RTA", true, -1, false},
      {"no USER record: no profile", false, "RTA", false, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    SetUp();
    if (c.user) write_user("TUS", "CLERK");
    if (c.profile_db) write_profile("CLERK", c.profile_db, c.class5 ? std::vector<uint32_t>{5} : std::vector<uint32_t>{4, 6});
    if (c.dbxap_phase >= 0) write_dbxap("RTA", "RTA", static_cast<uint8_t>(c.dbxap_phase));
    EventPointScript script;
    bool started = false;
    uint32_t result = 0;
    std::vector<std::string> messages;
    script.on("HOOKED", 1, [&](ep_ctx&, ProcessControl& p) {
      auto r = request("SECURE", kProcSubroutine, kInvocSubprocess);
      put_u32(r.data(), req::kParent, p.handle);
      started = pi_exec(r.data());
      result = result_of(r.data());
      messages = messages_of(p);
    });
    EXPECT_EQ(run("HOOKED"), 2u);
    EXPECT_EQ(started, c.allowed);
    EXPECT_EQ(result, c.allowed ? 2u : 34u);
    if (c.allowed) {
      EXPECT_TRUE(messages.empty());
    } else {
      EXPECT_EQ(messages, std::vector<std::string>{"ERROR - This is not allowed here."});
    }
  }
}

// The security bits of a running process: its profile's map when its
// database area says the profile applies (control byte 2, the DBXAP mode),
// every bit otherwise.
TEST_F(StartFailures, SecurityBitsOfARunningProcess) {
  for (const uint8_t phase : {2, 1}) {
    SCOPED_TRACE(phase);
    TearDown();
    SetUp();
    write_user("TUS", "CLERK");
    write_profile("CLERK", "RTA", {3, 5, 9});
    write_dbxap("RTA", "RTA", phase);
    EventPointScript script;
    std::vector<bool> bits;
    script.on("SECURE", 1, [&](ep_ctx& ctx, ProcessControl&) {
      for (int32_t n : {-1, 3, 4, 9, 1023, 1024}) bits.push_back(secr_bit(n, ctx.process));
    });
    script.on("HOOKED", 1, [&](ep_ctx& ctx, ProcessControl&) {
      InvocationRequest secure{.proc_type = kProcSubroutine, .invoc_type = kInvocSubprocess, .return_mode = 1};
      std::memcpy(secure.application.data(), "RTA", 3);
      std::memcpy(secure.name.data(), "SECURE                        ", 30);
      EXPECT_TRUE(process_seams.invoke_process(ctx.process, secure));
    });
    run("HOOKED");
    if (phase == 2) {
      EXPECT_EQ(bits, (std::vector<bool>{true, true, false, true, false, false}));
    } else {
      EXPECT_EQ(bits, std::vector<bool>(6, true));
    }
  }
  // A block the runtime did not make has no profile: every bit applies.
  pcb stranger;
  EXPECT_TRUE(secr_bit(4, &stranger));
}

// NOPE is not a process of RTA: pi_exec answers false with result 4 and
// the caller goes on. "ERROR MESSAGE" (an Input process, whose run this
// build lacks) cannot show it, so the core's error window does.
TEST_F(StartFailures, AMissingProcessIsShownInTheCoreWindowWhenTheDisplayCannotRun) {
  EventPointScript script;
  bool started = true;
  uint32_t result = 0;
  script.on("HOOKED", 1, [&](ep_ctx&, ProcessControl& p) {
    auto r = request("NOPE", kProcSubroutine, kInvocSubprocess);
    put_u32(r.data(), req::kParent, p.handle);
    started = pi_exec(r.data());
    result = result_of(r.data());
  });
  EXPECT_EQ(run("HOOKED"), 2u) << "the caller goes on";
  EXPECT_FALSE(started);
  EXPECT_EQ(result, 4u);
  EXPECT_EQ(reports.texts(), std::vector<std::string>{"RTA NOPE, file RTA PROCESS: ERROR - The process is not defined, "
                                                      "or it has compile errors. - ERROR - The record was not found."});
}

// With a run for Input processes (the test's), "ERROR MESSAGE" shows the
// error display record of the missing process, DETACHED, with the caller
// as its parent; nothing goes to the core's window.
TEST_F(StartFailures, AMissingProcessIsShownThroughTheErrorDisplay) {
  static std::vector<uint8_t> shown;
  static ProcessControl* display_parent;
  shown.clear();
  display_parent = nullptr;
  TypeRoutinesGuard input(kProcInput, {nullptr, [](ProcessControl& p) {
                                         arb* file = error_display_file();
                                         file->record_address = 1;
                                         const uint8_t* r = fm_read_rec(file, 0);
                                         if (r) shown.assign(r, r + kErrorDisplayRecord.size);
                                         display_parent = p.parent;
                                         level_jump(2);
                                       },
                                       nullptr, nullptr});
  EventPointScript script;
  ProcessControl* caller = nullptr;
  script.on("HOOKED", 1, [&](ep_ctx&, ProcessControl& p) {
    caller = &p;
    auto r = request("NOPE", kProcSubroutine, kInvocSubprocess);
    put_u32(r.data(), req::kParent, p.handle);
    EXPECT_FALSE(pi_exec(r.data()));
    EXPECT_EQ(result_of(r.data()), 4u);
  });
  EXPECT_EQ(run("HOOKED"), 2u);
  EXPECT_TRUE(reports.texts().empty()) << reports.texts()[0];
  ASSERT_EQ(shown.size(), kErrorDisplayRecord.size);
  EXPECT_EQ(display_parent, caller);
  const auto text = [](const char* field) {
    std::string t(field_text(shown.data(), kErrorDisplayRecord.field(field)));
    return t.erase(t.find_last_not_of(' ') + 1);
  };
  EXPECT_EQ(text("file_appl"), "RTA");
  EXPECT_EQ(text("file_name"), "PROCESS");
  EXPECT_EQ(text("proc_appl"), "RTA");
  EXPECT_EQ(text("proc_name"), "NOPE");
  EXPECT_EQ(shown[kErrorDisplayRecord.field("proc_type").offset], kProcSubroutine);
  EXPECT_EQ(text("text1"), "ERROR - The process is not defined, or it has compile errors.");
  EXPECT_EQ(text("text2"), "ERROR - The record was not found.");
}

// BROKEN has a statement no verb compiles: its compile errors are shown
// ("EM BUILD ERRORS" cannot run, so in the core's error window, each with
// the process), then that the process cannot be had; it does not start.
TEST_F(StartFailures, ACompileErrorIsShownAndTheProcessDoesNotStart) {
  constexpr uint16_t kNoSuchVerb = 250;
  for (auto [describe, record] :
       {std::pair{DesignFileFn{fd_process}, design_process(kProcSubroutine, "BROKEN").set("name_stamp", 0, 9003)},
        std::pair{DesignFileFn{fd_stmt}, design_stmt(StmtKey{FrameRef{kProcSubroutine, "BROKEN"}}.at_event_point(1), 100,
                                       kNoSuchVerb)}}) {
    std::vector<std::vector<uint8_t>> records;
    ASSERT_TRUE(read_design_file("RTA", "01", describe, records));
    std::vector<LayoutRecord> all;
    for (auto& r : records) all.emplace_back(record.layout(), std::move(r));
    all.push_back(record);
    ASSERT_TRUE(write_design_file("RTA", "01", describe, all));
  }
  auto r = request("BROKEN");
  bool started = true;
  run_at_session_level(r.data(), &started);
  EXPECT_FALSE(started);
  EXPECT_EQ(result_of(r.data()), 4u);
  ASSERT_EQ(reports.count(), 2u) << testing::PrintToString(reports.texts());
  EXPECT_EQ(reports.all()[0].module, "PCBLD");
  EXPECT_EQ(reports.texts()[0].rfind("RTA BROKEN: ", 0), 0u) << reports.texts()[0];
  EXPECT_EQ(reports.texts()[1], "RTA BROKEN, file RTA PROCESS: ERROR - The process is not defined, or it has compile errors.");
}

TEST_F(StartFailures, AProcessTypeWhoseRunIsNotBuiltNeverStarts) {
  EventPointScript script;
  auto r = request("ACTIVE", kProcAction);
  bool started = true;
  run_at_session_level(r.data(), &started);
  EXPECT_FALSE(started);
  EXPECT_EQ(result_of(r.data()), 4u);
  EXPECT_TRUE(script.runs().empty()) << "no event point ran";
  EXPECT_EQ(reports.texts(),
            std::vector<std::string>{"pi_exec() - RTA ACTIVE: the run of process type 4 (Action) is not part of this build"});
}

// A chain request without a parent runs as DETACHED.
TEST_F(StartFailures, AChainWithoutAParentRunsAsDetached) {
  EventPointScript script;
  uint8_t invoc_type = 0xFF;
  script.on("HOOKED", 1, [&](ep_ctx&, ProcessControl& p) { invoc_type = p.invoc_type(); });
  auto r = request("HOOKED", kProcSubroutine, kInvocSubprocess);
  put_uint(r.data(), kInvocReq.field("return_mode"), 2);
  bool started = false;
  EXPECT_EQ(run_at_session_level(r.data(), &started), 1u);
  EXPECT_TRUE(started);
  EXPECT_EQ(result_of(r.data()), 2u);
  EXPECT_EQ(invoc_type, kInvocDetached);
}

}  // namespace
}  // namespace vorn::test
