// Domains compiled on their own and with their fields: stamps, borrowed
// domains of a second application with their tokens, the blank request, and
// what a changed domain makes stale.
#include <cstring>

#include "dictionary/dictionary_compile.h"
#include "dictionary/domain_compile.h"
#include "dictionary_fixture.h"

namespace vorn::test {
namespace {

const FieldLayout& M(const char* name) { return kDomain.field(name); }

Rec borrowed(const std::string& name, const std::string& appl, const std::string& source) {
  return domain_rec(name, 0, 0).text("source_appl", appl).text("source_name", source);
}

class DomainCompileTest : public DictionaryTest {
 protected:
  // TS2 lends a token domain HUE (tokens 1 RED, 2 GREEN, compiled with a
  // known stamp), a borrowed one, and a date.
  void lender() {
    add_appl("TS2");
    Rec hue = domain_rec("HUE", 4, 2, "XXXXXX").text("label", "SHADE OF COLOUR").num("compile_stamp", 0);
    put_stamp(hue.bytes().data(), M("compile_stamp").offset, 12345, 678);
    put(fd_domain, "TS2", {hue, borrowed("SECOND HAND", "TS3", "X"), domain_rec("DAY", 2, 3, "66/55/77")});
    put(fd_token, "TS2", {token_rec("HUE", 1, "RED"), token_rec("HUE", 2, "GREEN"), token_rec("OTHER", 1, "X")});
  }
  // Compiles one domain of TST as dd_get_dom does.
  bool compile_domain(const std::string& name) {
    dd_ctx& ctx = context();
    std::string key = "0" + name;
    key.resize(23, ' ');
    uint8_t domain[kDomain.size];
    EXPECT_EQ(dd_read(ctx.domain, 0, reinterpret_cast<const uint8_t*>(key.data()), 23, domain, sizeof domain, true),
              0u);
    return dd_cmpl_dom(ctx, domain);
  }
};

TEST_F(DomainCompileTest, ABorrowedDomainTakesItsSourceAndTokens) {
  lender();
  put(fd_domain, {borrowed("COLOUR", "TS2", "HUE")});
  put(fd_record, {record_rec("PAINT", kOrgPlain)});
  put(fd_field, {field_rec("SHADE", "COLOUR", "PAINT", 1)});
  compile("PAINT");
  EXPECT_TRUE(message_numbers().empty());
  EXPECT_EQ(reports.count(), 0u);

  const auto colour = domain("COLOUR");
  ASSERT_TRUE(colour);
  EXPECT_EQ(get_uint(colour->data(), M("eff_category")), 4u);
  EXPECT_EQ(get_uint(colour->data(), M("category")), 0u) << "it stays a borrowed one";
  EXPECT_EQ(text_at(*colour, M("edit_mask")), "XXXXXX");
  EXPECT_EQ(text_at(*colour, M("label")), "SHADE OF COLOUR");
  EXPECT_EQ(get_u32(colour->data(), M("compile_stamp").offset), 12345u) << "the source's stamp";
  // The tokens were copied under the local name; the token file was made.
  const auto tokens = all(fd_token);
  ASSERT_EQ(tokens.size(), 2u);
  EXPECT_EQ(text_at(tokens[0], kToken.field("domain")), "COLOUR");
  EXPECT_EQ(text_at(tokens[1], kToken.field("text")), "GREEN");
  const auto shade = element("SHADE");
  ASSERT_TRUE(shade);
  EXPECT_EQ(get_uint(shade->data(), kDelem.field("data_type")), 5u);
  EXPECT_EQ(get_uint(shade->data(), kDelem.field("length")), 1u);
  EXPECT_EQ(get_uint(shade->data(), kDelem.field("token_len")), 6u);
  EXPECT_EQ(text_at(*shade, kDelem.field("label")), "SHADE OF COLOUR");
}

TEST_F(DomainCompileTest, BorrowingThatCannotBeDone) {
  lender();
  Rec compiled_before = borrowed("KEPT", "TS9", "HUE");
  put_stamp(compiled_before.bytes().data(), M("compile_stamp").offset, 5, 6);
  put(fd_domain, {borrowed("OWN", "TST", "CODE"), borrowed("GONE", "TS2", "NOTHERE"),
                  borrowed("CHAIN", "TS2", "SECOND HAND"), borrowed("NO APPL", "TS9", "HUE"), compiled_before,
                  borrowed("NO FILE", "0LA", "HUE")});
  const struct {
    const char* name;
    bool ok;
    std::vector<uint32_t> messages;
  } cases[] = {
      {"OWN", false, {100540}},        // its own application
      {"GONE", false, {100740}},       // no such source domain
      {"CHAIN", false, {100190}},      // the source borrows itself
      {"NO APPL", false, {100730}},    // no APPL record of the source, never compiled
      {"KEPT", true, {}},              // ... compiled before: kept as it was
      {"NO FILE", false, {200340}},    // a system application without a DOMAIN file
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = domain(c.name);
    const size_t logged = log().size();
    EXPECT_EQ(compile_domain(c.name), c.ok);
    std::vector<uint32_t> got;
    const auto lines = log();
    for (size_t i = logged; i < lines.size(); ++i) got.push_back(lines[i].msg_no);
    EXPECT_EQ(got, c.messages);
    EXPECT_EQ(domain(c.name), before) << "the domain is unchanged";
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(DomainCompileTest, TheBlankRequestCompilesUnusedDomainsAndRefreshesBorrowedOnes) {
  lender();
  Rec done = domain_rec("DONE", 3, 0);
  put_stamp(done.bytes().data(), M("compile_stamp").offset, 1, 2);
  put(fd_domain, {domain_rec("UNUSED", 1, 2, "999"), domain_rec("USED", 1, 2, "999"), done,
                  borrowed("COLOUR", "TS2", "HUE"), borrowed("OWN", "TST", "USED")});
  put(fd_field, {field_rec("F", "USED", "ORDERS", 1)});
  create(fd_record);
  compile("        ");

  const auto unused = domain("UNUSED");
  EXPECT_FALSE(stamp_is_none(unused->data(), M("compile_stamp").offset));
  EXPECT_EQ(get_uint(unused->data(), M("eff_category")), 1u);
  EXPECT_TRUE(stamp_is_none(domain("USED")->data(), M("compile_stamp").offset)) << "left for its fields";
  EXPECT_EQ(get_u32(domain("DONE")->data(), M("compile_stamp").offset), 1u);
  // A borrowed domain takes the source's definition but stays uncompiled.
  const auto colour = domain("COLOUR");
  EXPECT_EQ(text_at(*colour, M("edit_mask")), "XXXXXX");
  EXPECT_EQ(text_at(*colour, M("name")), "COLOUR");
  EXPECT_EQ(text_at(*colour, M("source_name")), "HUE");
  EXPECT_EQ(get_uint(colour->data(), M("category")), 0u);
  EXPECT_TRUE(stamp_is_none(colour->data(), M("compile_stamp").offset));
  EXPECT_EQ(message_numbers(), std::vector<uint32_t>{100540});
  // A domain's message names it at level 2: here the application it names.
  EXPECT_EQ(log().at(0).level, 2);
  EXPECT_EQ(log().at(0).object, "TST");
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(DomainCompileTest, ARecompiledDomainMakesItsFilesAndWorkFieldsStale) {
  put(fd_domain, {domain_rec("CODE", 4, 1, "XXXX"), domain_rec("OTHER", 4, 1, "XXXX")});
  put(fd_record, {record_rec("ORDERS", kOrgPlain), record_rec("STOCK", kOrgPlain)});
  put(fd_field, {field_rec("A", "CODE", "ORDERS", 1), field_rec("B", "OTHER", "STOCK", 1),
                 field_rec("W", "CODE", "", 0)});
  compile("ORDERS");
  compile("STOCK");
  compile("*");
  ASSERT_FALSE(stamp_is_none(file_record("ORDERS")->data(), kFile.field("compile_stamp").offset));
  ASSERT_FALSE(stamp_is_none(field("W")->data(), kField.field("compile_stamp").offset));
  // CODE changes and is compiled again.
  ASSERT_TRUE(compile_domain("CODE"));
  EXPECT_TRUE(stamp_is_none(file_record("ORDERS")->data(), kFile.field("compile_stamp").offset));
  EXPECT_FALSE(stamp_is_none(file_record("STOCK")->data(), kFile.field("compile_stamp").offset));
  EXPECT_TRUE(stamp_is_none(field("W")->data(), kField.field("compile_stamp").offset));
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
