// Parameters "~1".."~9", centring, and message work files: adding
// messages, prepared records, and showing a list.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "core/bytes.h"
#include "core/message_record.h"
#include "files/driver_interface/record_calls.h"
#include "message_fixture.h"

namespace vorn::test {
namespace {

txt_desc td(const std::string& s) { return {static_cast<uint16_t>(s.size()), s.data()}; }

std::string subst(const std::string& src, const std::vector<std::string>& values, uint16_t width) {
  std::vector<txt_desc> descs;
  for (const std::string& v : values) descs.push_back(td(v));
  std::vector<const txt_desc*> parms;
  for (const txt_desc& d : descs) parms.push_back(&d);
  std::string out(width, '#');
  txt_desc dest{width, out.data()};
  const uint32_t used = la_subst_parms(&dest, td(src), parms);
  EXPECT_LE(used, width);
  return out;
}

TEST(MessageParameters, Substitution) {
  struct Case {
    std::string src;
    std::vector<std::string> parms;
    uint16_t width;
    std::string expected;
  };
  const std::vector<std::string> nine = {"a", "b", "c", "d", "e", "f", "g", "h", "i"};
  const Case cases[] = {
      // Trailing blanks of a parameter go; a marker beyond the count stays.
      {"Record ~1 of ~2 ~3", {"12  ", "40"}, 20, "Record 12 of 40 ~3  "},
      // An all-blank parameter gives its first character, an empty one nothing.
      {"[~1][~2]", {"   ", ""}, 8, "[ ][]   "},
      // "~0", a lone "~" at the end and a marker used twice.
      {"~0~1~1~", {"x"}, 6, "~0xx~ "},
      {"~9~1", nine, 4, "ia  "},
      // The destination full stops the copy.
      {"Record ~1 of ~2", {"12345", "40"}, 10, "Record 123"},
  };
  for (const Case& c : cases) EXPECT_EQ(subst(c.src, c.parms, c.width), c.expected) << c.src;
}

using MessageLists = MessageTest;

// Every record of a message work file in key order: {key, kind, text}.
struct ListRecord {
  uint32_t key;
  uint16_t kind;
  std::string text;
  bool operator==(const ListRecord&) const = default;
};
// Every record of a message work file by its key 1.
std::vector<std::vector<uint8_t>> records_of(arb* file) {
  std::vector<std::vector<uint8_t>> out;
  std::vector<uint8_t> rec(2000);
  file->key_number = 1;
  file->mode = arb_mode::kFirst;
  if (!record_calls.start(file)) return out;
  file->record = rec.data();
  file->buffer_size = static_cast<uint16_t>(rec.size());
  for (file->mode = 0; record_calls.read_next(file); file->mode = 0)
    out.emplace_back(rec.begin(), rec.begin() + file->record_length);
  file->record = nullptr;
  return out;
}

std::vector<ListRecord> list_of(arb* file) {
  std::vector<ListRecord> out;
  for (const auto& r : records_of(file)) {
    const std::optional<MessageRecord> m = decode_message_record(r);
    EXPECT_TRUE(m && m->whole);
    if (m) out.push_back({m->seq_key, m->kind, std::string(m->text)});
  }
  return out;
}

TEST_F(MessageLists, Centring) {
  ASSERT_TRUE(select("00", 1));
  ASSERT_TRUE(select("FR", 2));
  std::string field(20, '#');
  txt_desc dest{20, field.data()};
  EXPECT_TRUE(la_center(&dest, 900010));
  EXPECT_EQ(field, "    Texte simple    ");
  const std::string one = "7  ";
  const txt_desc p1 = td(one);
  const txt_desc* parms[] = {&p1};
  std::string wide(40, '#');
  txt_desc wide_dest{40, wide.data()};
  uint16_t kind = 0;
  EXPECT_TRUE(la_center(&wide_dest, 900020, &kind, parms));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(wide, "     AVERTISSEMENT - Fichier 7 vide     ");
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MessageLists, AddedMessagesKeepKeyKindAndSubstitutedText) {
  ASSERT_TRUE(select("00", 1));
  ASSERT_TRUE(select("FR", 2));
  arb* list = la_create_fi(60, 1);
  ASSERT_NE(list, nullptr);
  const std::string a = "12  ", b = "40";
  const txt_desc pa = td(a), pb = td(b);
  const txt_desc* parms[] = {&pa, &pb};
  EXPECT_TRUE(la_add_msg(list, 900030, 20, parms));
  EXPECT_TRUE(la_add_msg(list, 900010, 10));
  EXPECT_EQ(list_of(list), (std::vector<ListRecord>{{10, 0, "Texte simple"},
                                                   {20, 2, "ERREUR - Enregistrement 12 de 40 ~3"}}));
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MessageLists, PreparedRecordsAndTheirLengthCheck) {
  ASSERT_TRUE(select("00", 1));
  arb* list = la_create_fi(60, 1);
  ASSERT_NE(list, nullptr);
  // kind 2, text "Row ~1" (6), then two bytes the caller keeps after it.
  std::vector<uint8_t> prepared(8 + 6 + 2, 0);
  put_u16(prepared.data(), 4, 2);
  put_u16(prepared.data(), 6, 6);
  std::memcpy(prepared.data() + 8, "Row ~1", 6);
  prepared[14] = 0xAB;
  prepared[15] = 0xCD;
  list->record = prepared.data();
  list->record_length = static_cast<uint16_t>(prepared.size());
  const std::string row = "7";
  const txt_desc p = td(row);
  const txt_desc* parms[] = {&p};
  EXPECT_TRUE(la_add_msg(list, 0, 5, parms));
  EXPECT_EQ(list->record, prepared.data());  // the caller's buffer is put back
  EXPECT_EQ(list->record_length, prepared.size());

  // A text length beyond the record: reported, and nothing is written.
  put_u16(prepared.data(), 6, 9);
  EXPECT_FALSE(la_add_msg(list, 0, 6));
  EXPECT_TRUE(reports.contains("la_add_msg() - message length invalid"));

  const auto records = records_of(list);
  ASSERT_EQ(records.size(), 1u);
  const std::vector<uint8_t> expected = {5, 0, 0, 0, 2, 0, 5, 0, 'R', 'o', 'w', ' ', '7', 0xAB, 0xCD};
  EXPECT_EQ(records[0], expected);
}

// A text longer than the records of its file is cut to them, its length
// word telling the length kept (a longer record would be stored cut with a
// length reaching past it); la_empty_fi empties the file by its own key.
TEST_F(MessageLists, TextsAreCutToTheirFileAndAFileEmpties) {
  ASSERT_TRUE(select("00", 1));
  arb* list = la_create_fi(20, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(la_text_width(list), 20);
  const std::string long_value(50, 'L');
  const txt_desc pl = td(long_value);
  const txt_desc* parms[] = {&pl, &pl};
  EXPECT_TRUE(la_add_msg(list, 900030, 1, parms));
  EXPECT_TRUE(la_add_msg(list, 900010, 2));
  const auto records = records_of(list);
  ASSERT_EQ(records.size(), 2u);
  for (const std::vector<uint8_t>& r : records) {
    const std::optional<MessageRecord> m = decode_message_record(r);
    ASSERT_TRUE(m);
    EXPECT_TRUE(m->whole);
    EXPECT_LE(m->text.size(), 20u);
  }
  EXPECT_EQ(decode_message_record(records[0])->text.size(), 20u);
  EXPECT_TRUE(la_empty_fi(list));
  EXPECT_TRUE(records_of(list).empty());
  EXPECT_EQ(reports.count(), 0u);
}

// A batch fills its list and empties it again after every record: the
// emptying stops once the memory file counts no records, and the next key
// of an empty list is 1 without a read. Each round leaves exactly the
// messages added since the last emptying, keyed on from 1.
TEST_F(MessageLists, AListEmptiedAndRefilledKeysFromOneAgain) {
  ASSERT_TRUE(select("00", 1));
  arb* list = la_create_fi(40, 1);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(la_next_key(list), 1u);
  for (const size_t messages : {1u, 3u, 0u, 2u, 1u}) {
    SCOPED_TRACE(messages);
    for (size_t i = 0; i < messages; ++i) {
      const uint32_t key = la_next_key(list);
      EXPECT_EQ(key, i + 1);
      EXPECT_TRUE(la_add_msg(list, 900010, key));
    }
    const auto records = records_of(list);
    ASSERT_EQ(records.size(), messages);
    for (size_t i = 0; i < messages; ++i) EXPECT_EQ(decode_message_record(records[i])->seq_key, i + 1);
    EXPECT_EQ(la_next_key(list), messages + 1);
    EXPECT_TRUE(la_empty_fi(list));
    EXPECT_TRUE(records_of(list).empty());
    EXPECT_EQ(la_next_key(list), 1u);
  }
  EXPECT_EQ(reports.count(), 0u);
}

TEST_F(MessageLists, BadArguments) {
  ASSERT_TRUE(select("00", 1));
  arb* list = la_create_fi(80, 1);
  ASSERT_NE(list, nullptr);
  const txt_desc* with_null[] = {nullptr};
  EXPECT_FALSE(la_add_msg(list, 580, 1, with_null));
  EXPECT_TRUE(reports.contains("la_add_msg() - bad arg"));
  // Ten parameters: reported, the first nine are used.
  std::vector<std::string> values = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  std::vector<txt_desc> descs;
  for (const auto& v : values) descs.push_back(td(v));
  std::vector<const txt_desc*> ten;
  for (const auto& d : descs) ten.push_back(&d);
  EXPECT_TRUE(la_add_msg(list, 580, 2, ten));
  EXPECT_TRUE(reports.contains("la_add_msg() - too many parameters"));
  EXPECT_EQ(list_of(list).size(), 1u);
}

TEST_F(MessageLists, WorkFilesAreNamedByACounterAndBelongToTheirLevel) {
  auto name_of = [](arb* a) { return std::string(reinterpret_cast<const char*>(a->owner->current->file->lfn) + 13, 8); };
  ASSERT_TRUE(select("00", 1));
  const BlockCounts before = count_blocks();
  arb* first = la_create_fi(40, 2);
  arb* second = la_create_fi(40, 2);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(name_of(first), "00000001");
  EXPECT_EQ(name_of(second), "00000002");
  EXPECT_TRUE(la_add_msg(second, 580, 1));
  fm_clr_scope(2);
  EXPECT_EQ(count_blocks(), before);
}

// Stands for the window manager: records what la_show_msg shows and
// answers with the option codes given.
struct FakeWindows : MessageWindowHost {
  std::vector<uint16_t> answers;
  int rows = 0, cols = 0, shows = 0;
  std::vector<std::string> written;
  std::string status_line;
  bool surface = false, status_attached = false;
  bool create_surface(int r, int c) override {
    rows = r;
    cols = c;
    return surface = true;
  }
  bool attach_window() override { return true; }
  bool write_rows(const std::vector<std::string>& r) override {
    written = r;
    return true;
  }
  bool write_status_line(const std::string& line) override {
    status_line = line;
    return status_attached = true;
  }
  bool show(uint16_t* option, uint32_t* result) override {
    *option = answers.at(static_cast<size_t>(shows++));
    *result = 42;
    return true;
  }
  bool destroy_surface() override { return !(surface = false); }
  bool detach_status_line() override { return !(status_attached = false); }
};

TEST_F(MessageLists, ShowingAList) {
  ASSERT_TRUE(select("00", 1));
  ASSERT_TRUE(select("FR", 2));
  arb* list = la_create_fi(60, 1);
  ASSERT_NE(list, nullptr);
  FakeWindows windows;
  set_message_window_host(&windows);
  uint16_t option = 0;
  EXPECT_EQ(la_show_msg(list, &option), 0u);  // nothing to show
  EXPECT_EQ(windows.shows, 0);

  EXPECT_TRUE(la_add_msg(list, 900040, 2));
  EXPECT_TRUE(la_add_msg(list, 900010, 1));
  windows.answers = {305, 274};  // an option that does not end the show, then END
  EXPECT_EQ(la_show_msg(list, &option), 42u);
  EXPECT_EQ(option, 274);
  EXPECT_EQ(windows.shows, 2);
  EXPECT_EQ(windows.rows, 2);
  EXPECT_EQ(windows.cols, 25);
  EXPECT_EQ(windows.written, (std::vector<std::string>{"Texte simple             ", "ERREUR - Erreur du disque"}));
  const std::string prompt = "ENTREE ou FIN pour continuer.";
  EXPECT_EQ(windows.status_line, std::string((80 - prompt.size()) / 2, ' ') + prompt +
                                     std::string(80 - prompt.size() - (80 - prompt.size()) / 2, ' '));
  EXPECT_FALSE(windows.surface);
  EXPECT_FALSE(windows.status_attached);

  set_message_window_host(nullptr);
  EXPECT_EQ(la_show_msg(list, &option), 0u);
  EXPECT_TRUE(reports.contains("la_show_msg - wm_create_srf"));
}

}  // namespace
}  // namespace vorn::test
