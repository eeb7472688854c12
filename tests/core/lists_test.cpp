/*
 * Checks the doubly linked lists whose links lie inside the elements: adding, removing and
 * verifying. The next and prev pointers lead to elements, not to links, so the offset of a link
 * within Node decides which list a walk follows. The tests change lists through an anchor or
 * through preset neighbours, then compare walks from both ends or the reported texts.
 */
#include "core/lists.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "support/test_env.h"

namespace vorn {
namespace {

struct Node {
  int value;
  ListLink a;  // two lists through two links
  ListLink b;
};

// The offset must belong to the list of this anchor; the other one would go on along the other
// list.
std::vector<int> forward(const ListAnchor& anchor, size_t off) {
  std::vector<int> out;
  for (void* e = anchor.first; e; e = link_at(e, off)->next) out.push_back(static_cast<Node*>(e)->value);
  return out;
}
// Follows prev from the last element, which shows a wrong back pointer that the forward walk would
// miss.
std::vector<int> backward(const ListAnchor& anchor, size_t off) {
  std::vector<int> out;
  for (void* e = anchor.last; e; e = link_at(e, off)->prev) out.push_back(static_cast<Node*>(e)->value);
  return out;
}

// The framework makes a new object for each test, so nodes and anchors start out unlinked every
// time.
class Lists : public ::testing::Test {
 protected:
  void SetUp() override { test::fresh_engine(); }
  Node n[5] = {{1, {}, {}}, {2, {}, {}}, {3, {}, {}}, {4, {}, {}}, {5, {}, {}}};
  ListAnchor la, lb;
  const size_t oa = offsetof(Node, a), ob = offsetof(Node, b);
};

TEST_F(Lists, AppendRemoveAndTwoListsAtOnce) {
  for (Node& x : n) ut_add_to_lst(&x, &x.a, &la);
  // Added in reverse, 5 before 1, so that a mix-up of the two links would show in the order.
  ut_add_to_lst(&n[4], &n[4].b, &lb);
  ut_add_to_lst(&n[0], &n[0].b, &lb);
  EXPECT_EQ(forward(la, oa), (std::vector<int>{1, 2, 3, 4, 5}));
  EXPECT_EQ(forward(lb, ob), (std::vector<int>{5, 1}));

  ut_remove_from_lst(&n[0], &n[0].a, &la);  // first
  ut_remove_from_lst(&n[4], &n[4].a, &la);  // last
  ut_remove_from_lst(&n[2], &n[2].a, &la);  // middle
  EXPECT_EQ(forward(la, oa), (std::vector<int>{2, 4}));
  EXPECT_EQ(backward(la, oa), (std::vector<int>{4, 2}));
  EXPECT_EQ(forward(lb, ob), (std::vector<int>{5, 1}));
  // The null stands for the optional check of each element; the text names the list in reports.
  EXPECT_TRUE(ut_lnk_verify(&la, oa, nullptr, "A"));
  EXPECT_TRUE(ut_lnk_verify(&lb, ob, nullptr, "B"));

  ut_remove_from_lst(&n[1], &n[1].a, &la);
  ut_remove_from_lst(&n[3], &n[3].a, &la);  // the only element left
  EXPECT_EQ(la.first, nullptr);
  EXPECT_EQ(la.last, nullptr);
  EXPECT_TRUE(ut_lnk_verify(&la, oa, nullptr, "A"));
}

TEST_F(Lists, InsertNextToAPresetNeighbour) {
  ut_add_to_lst(&n[0], &n[0].a, &la);
  ut_add_to_lst(&n[2], &n[2].a, &la);
  // Only prev is set. The add has to find 3 through the next pointer of 1 and join the new node to
  // both.
  n[1].a = {&n[0], nullptr};  // after 1
  ut_add_to_lst(&n[1], &n[1].a, nullptr);
  n[3].a = {nullptr, &n[0]};  // before 1: the caller fixes the anchor
  ut_add_to_lst(&n[3], &n[3].a, nullptr);
  // Without this the anchor would still point to 1 and the forward walk would miss 4, as the add
  // was given no anchor to update.
  la.first = &n[3];
  EXPECT_EQ(forward(la, oa), (std::vector<int>{4, 1, 2, 3}));
  EXPECT_EQ(backward(la, oa), (std::vector<int>{3, 2, 1, 4}));
  // Without an anchor a removal joins the neighbours and clears the link.
  ut_remove_from_lst(&n[1], &n[1].a, nullptr);
  EXPECT_EQ(n[1].a.prev, nullptr);
  EXPECT_EQ(n[1].a.next, nullptr);
  EXPECT_EQ(forward(la, oa), (std::vector<int>{4, 1, 3}));
}

TEST_F(Lists, VerifyFindsBrokenLinksAndReportsThem) {
  test::CapturedReports reports;
  for (int i = 0; i < 3; ++i) ut_add_to_lst(&n[i], &n[i].a, &la);
  // Going forward the chain is still whole; only the back pointer of 3 skips 2. Elements count
  // from 1, hence "#3" in the report.
  n[2].a.prev = &n[0];
  EXPECT_FALSE(ut_lnk_verify(&la, oa, nullptr, "Memory List"));
  n[2].a.prev = &n[1];
  // The link is repaired first, so each verify meets a single fault: here the chain ends at 3
  // while the anchor names 2.
  la.last = &n[1];
  EXPECT_FALSE(ut_lnk_verify(&la, oa, nullptr, "Memory List"));
  la.last = &n[2];
  // The links are good again; the callback refuses the value 2, which is element #2.
  EXPECT_FALSE(ut_lnk_verify(&la, oa, [](void* e) { return static_cast<Node*>(e)->value != 2; }, "Pool List"));
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"link verify - bad element (#3) of Memory List",
                                                        "link verify - bad last element of Memory List",
                                                        "link verify - bad element (#2) of Pool List"}));
  EXPECT_EQ(reports.all()[0].module, "UT");
}

TEST_F(Lists, NullArgumentsAreReportedAndChangeNothing) {
  test::CapturedReports reports;
  // One good element is linked first, so that the end of the test can show the list is untouched
  // by the four bad calls.
  ut_add_to_lst(&n[0], &n[0].a, &la);
  ut_add_to_lst(nullptr, &n[1].a, &la);
  ut_add_to_lst(&n[1], nullptr, &la);
  ut_remove_from_lst(nullptr, &n[0].a, &la);
  ut_remove_from_lst(&n[0], nullptr, &la);
  EXPECT_EQ(reports.texts(), (std::vector<std::string>{"ut_add_to_lst - elem is NULL", "ut_add_to_lst - elem_link NULL",
                                                        "ut_remove_from_lst - elem is NULL",
                                                        "ut_remove - elem_link NULL"}));
  EXPECT_EQ(forward(la, oa), std::vector<int>{1});
}

}  // namespace
}  // namespace vorn
