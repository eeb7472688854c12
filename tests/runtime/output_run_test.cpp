// The Output and Inquiry runs of a process that has nothing to run: an
// Output process without frames ends with result 6 and makes no report; an
// Inquiry process without a selection frame returns at once, with none.
#include <gtest/gtest.h>

#include <memory>

#include "core/recovery_levels.h"
#include "runtime/report/output/output_run.h"
#include "runtime/process/process_control.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

struct FreeProcess {
  void operator()(ProcessControl* p) const { pcb_free(p); }
};

TEST(OutputRun, NothingToRunMakesNoReport) {
  fresh_engine();
  const struct {
    const char* what;
    uint8_t type;
    void (*run)(ProcessControl&);
    uint32_t result;  // the code the run leaves its level with
  } cases[] = {
      {"an Output process without frames", kProcOutput, op_exec, kResultNoFrames},
      {"an Inquiry process without a selection frame", kProcInquiry, op_inquire, result::kNormal},
  };
  for (const auto& c : cases) {
    std::unique_ptr<ProcessControl, FreeProcess> p(pcb_new());
    p->request[req::kType] = c.type;
    EXPECT_EQ(protected_call([&] { c.run(*p); }), c.result) << c.what;
    EXPECT_EQ(p->report, nullptr) << c.what;
  }
}

}  // namespace
}  // namespace vorn::test
