// An application's data file on the native driver, reached the way every
// component reaches it: through the file manager (fm_create, fm_open,
// fm_close, fm_scratch and the record calls), with the system and design
// files native files too; and holds between two running copies.
#include <filesystem>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/recovery_levels.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/native/native_driver.h"
#include "files/driver_interface/record_calls.h"
#include "support/fork_child.h"
#include "front_fixture.h"

namespace vorn::test {
namespace {

using namespace arb_mode;

constexpr std::array<uint32_t, 2> kStamp = {0x20240101, 0x00123456};
constexpr std::array<uint32_t, 2> kCompile = {0x11, 0x22};

std::vector<uint8_t> order(uint32_t id, const std::string& text) {
  std::vector<uint8_t> rec = record_of(32);
  put_u32(rec.data(), 0, id);
  std::memcpy(rec.data() + 4, text.data(), std::min<size_t>(text.size(), 28));
  return rec;
}

// The data files under dir whose names begin with prefix.
size_t data_files_named(const std::string& dir, const std::string& prefix) {
  size_t n = 0;
  if (!std::filesystem::is_directory(dir)) return 0;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    const std::string name = e.path().filename().string();
    n += name.rfind(prefix, 0) == 0 && e.path().extension() == ".dat";
  }
  return n;
}

std::string text_of(const std::vector<uint8_t>& rec) {
  std::string t(rec.begin() + 4, rec.end());
  return t.substr(0, t.find_last_not_of(std::string(" \0", 2)) + 1);
}

// Reads the order with id (mode bits added to key-equal) into the arb's own
// buffer; its text, or "#status".
std::string read_order(arb* a, uint32_t id, uint16_t mode = 0) {
  uint8_t key[4];
  put_u32(key, 0, id);
  a->key = key;
  a->key_length = 4;
  a->key_number = 0;
  a->mode = static_cast<uint16_t>(mode | kKeyFromBuffer | kKeyEqual);
  const bool ok = record_calls.read(a);
  a->key = nullptr;
  if (!ok) return "#" + std::to_string(a->status);
  return text_of({a->record, a->record + 32});
}

bool store(arb* a, const std::vector<uint8_t>& rec, bool (*call)(arb*)) {
  std::memcpy(a->record, rec.data(), rec.size());
  a->record_length = static_cast<uint16_t>(rec.size());
  a->mode = 0;
  return call(a);
}

class NativeFront : public FrontTest {
 protected:
  void SetUp() override {
    start_engine();
    seed_dictionary();
    add_dictionary_file("ORDERS", kStamp, kCompile);
  }
  void TearDown() override {
    fm_clr_scope(0);
    FrontTest::TearDown();
    fd_cache_shutdown();
  }
  // A fresh engine whose file manager runs on the native driver in the
  // temporary data root.
  void start_engine() { start_on_native_driver(); }
  // Opens ORDERS (creating it with create) and gives its arb a buffer.
  arb* orders(bool create, uint32_t options = 0) {
    d_ = data_file("ORDERS");
    const bool ok = create ? fm_create(d_.fd, ctl.sys_level, 0, options | fm_option::kKeepOpen, 15, 15)
                           : fm_open(d_.fd, ctl.sys_level, options, 15, 15);
    EXPECT_TRUE(ok) << d_.fd.status;
    if (!ok) return nullptr;
    buffers_.emplace_back(32);
    d_.fd.arb->record = buffers_.back().data();
    d_.fd.arb->buffer_size = 32;
    return d_.fd.arb;
  }
  std::string data_path() const { return root.path() + "/DB1/TST/Data/ORDERS"; }

