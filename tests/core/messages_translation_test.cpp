// Translation of message numbers: prefixes by kind, buffers, the last
// system error and its log, and err_report's use of the translation.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/status/sys_error_text.h"
#include "message_fixture.h"
#include "platform/notice.h"

namespace vorn::test {
namespace {

using Translation = MessageTest;

TEST_F(Translation, PrefixesByKind) {
  ASSERT_TRUE(select("00", 1));
  ASSERT_TRUE(select("FR", 2));
  struct Case {
    uint32_t number;
    uint16_t kind;
    std::string text;
  };
  // The French warning label is longer than "WARNING": the prefix follows it.
  const Case cases[] = {
      {900010, 0, "Texte simple"},
      {900020, 1, "AVERTISSEMENT - Fichier ~1 vide"},
      {900030, 2, "ERREUR - Enregistrement ~1 de ~2 ~3"},
      {900040, 3, "ERREUR - Erreur du disque"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    uint16_t kind = 99;
    EXPECT_EQ(xlate(c.number, 0, &kind), c.text);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(xlate(c.number, 40), c.text + std::string(40 - c.text.size(), ' '));
    // A buffer shorter than the text takes what fits.
    EXPECT_EQ(xlate(c.number, 10), c.text.substr(0, 10));
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(Translation, EnglishWarningIntoABuffer) {
  ASSERT_TRUE(select("00", 1));
  std::string buffer(40, '#');
  txt_desc dest{40, buffer.data()};
  const std::string expected = "WARNING - There are no more records.";
  EXPECT_EQ(la_xlate(200360, &dest), expected.size());
  EXPECT_EQ(buffer, expected + std::string(40 - expected.size(), ' '));
  // err_report translates through the selected language.
  err_report(200360, "fm_rdnxt failed", "XX", 1);
  EXPECT_TRUE(reports.contains("fm_rdnxt failed - WARNING - There are no more records."));
}

TEST_F(Translation, NumbersWithoutRecordAndWithoutLanguage) {
  // Before a language is selected: reported, length 0.
  txt_desc dest{};
  EXPECT_EQ(la_xlate(580, &dest), 0u);
  EXPECT_TRUE(reports.contains("Message text not accessed - error '580'"));
  EXPECT_EQ(la_xlate(580, nullptr), 0u);
  EXPECT_TRUE(reports.contains("la_xlate() - no msg_txt descriptor"));
  reports.clear();

  ASSERT_TRUE(select("00", 1));
  uint16_t kind = 0;
  EXPECT_EQ(xlate(123450, 0, &kind), "ERROR - Unable to translate message: 123450 (200450,0)");
  EXPECT_EQ(kind, 3);
  EXPECT_EQ(reports.count(), 0u);  // a missing message is not an internal error
}

TEST_F(Translation, LastSystemErrorIsMessage200650) {
  ASSERT_TRUE(select("00", 1));
  EXPECT_EQ(xlate(200650), "ERROR - The operating system reported an error.");
  // A text recorded before the message layer started is kept.
  la_end();
  record_system_error_text("open of CUSTOMER failed", 0);
  la_init();
  ASSERT_TRUE(select("00", 1));
  EXPECT_EQ(xlate(200650), "ERROR - *open of CUSTOMER failed");
  la_sys_err("disk full", 0);
  uint16_t kind = 0;
  EXPECT_EQ(xlate(200650, 0, &kind), "ERROR - *disk full");
  EXPECT_EQ(kind, 3);
  // The file layers record through the same seam.
  record_system_error_text(nullptr, 28);
  EXPECT_EQ(xlate(200650), "ERROR - *System Error 28 Reported");
  // A longer text than any before.
  const std::string long_text(700, 'x');
  la_sys_err(long_text.c_str(), 0);
  EXPECT_EQ(xlate(200650), "ERROR - *" + long_text);
}

TEST_F(Translation, SystemErrorLogGetsEachTextAsItIs) {
  const std::string log = root.path() + "/errors.log";
  std::ofstream(log) << "left from an earlier run\n";
  setenv("VORN_SYS_ERR_LOG", log.c_str(), 1);
  la_init();  // opens the log, emptied
  la_sys_err("disk full\n", 0);
  // The notice appends its reports to the same log: no line overwrites
  // another.
  show_notice("VORN", "a report\n");
  unsetenv("VORN_SYS_ERR_LOG");
  record_system_error_text(nullptr, 17);
  // Flushed at once: readable while the log is still open.
  std::stringstream content;
  content << std::ifstream(log).rdbuf();
  EXPECT_EQ(content.str(), "disk full\nVORN: a report\nSystem Error 17 Reported");
}

}  // namespace
}  // namespace vorn::test
