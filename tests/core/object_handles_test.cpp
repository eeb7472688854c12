// Handles by which data areas name memory objects: a released handle never
// names anything again, not even after its slot is reused, and handles go
// with their level and with the handle they hang on.
#include <gtest/gtest.h>

#include "core/object_handles.h"

namespace vorn::test {
namespace {

TEST(ObjectHandles, StaleHandlesNameNothingAndChildrenGoWithTheirParent) {
  int a = 1, b = 2, c = 3;
  const uint32_t ha = oh_register(HandleKind::access_block, &a, 5);
  const uint32_t hb = oh_register(HandleKind::access_block, &b, 9, ha);
  const uint32_t hc = oh_register(HandleKind::key_buffer, &c, 7);
  EXPECT_NE(ha, 0u);
  EXPECT_EQ(oh_get<int>(ha, HandleKind::access_block), &a);
  EXPECT_EQ(oh_get<int>(hc, HandleKind::access_block), nullptr);  // another kind
  EXPECT_EQ(oh_get<int>(0, HandleKind::access_block), nullptr);

  oh_release(ha);  // b hangs on a
  EXPECT_EQ(oh_get<int>(ha, HandleKind::access_block), nullptr);
  EXPECT_EQ(oh_get<int>(hb, HandleKind::access_block), nullptr);
  EXPECT_EQ(oh_get<int>(hc, HandleKind::key_buffer), &c);
  // The slot comes back under another generation: the old word stays stale.
  const uint32_t reused = oh_register(HandleKind::access_block, &b, 5);
  EXPECT_NE(reused, ha);
  EXPECT_NE(reused, hb);
  EXPECT_EQ(oh_get<int>(ha, HandleKind::access_block), nullptr);
  oh_release(ha);  // a second release of a stale handle does nothing
  EXPECT_EQ(oh_get<int>(reused, HandleKind::access_block), &b);

  // A level's release takes its handles and those of the levels above.
  oh_release_level(6);
  EXPECT_EQ(oh_get<int>(hc, HandleKind::key_buffer), nullptr);
  EXPECT_EQ(oh_get<int>(reused, HandleKind::access_block), &b);
  oh_release_level(5);
  EXPECT_EQ(oh_count(), 0u);
}

}  // namespace
}  // namespace vorn::test
