// The SYSPARM record read once for the run, and the one-entry APPL cache.
#include <gtest/gtest.h>

#include "session/system_params.h"
#include "core/system_records.h"
#include "message_fixture.h"

namespace vorn::test {
namespace {

using SystemParams = MessageTest;

TEST_F(SystemParams, SysparmIsReadOnceAndKept) {
  const uint8_t* first = pi_get_sysparm();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(field_text(sysparm_locale(first), kLocaleArea.field("date_mask")).substr(0, 10), "06/05/0807");
  std::vector<uint8_t> changed(kSysparm.size, ' ');
  put_text(changed.data(), kSysparm.field("db"), "NEW");
  rewrite_sysparm(changed);  // forgets the cache, as a rewrite by the system should
  EXPECT_EQ(field_text(pi_get_sysparm(), kSysparm.field("db")), "NEW");
  // Gone from the data root, it is still the record of the run.
  Description d = described(fd_sysparm);
  ASSERT_TRUE(fm_scratch(d.fd, fm_option::kSystemOwn));
  ASSERT_NE(pi_get_sysparm(), nullptr);
  EXPECT_EQ(field_text(pi_get_sysparm(), kSysparm.field("db")), "NEW");
  pi_forget_params();
  EXPECT_EQ(pi_get_sysparm(), nullptr);
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(SystemParams, ApplRecordsByApplicationAndVersion) {
  const uint8_t* la = pi_get_appl("0LA", "00");
  ASSERT_NE(la, nullptr);
  EXPECT_EQ(field_text(la, kAppl.field("appl")), "0LA");
  EXPECT_EQ(pi_get_appl("0LA", "00"), la);  // the cached entry
  const uint8_t* fr = pi_get_appl("0LA", "FR");
  ASSERT_NE(fr, nullptr);
  EXPECT_EQ(field_text(fr, kAppl.field("ver")), "FR");
  EXPECT_EQ(pi_get_appl("0LA", "DE"), nullptr);
  EXPECT_EQ(field_text(pi_get_appl("0SA", "00"), kAppl.field("appl")), "0SA");
}

}  // namespace
}  // namespace vorn::test
