// vornseed on the orders application (tests/fixtures/orders): its
// dictionary, menu, two Input processes and subroutine are seeded and
// compiled at seed time. emdump's listings of the compiled Input processes
// show what their runs rely on: the customer file as primary file with its
// stamp fields, the region lookup, the two entry groups, the scrolling frame
// of the customer list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/seeded_suite.h"

namespace vorn {
namespace {

// The EM files are named by the processes' name stamps (9060 11 to 14).
constexpr const char* kMainEm = "LRS1HJ1D";
constexpr const char* kCustomersEm = "LRT1HJ1D";
constexpr const char* kCustomerListEm = "LRV1HJ1D";
constexpr const char* kMakeFilesEm = "LRW1HJ1D";

class SeedOrders : public test::SeededSuite<SeedOrders> {
 public:
  static std::vector<std::string> fixtures() { return {"orders"}; }

 protected:
  static std::string listing(const char* em) { return em_listing("ORD 01", em); }
};

bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The items of a listing in order, each as "name kind group lookup shown".
std::string items_of(const std::string& listing) {
  std::string out;
  auto value = [](const std::string& line, const std::string& key) {
    const size_t at = line.find(" " + key + "=");
    if (at == std::string::npos) return std::string("?");
    const size_t from = at + key.size() + 2;
    return line.substr(from, line.find(' ', from) == std::string::npos ? std::string::npos
                                                                       : line.find(' ', from) - from);
  };
  size_t at = listing.find("EM/IT:\n");
  if (at == std::string::npos) return out;
  for (at = listing.find('\n', at) + 1; at < listing.size() && listing.compare(at, 2, "  ") == 0;) {
    const size_t end = listing.find('\n', at);
    const std::string line = listing.substr(at, end - at);
    const size_t name = line.find("field_name=\"") + 12;
    out += line.substr(name, line.find('"', name) - name) + " kind " + value(line, "item_kind") + " group " +
           value(line, "priority") + " lookup " + value(line, "lookup_no") + " shown " +
           value(line, "file_lookup_no") + "\n";
    at = end + 1;
  }
  return out;
}

TEST_F(SeedOrders, EveryProcessIsCompiled) {
  for (const char* em : {kMainEm, kCustomersEm, kCustomerListEm, kMakeFilesEm}) {
    const std::string l = listing(em);
    EXPECT_TRUE(has(l, "status=0 ")) << em;
  }
}

// CUSTOMERS: the customer file is its primary file, opened to add, delete
// and change; it starts in add mode and keeps a modification log (its print
// prefix). The stamp fields are where the dictionary laid them out: the
// users at 44 and 47, the days (text CCYYMMDD, type 4, 8 bytes) at 50 and
// 58; the sequence number (the start item) is the 2-byte binary key at 0,
// four digits, raised by 1.
TEST_F(SeedOrders, TheCustomerProcessKnowsItsFileStampsAndSequenceNumber) {
  const std::string l = listing(kCustomersEm);
  EXPECT_TRUE(has(l, " proc_type=2 name=\"CUSTOMERS\" "));
  EXPECT_TRUE(has(l, " switches_106=[1,1,1] process_byte_109=49 "));
  EXPECT_TRUE(has(l, " primary_appl=\"ORD\" primary_file=\"CUSTOMER\" print_prefix=\"CUSTLOG\" "));
  EXPECT_TRUE(has(l, " user_stamp_164=44 user_stamp_168=47 "));
  EXPECT_TRUE(has(l, "date_stamps=[x32000000040008003c00"));
  EXPECT_TRUE(has(l, ",x3a000000040008003c00"));
  EXPECT_TRUE(has(l, " start_item_offset=0 start_item_value=x01000000000000000000000000000000 start_item_type=5 "
                     "start_item_length=2 start_item_element=[4,0] start_item_key=0 "));
  EXPECT_TRUE(has(l, "EM/PK:\n  key_no=0 fld_no=1 offset=0 length=2\n"));
}

// Entry group 1 is the number, the name and the region, whose lookup
// (number 1) the region's name shows; entry group 2 the account, the credit
// limit and the start date; the user stamps are shown only.
TEST_F(SeedOrders, TheCustomerScreenHasTwoEntryGroupsAndTheRegionLookup) {
  const std::string l = listing(kCustomersEm);
  EXPECT_TRUE(has(l, " frame_count=1 "));
  EXPECT_EQ(items_of(l),
            "CUST NO kind 1 group 1 lookup 0 shown 0\n"
            "CUST NAME kind 1 group 1 lookup 0 shown 0\n"
            "CUST REGION kind 1 group 1 lookup 1 shown 0\n"
            "REGION NAME kind 2 group 0 lookup 0 shown 1\n"
            "ACCOUNT REF kind 1 group 2 lookup 0 shown 0\n"
            "CREDIT LIMIT kind 1 group 2 lookup 0 shown 0\n"
            "START DATE kind 1 group 2 lookup 0 shown 0\n"
            "CREATED BY kind 1 group 0 lookup 0 shown 0\n"
            "CHANGED BY kind 1 group 0 lookup 0 shown 0\n");
  EXPECT_TRUE(has(l, "EM/DL:\n  lookup_no=1 "));
  EXPECT_TRUE(has(l, "  row 3: \"  Number:        Name:\"\n  row 4: \"  Region:\"\n"));
}

// CUSTOMER LIST: one frame, flagged as the scrolling frame, ten rows from
// row 4, whose image is the one row of a customer; inquire by default.
TEST_F(SeedOrders, TheCustomerListScrolls) {
  const std::string l = listing(kCustomerListEm);
  EXPECT_TRUE(has(l, " switches_106=[0,0,1] process_byte_109=51 "));
  EXPECT_TRUE(has(l, "EM/FR:\n  frame_class=0 frame_no=1 frame_id=1 frame_kind=1 frame_flag=1 zero_16=0 row=4 column=1 "
                     "rows=10 columns=80 "));
  EXPECT_EQ(items_of(l),
            "CUST NO kind 1 group 1 lookup 0 shown 0\n"
            "CUST NAME kind 1 group 0 lookup 0 shown 0\n"
            "CUST REGION kind 1 group 0 lookup 0 shown 0\n");
}

// The menu's hot keys start the three processes as subprocesses.
TEST_F(SeedOrders, TheMenuStartsTheThreeProcesses) {
  const std::string l = listing(kMainEm);
  for (const char* hot_key : {"option=49 request=x4f524430310243555354", "option=50 request=x4f524430310243555354",
                              "option=51 request=x4f52443031064d414b45"})
    EXPECT_TRUE(has(l, hot_key)) << hot_key;
}

}  // namespace
}  // namespace vorn
