// The work files a report hands to the standard processes: a file made
// anew for the next group holds only that group's records for a reader
// that opens it, even when a reader of the earlier group still held it
// open (a standard process keeps its stream between the groups it
// prints); and STDHSUB's record as the standard subheading reads it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "conversions/conversion_test_support.h"
#include "core/file_description.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "runtime/report/output/report_work_files.h"
#include "runtime/report/output/subheading_records.h"

namespace vorn::test {
namespace {

constexpr uint32_t kLevel = 1;
constexpr uint8_t kReadOnly = 1, kFullShare = 15;

// A standard process's stream on the file: opened by its name.
arb* open_as_reader() {
  fdb fd;
  fd_init(fd, kMemoryFile, kStdhsubSize, 0, nullptr, 0);
  fd_name_user(fd, "0LA", "00", "STDHSUB", kLevel);
  EXPECT_TRUE(fm_open(fd, kLevel, 0, kReadOnly, kFullShare)) << fd.status;
  return fd.arb;
}

std::vector<std::string> texts(arb* file) {
  std::vector<std::string> out;
  StdhsubRecord r{};
  uint16_t length = 0;
  if (!start_at(file, 0, nullptr, 0)) return out;
  while (read_next_into(file, r.data(), static_cast<uint16_t>(r.size()), &length)) {
    std::string text(reinterpret_cast<const char*>(r.data()), r.size());
    out.push_back(text.erase(text.find_last_not_of(' ') + 1));
  }
  return out;
}

void write_texts(arb* file, std::initializer_list<const char*> list) {
  for (const char* t : list) {
    const StdhsubRecord r = stdhsub_record(t);
    EXPECT_TRUE(write_from(file, r.data(), static_cast<uint16_t>(r.size()))) << file->status;
  }
}

TEST(ReportWorkFiles, AFileMadeAnewHoldsOnlyTheNewGroupEvenWhileAnEarlierReaderHeldIt) {
  const ConversionEngine engine;
  arb* report = nullptr;
  ASSERT_TRUE(recreate_report_file(report, "STDHSUB", kStdhsubSize, kLevel, 0, "create failed"));
  write_texts(report, {"REGION", "EA"});
  arb* first_reader = open_as_reader();
  ASSERT_NE(first_reader, nullptr);
  EXPECT_EQ(texts(first_reader), (std::vector<std::string>{"REGION", "EA"}));

  // The next group: the earlier reader's stream goes with the old file.
  ASSERT_TRUE(recreate_report_file(report, "STDHSUB", kStdhsubSize, kLevel, 0, "create failed"));
  write_texts(report, {"REGION", "NO"});
  arb* second_reader = open_as_reader();
  ASSERT_NE(second_reader, nullptr);
  EXPECT_EQ(texts(second_reader), (std::vector<std::string>{"REGION", "NO"}));

  EXPECT_TRUE(fm_close(second_reader, 0));
  remove_report_file(report);
  EXPECT_EQ(report, nullptr);
}

TEST(ReportWorkFiles, StdhsubRecordsAreTextsBlankPaddedAndCutTo255) {
  const StdhsubRecord shortened = stdhsub_record("REGION");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(shortened.data()), 255), "REGION" + std::string(249, ' '));
  const StdhsubRecord cut = stdhsub_record(std::string(300, 'x'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(cut.data()), 255), std::string(255, 'x'));
}

}  // namespace
}  // namespace vorn::test