  Description d_;
  std::vector<std::vector<uint8_t>> buffers_;
};

TEST_F(NativeFront, ADataFileIsCreatedWrittenReadRewrittenDeletedAndScratched) {
  arb* a = orders(true);
  ASSERT_NE(a, nullptr);
  EXPECT_TRUE(std::filesystem::exists(data_path() + ".dat"));
  EXPECT_TRUE(std::filesystem::exists(data_path() + ".key"));
  for (uint32_t id : {30u, 10u, 20u}) ASSERT_TRUE(store(a, order(id, "order " + std::to_string(id)), record_calls.write));
  EXPECT_FALSE(store(a, order(20, "again"), record_calls.write));
  EXPECT_EQ(a->status, kFmDuplicateKey);
  ASSERT_TRUE(fm_close(a, 0));

  a = orders(false);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(read_all(a), (std::vector<std::vector<uint8_t>>{order(10, "order 10"), order(20, "order 20"),
                                                            order(30, "order 30")}));
  EXPECT_EQ(read_order(a, 20), "order 20");
  EXPECT_EQ(read_order(a, 25), "#200450");
  EXPECT_FALSE(store(a, order(20, "changed"), record_calls.rewrite));  // no hold
  EXPECT_EQ(a->status, kFmNotHeld);
  EXPECT_EQ(read_order(a, 20, kHold), "order 20");
  ASSERT_TRUE(store(a, order(20, "changed"), record_calls.rewrite)) << a->status;
  EXPECT_EQ(read_order(a, 10, kHold), "order 10");
  a->mode = 0;
  ASSERT_TRUE(record_calls.del(a)) << a->status;
  ASSERT_TRUE(fm_close(a, 0));

  a = orders(false);
  EXPECT_EQ(read_all(a), (std::vector<std::vector<uint8_t>>{order(20, "changed"), order(30, "order 30")}));
  ASSERT_TRUE(fm_close(a, 0));
  Description s = data_file("ORDERS");
  ASSERT_TRUE(fm_scratch(s.fd, 0)) << s.fd.status;
  EXPECT_FALSE(std::filesystem::exists(data_path() + ".dat"));
  EXPECT_FALSE(std::filesystem::exists(data_path() + ".key"));
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(NativeFront, ACreateOfAnExistingFileKeepsItsRecords) {
  arb* a = orders(true);
  ASSERT_TRUE(store(a, order(1, "kept"), record_calls.write));
  ASSERT_TRUE(fm_close(a, 0));
  a = orders(true);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(read_order(a, 1), "kept");
}

// A file of the owner's level takes no database: its directory entry is
// the one under a blank database, and no DATABASE record is looked for, so
// it opens in a data root that has none for a blank database (a fresh
// install has only the records of its named databases). The entry's own
// settings name, when there is one, still decides the settings. When its
// level ends the file goes, found the same way.
TEST_F(NativeFront, AFileOfTheOwnersLevelNeedsNoDatabaseRecord) {
  struct Case {
    std::string name;
    std::string settings;  // of the directory entry
  };
  put_sysdflt("OWNSET", 1, " ");
  constexpr uint32_t kOwned = fm_option::kOwnerLevel;
  for (const Case& c : {Case{"OWNED", ""}, Case{"OWNSET", "OWNSET"}}) {
    SCOPED_TRACE(c.name);
    add_dictionary_file(c.name, kStamp, kCompile);
    put_sysdir("   ", "TST", "  ", c.name, 1, kStamp, " ", "   ", c.settings);
    // Its name is numbered, in the application's directory of work files.
    const std::string work = root.path() + "/TST/Tmpdata";
    protected_call([&] {
      const uint32_t level = ctl.cur_level;
      Description d = data_file(c.name, "   ");
      d.fd.first_word = level;
      ASSERT_TRUE(fm_create(d.fd, level, 0, kOwned | fm_option::kKeepOpen, 15, 15)) << d.fd.status;
      std::vector<uint8_t> buffer(32);
      d.fd.arb->record = buffer.data();
      d.fd.arb->buffer_size = 32;
      ASSERT_TRUE(store(d.fd.arb, order(7, "owned"), record_calls.write)) << d.fd.arb->status;
      ASSERT_TRUE(fm_close(d.fd.arb, 0));
      Description again = data_file(c.name, "   ");
      again.fd.first_word = level;
      ASSERT_TRUE(fm_open(again.fd, level, kOwned, 15, 15)) << again.fd.status;
      again.fd.arb->record = buffer.data();
      again.fd.arb->buffer_size = 32;
      EXPECT_EQ(read_order(again.fd.arb, 7), "owned");
      EXPECT_EQ(data_files_named(work, c.name), 1u);
      ASSERT_TRUE(fm_close(again.fd.arb, 0));
    });
    EXPECT_EQ(data_files_named(work, c.name), 0u) << "left behind by its level";
  }
  // A file that is not of the owner's level still needs its database's
  // record.
  add_dictionary_file("OTHERDB", kStamp, kCompile);
  put_sysdir("DB9", "TST", "  ", "OTHERDB", 1, kStamp);
  Description d = data_file("OTHERDB", "DB9");
  EXPECT_FALSE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  EXPECT_EQ(d.fd.status, kFmNoDatabase);
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

// A file whose name the system level itself owns goes when that level
// ends, after its other files are closed: its scratch still finds it
// through the directory, which the same level holds open.
TEST_F(NativeFront, AFileTheSystemLevelOwnsIsScratchedWhenTheLevelEnds) {
  add_dictionary_file("SYSOWNED", kStamp, kCompile);
  put_sysdir("   ", "TST", "  ", "SYSOWNED", 1, kStamp);
  const std::string work = root.path() + "/TST/Tmpdata";
  Description d = data_file("SYSOWNED", "   ");
  d.fd.first_word = ctl.sys_level;
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kOwnerLevel | fm_option::kKeepOpen, 15, 15))
      << d.fd.status;
  std::vector<uint8_t> buffer(32);
  d.fd.arb->record = buffer.data();
  d.fd.arb->buffer_size = 32;
  ASSERT_TRUE(store(d.fd.arb, order(7, "owned"), record_calls.write)) << d.fd.arb->status;
  EXPECT_EQ(data_files_named(work, "SYSOWNED"), 1u);
  fm_clr_scope(ctl.sys_level);
  EXPECT_EQ(data_files_named(work, "SYSOWNED"), 0u) << "left behind by its level";
  EXPECT_EQ(reports.count(), 0u) << ::testing::PrintToString(reports.texts());
}

TEST_F(NativeFront, AHoldOfAnotherRunningCopyRefusesTheRecordButReturnsIt) {
  arb* a = orders(true);
  for (uint32_t id : {1u, 2u, 3u}) ASSERT_TRUE(store(a, order(id, "order " + std::to_string(id)), record_calls.write));
  ASSERT_TRUE(fm_close(a, 0));

  Channel held, done;
  const int child = fork_child([&] {
    start_engine();
    arb* c = orders(false);
    if (!c || read_order(c, 2, kHold) != "order 2") {
      held.send('x');
      return 1;
    }
    held.send('h');
    done.receive();
    held.send(store(c, order(2, "by the other copy"), record_calls.rewrite) ? 'w' : 'x');
    return 0;
  });
  ASSERT_EQ(held.receive(), 'h');
  a = orders(false);
  ASSERT_NE(a, nullptr);
  a->lock_wait = 0;
  EXPECT_EQ(read_order(a, 2, kHold), "#200530");
  EXPECT_EQ(text_of({a->record, a->record + 32}), "order 2");  // the record came back all the same
  EXPECT_EQ(read_order(a, 2), "order 2");                       // reading without a hold is free
  EXPECT_EQ(read_order(a, 3, kHold), "order 3");                // so are the other records
  a->mode = 0;
  record_calls.release(a);
  done.send('d');
  ASSERT_EQ(held.receive(), 'w');
  EXPECT_EQ(wait_child(child), 0);
  EXPECT_EQ(read_order(a, 2, kHold), "by the other copy");
  ASSERT_TRUE(store(a, order(2, "mine again"), record_calls.rewrite));
  EXPECT_EQ(read_order(a, 2), "mine again");
}

}  // namespace
}  // namespace vorn::test
