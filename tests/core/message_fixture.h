// The message layer on a seeded data root: the sources under data/ and the
// small French language of tests/fixtures/language-fr, written through the
// file manager onto the front's test driver, and the message layer started.
#pragma once

#include <string>
#include <vector>

#include "session/messages.h"
#include "support/front_fixture.h"

namespace vorn::test {

class MessageTest : public FrontTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Selects a language (a copy of the code: la_slct may change it).
  bool select(const std::string& language, uint32_t level);
  // The translation of a number: without a buffer (width 0) or into width
  // characters.
  std::string xlate(uint32_t number, uint16_t width = 0, uint16_t* kind = nullptr);
  // Replaces the one record of a seeded file, or adds one.
  void rewrite_sysparm(const std::vector<uint8_t>& record);
  void add_appl(const std::vector<uint8_t>& record);
  std::vector<uint8_t> sysparm_record();
};

std::string text_of(const char* p, size_t n);
// A locale area: currency, flag, point, separator (blank where empty).
std::vector<uint8_t> locale_area(const std::string& date_mask, const std::string& currency, uint8_t flag,
                                 const std::string& point, const std::string& separator);

}  // namespace vorn::test
