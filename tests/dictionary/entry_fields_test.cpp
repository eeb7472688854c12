// The ENTRY record of "0LA" as the seed compiles it from data/: its
// fields lie where the scan and the debugger put their bytes. The record's
// lists are one text, and substrings name the places the choice, prompt
// and trigger processes show, over each other where the engine's uses
// overlap; the debugger's list files have the records its routines write.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/design_records.h"
#include "core/system_files.h"
#include "dictionary_fixture.h"
#include "runtime/debugger/watch_list.h"
#include "runtime/scan/scan_record.h"

namespace vorn::test {
namespace {

const FieldLayout& E(const char* name) { return kElement.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t num(const std::vector<uint8_t>& rec, const FieldLayout& f) { return get_uint(rec.data(), f); }

class EntryFields : public DictionaryTest {
 protected:
  bool with_system_dictionaries() const override { return true; }
  std::map<std::string, std::vector<uint8_t>> by_name(DesignFileBuilder build, const FieldLayout& name) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (auto& rec : all(build, "0LA", "00")) out[text_at(rec, name)] = rec;
    return out;
  }
};

TEST_F(EntryFields, LieOverTheEnginesPlaces) {
  const auto elements = by_name(fd_element, E("name"));
  const auto files = by_name(fd_file, R("name"));
  struct Case {
    const char* name;
    size_t offset, length, occurs;
    uint64_t element_class, data_type;  // data type 1 alpha, 5 binary
  } cases[] = {
      {"ENTRY ATTRIBUTE 1", 0, 1, 1, 1, 1},
      {"ENTRY ATTRIBUTE 2", 1, 1, 1, 1, 1},
      {"ENTRY DUPLICATE", 2, 1, 1, 1, 1},
      {"ENTRY ACCESS PATH", entry_at::kChosenPath, 1, 1, 1, 5},
      {"ENTRY ACCESS PATHS", entry_at::kTexts, kEntryTextWidth, kEntryTexts, 4, 1},
      {"ENTRY KEY APPL", entry_at::kKeyApplication, 3, 1, 4, 1},
      {"ENTRY KEY NAME", entry_at::kKeyName, 22, 1, 4, 1},
      {"ENTRY KEY VALUES", entry_at::kKeyValues, kEntrySlotWidth, kEntryKeySlots, 4, 1},
      {"ENTRY FILE CHOICE", entry_at::kChosenFile, 1, 1, 1, 5},
      {"ENTRY TRIGGER APPL", watch_trigger::kApplication, 3, 1, 4, 1},
      {"ENTRY TRIGGER FIELD", watch_trigger::kField, 22, 1, 4, 1},
      {"ENTRY RESTRUCT STAT1", 884, 4, 1, 1, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(elements.count(c.name));
    const std::vector<uint8_t>& e = elements.at(c.name);
    EXPECT_EQ(text_at(e, E("file_name")), "ENTRY");
    EXPECT_EQ(num(e, E("offset")), c.offset);
    EXPECT_EQ(num(e, E("length")), c.length);
    EXPECT_EQ(num(e, E("occurs")), c.occurs);
    EXPECT_EQ(num(e, E("elem_class")), c.element_class);
    EXPECT_EQ(num(e, E("data_type")), c.data_type);
  }
  // The fields of their domains describe every byte once, from the first
  // to the last; each substring lies inside the field it redefines.
  std::map<uint64_t, const std::vector<uint8_t>*> own;
  for (const auto& [name, e] : elements)
    if (text_at(e, E("file_name")) == "ENTRY" && num(e, E("elem_class")) == 1)
      EXPECT_TRUE(own.emplace(num(e, E("offset")), &e).second) << name;
  uint64_t next = 0;
  for (const auto& [offset, e] : own) {
    EXPECT_EQ(offset, next) << text_at(*e, E("name"));
    next = offset + num(*e, E("length")) * num(*e, E("occurs"));
  }
  EXPECT_EQ(next, kEntryRecord.size);
  for (const auto& [name, e] : elements) {
    if (text_at(e, E("file_name")) != "ENTRY" || num(e, E("elem_class")) != 4) continue;
    const std::vector<uint8_t>& lists = elements.at(text_at(e, E("ref_name")));
    EXPECT_GE(num(e, E("offset")), num(lists, E("offset"))) << name;
    EXPECT_LE(num(e, E("offset")) + num(e, E("length")) * num(e, E("occurs")),
              num(lists, E("offset")) + num(lists, E("length")))
        << name;
  }
  const std::pair<const char*, uint64_t> lengths[] = {
      {"ENTRY", kEntryRecord.size}, {"WATCHES", kWatchListRecord.size}, {"STACK", 55}};
  for (const auto& [name, length] : lengths) {
    ASSERT_TRUE(files.count(name)) << name;
    EXPECT_EQ(num(files.at(name), R("rec_len")), length) << name;
  }
}


}  // namespace
}  // namespace vorn::test
