/*
 * Seeds a data root through the file manager, starts the message layer on it, and gives tests
 * helpers to translate numbers and change system records. TearDown ends the message layer and
 * drops the remembered tokens and parameters before the base fixture goes down. The helpers that
 * write records also forget the parameters, so that the next reader does not get old values.
 */
#include "message_fixture.h"

#include <cstring>

#include "session/option_tokens.h"
#include "session/system_params.h"
#include "core/system_records.h"
#include "files/driver_interface/record_calls.h"
#include "support/seeded_root.h"
#include "vornseed/seed_run.h"

namespace vorn::test {

namespace {

const std::string kSourceDir = VORN_SOURCE_DIR;

// Each call gives a new descriptor, because opening or creating the file leaves its handle and
// status in it.
fdb sysparm_fdb() {
  fdb fd;
  fd_sysparm(fd);
  return fd;
}

}  // namespace

void MessageTest::SetUp() {
  FrontTest::SetUp();
  std::vector<seed::SeedError> errors;
  // The messages, tokens and system files; not the dictionaries, whose
  // compile needs record locks the test driver does not keep.
  std::vector<std::string> sources = test::data_sources(false);
  for (const std::string& s : seed::find_sources(kSourceDir + "/tests/fixtures/language-fr", errors)) sources.push_back(s);
  ASSERT_TRUE(errors.empty());
  seed::FileManagerSink sink;
  const seed::SeedReport report = seed::seed_sources(sources, sink);
  // Seed errors are all listed before finish is checked; if that fails, SetUp returns and la_init
  // is not reached.
  for (const seed::SeedError& e : report.errors) ADD_FAILURE() << e.text();
  std::string error;
  ASSERT_TRUE(sink.finish(error)) << error;
  la_init();
}

void MessageTest::TearDown() {
  la_end();
  ut_forget_token_file();
  pi_forget_params();
  FrontTest::TearDown();
}

bool MessageTest::select(const std::string& language, uint32_t level) {
  // Only the first two characters count; at() throws when there are fewer.
  char code[2] = {language.at(0), language.at(1)};
  return la_slct(code, level);
}

std::string MessageTest::xlate(uint32_t number, uint16_t width, uint16_t* kind) {
  // The '#' filling makes bytes that la_xlate did not write visible, which is why the whole buffer
  // is returned and not just length characters.
  std::string buffer(width, '#');
  txt_desc dest{width, width ? buffer.data() : nullptr};
  const uint32_t length = la_xlate(number, &dest, kind);
  // With width 0 the descriptor goes in without a buffer, and the text is read from wherever
  // la_xlate pointed it.
  if (!width) return std::string(dest.text ? dest.text : "", length);
  EXPECT_LE(length, width);
  return buffer;
}

std::vector<uint8_t> MessageTest::sysparm_record() {
  fdb fd = sysparm_fdb();
  EXPECT_TRUE(fm_open(fd, ctl.sys_level, 0x880, 15, 15));
  std::vector<std::vector<uint8_t>> all = read_all(fd.arb);
  EXPECT_TRUE(fm_close(fd.arb, 0));
  // An empty vector means that the file holds no record.
  return all.empty() ? std::vector<uint8_t>{} : all.front();
}

void MessageTest::rewrite_sysparm(const std::vector<uint8_t>& record) {
  fdb fd = sysparm_fdb();
  // A file that is not there yet is as good as a scratched one; any other failure ends the helper.
  ASSERT_TRUE(fm_scratch(fd, 0x880) || fd.status == kFmFileNotFound) << fd.status;
  ASSERT_TRUE(fm_create(fd, ctl.sys_level, 0, 0x882, 15, 15));
  ASSERT_TRUE(write_bytes(fd.arb, record));
  EXPECT_TRUE(fm_close(fd.arb, 0));
  pi_forget_params();
}

void MessageTest::add_appl(const std::vector<uint8_t>& record) {
  // Writes through the handle already held in ctl, so that file must be open, and its other
  // records stay.
  ASSERT_TRUE(write_bytes(static_cast<arb*>(ctl.appl_arb), record));
  pi_forget_params();
}

std::string text_of(const char* p, size_t n) { return std::string(p, n); }

std::vector<uint8_t> locale_area(const std::string& date_mask, const std::string& currency, uint8_t flag,
                                 const std::string& point, const std::string& separator) {
  std::vector<uint8_t> area(kLocaleArea.size, ' ');
  put_text(area.data(), kLocaleArea.field("date_mask"), date_mask);
  put_text(area.data(), kLocaleArea.field("currency"), currency);
  // The flag is stored as a number, not as a character, over the blank put there first.
  put_uint(area.data(), kLocaleArea.field("currency_flag"), flag);
  put_text(area.data(), kLocaleArea.field("decimal_point"), point);
  put_text(area.data(), kLocaleArea.field("separator"), separator);
  return area;
}

}  // namespace vorn::test
