// Opening, creating, attaching, closing and detaching files through the
// front, on memory files and on the test driver.
#include <gtest/gtest.h>

#include <cstring>

#include "core/bytes.h"
#include "core/control_block.h"
#include "files/memory/memory_file.h"
#include "files/driver_interface/record_calls.h"
#include "files/keys/record_scopes.h"
#include "support/front_fixture.h"

namespace vorn::test {
namespace {

// Drives the front's create, open, attach, close and detach calls and checks both the records and
// the blocks they leave. A test fills a Description and passes its fd in; the arb comes back in
// fd.arb, a failure's reason in fd.status. From the arb, its current stream leads to the lfb, and
// that to the pfb, which several logical names may share. Many tests compare count_blocks before
// and after a call, so a refused request must free whatever it had built. Some put lambdas into
// global hook tables to make a step fail or to count it.
std::vector<uint8_t> keyed(uint32_t id, const std::string& text, size_t length = 32) {
  std::vector<uint8_t> rec = record_of(length);
  put_u32(rec.data(), 0, id);
  // The id takes bytes 0 to 3 and the text follows, cut to fit: 28 bytes at the default length. A
  // length below 4 is not allowed, since the unsigned subtraction would wrap.
  std::memcpy(rec.data() + 4, text.data(), std::min(text.size(), length - 4));
  return rec;
}

// Built with the same put_u32 as the id in keyed, so the bytes match the start of a record with
// that id.
std::vector<uint8_t> key4(uint32_t id) {
  std::vector<uint8_t> k(4);
  put_u32(k.data(), 0, id);
  return k;
}

// The arb must have a current stream, as the result is used unchecked. In a group of several files
// the answer is the file of whichever stream is current.
lfb* lfb_of(arb* access) { return current_stream(access)->file; }

// Whether the front has a logical name for the description's identity.
bool named(const fdb& fd) {
  // The lookup uses the whole identity, not the file name alone: SHARED under DB2 is a different
  // entry from SHARED under the default database.
  uint8_t identity[kFdbIdentitySize];
  fd_identity(fd, std::span<uint8_t, kFdbIdentitySize>(identity));
  return front.lfn.find(lfn_key_of(identity)) != nullptr;
}

class FrontOpen : public FrontTest {};

TEST_F(FrontOpen, MemoryFileCreatedKeptOpenWrittenClosedAndOpenedAgain) {
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 10, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
  arb* access = d.fd.arb;
  ASSERT_NE(access, nullptr);
  EXPECT_EQ(access->buffer_size, 32);
  EXPECT_EQ(lfb_of(access)->physical->vector, &mm_vector);
  EXPECT_EQ(lfb_of(access)->physical->users, 1);
  // Record 2 is written before record 1, so the later read_all, which expects 1 first, also proves
  // that the records come back in key order.
  ASSERT_TRUE(write_bytes(access, keyed(2, "two")));
  ASSERT_TRUE(write_bytes(access, keyed(1, "one")));
  ASSERT_TRUE(fm_close(access, 0));
  // Closed by its last user, the physical block goes; the memory file stays
  // at its level and a new open finds its records.
  EXPECT_FALSE(named(d.fd));
  Description again = memory_file("WORK");
  ASSERT_TRUE(fm_open(again.fd, ctl.sys_level, 0, 15, 15)) << again.fd.status;
  EXPECT_EQ(read_all(again.fd.arb), (std::vector<std::vector<uint8_t>>{keyed(1, "one"), keyed(2, "two")}));
  // This mode makes the close delete the memory file as well; a plain close, as above, leaves it
  // to be opened again.
  ASSERT_TRUE(fm_close(again.fd.arb, arb_mode::kRemoveFile));
  Description gone = memory_file("WORK");
  EXPECT_FALSE(fm_open(gone.fd, ctl.sys_level, 0, 15, 15));
  EXPECT_EQ(gone.fd.status, kFmFileNotFound);
  EXPECT_EQ(count_blocks().groups, 4u);  // only the system files are left
}

TEST_F(FrontOpen, CreateWithoutKeepOpenLeavesNoBlockBehind) {
  const BlockCounts before = count_blocks();
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, 0, 15, 15));
  // Without kKeepOpen the create closes what it opened, so a null arb goes with success here and
  // must not be taken for a failure.
  EXPECT_EQ(d.fd.arb, nullptr);
  EXPECT_EQ(count_blocks(), before);
  // It exists: a create again says so and still succeeds.
  Description again = memory_file("WORK");
  ASSERT_TRUE(fm_create(again.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  // The call returns true with a status other than 0, so a caller must judge success by the return
  // value and read the status for the detail.
  EXPECT_EQ(again.fd.status, kFmAlreadyCreated);
}

TEST_F(FrontOpen, BlankNamesMakeNumberedTemporaryFiles) {
  std::vector<std::string> names;
  for (int i = 0; i < 2; ++i) {
    Description d = memory_file("");
    ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
    // The front writes the name it made up back into the description. The length 8 is given
    // because the name is a fixed field, not a terminated string.
    names.emplace_back(d.fd.name, 8);
    EXPECT_EQ(d.fd.options & fm_option::kTemporary, fm_option::kTemporary);
    EXPECT_EQ(lfb_of(d.fd.arb)->options & fm_option::kTemporary, fm_option::kTemporary);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"00000000", "00000001"}));
  EXPECT_NE(lfb_of(front.sysdir)->physical, nullptr);
  // Four system files and the two temporary files; a second blank name that reused the first file
  // would give five.
  EXPECT_EQ(count_blocks().physicals, 6u);
}

TEST_F(FrontOpen, RestructureCopiesAreMemoryFilesWhateverTheDescriptionAsks) {
  // Clears the log of calls made during set-up, so that the checks below see just what this test
  // causes.
  test_driver.forget();
  Description d = data_file("OLDCOPY", "DB1", kDiskFile);
  // This target application is what overrides the request for a disk file: fd.kind comes back as
  // kMemoryFile, and the driver that would have served the disk file is never called.
  std::memcpy(d.fd.targ_appl, "0DO", 3);
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
  EXPECT_EQ(d.fd.kind, kMemoryFile);
  EXPECT_EQ(lfb_of(d.fd.arb)->physical->vector, &mm_vector);
  EXPECT_TRUE(lfb_of(d.fd.arb)->options & fm_option::kNoDirectory);
  EXPECT_FALSE(test_driver.called("create", "OLDCOPY"));
  ASSERT_TRUE(write_bytes(d.fd.arb, keyed(3, "copied")));
  // Opened again as a disk file, it is the same memory file.
  Description again = data_file("OLDCOPY", "DB1", kDiskFile);
  std::memcpy(again.fd.targ_appl, "0DO", 3);
  ASSERT_TRUE(fm_open(again.fd, ctl.sys_level, 0, 15, 15)) << again.fd.status;
  EXPECT_EQ(read_all(again.fd.arb), (std::vector<std::vector<uint8_t>>{keyed(3, "copied")}));
  EXPECT_TRUE(test_driver.calls.empty());
}

TEST_F(FrontOpen, TwoNamesOfOnePhysicalFileShareItsBlock) {
  Description first = memory_file("SHARED");
  ASSERT_TRUE(fm_create(first.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  ASSERT_TRUE(write_bytes(first.fd.arb, keyed(7, "seven")));
  // Another database in the identity: another logical name, the same memory
  // file (named by application and file name).
  Description second = memory_file("SHARED");
  std::memcpy(second.fd.db, "DB2", 3);
  ASSERT_TRUE(fm_open(second.fd, ctl.sys_level, 0, 15, 15)) << second.fd.status;
  pfb* shared = lfb_of(first.fd.arb)->physical;
  EXPECT_EQ(lfb_of(second.fd.arb)->physical, shared);
  EXPECT_EQ(shared->users, 2);
  // Four system names plus SHARED under two databases make six logical names, while the two SHARED
  // names lead to one pfb with two users.
  EXPECT_EQ(front.lfn.size(), 6u);
  ASSERT_TRUE(fm_close(first.fd.arb, 0));
  EXPECT_EQ(read_all(second.fd.arb), (std::vector<std::vector<uint8_t>>{keyed(7, "seven")}));
  // The first close takes the user count from 2 to 1. The pfb stays alive for the second name,
  // which is why the pointer fetched earlier may still be read here.
  EXPECT_EQ(shared->users, 1);
}

// The description of a second name must describe the file alike; the first
// open stays untouched when it does not.
TEST_F(FrontOpen, SecondNameThatDescribesTheFileOtherwiseIsRefused) {
  Description first = memory_file("SHARED");
  ASSERT_TRUE(fm_create(first.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  const BlockCounts before = count_blocks();
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas below capture nothing; each one
    // changes the description it is given.
    void (*change)(Description&);
    uint32_t status;
  };
  const Case cases[] = {
      {"record length", [](Description& d) { d.fd.rec_len = 40; }, kFmRecordLength},
      {"variable flag", [](Description& d) { d.fd.var_len = 1; }, kFmVariableFlag},
      {"variant byte", [](Description& d) { d.fd.variant = 3; }, kFmVariantByte},
      {"organisation", [](Description& d) { d.fd.org = kOrgSingle; }, kFmOrganisation},
      {"key count", [](Description& d) { d.fd.key_count = 0; }, kFmKeyCount},
      {"key number", [](Description& d) { d.keys[0].key_no = 1; }, kFmKeyUndefined},
      {"key order", [](Description& d) { d.keys[0].order = '-'; }, kFmKeyOrder},
      {"segment count", [](Description& d) {
         // The added segment is filled in before the count is raised, so the description is
         // complete and the count is what differs from the open file.
         kd_set_seg(d.segs[1], 2, 4, 2, kSegChars, ' ');
         d.keys[0].seg_count = 2;
       }, kFmSegmentCount},
      {"segment", [](Description& d) { d.segs[0].length = 2; }, kFmSegment},
  };
  for (const Case& c : cases) {
    Description second = memory_file("SHARED");
    // The other database makes this a new logical name for the same memory file, which brings the
    // open to the comparison with the physical file already there. The description is built anew
    // for each case, so changes do not add up.
    std::memcpy(second.fd.db, "DB2", 3);
    c.change(second);
    EXPECT_FALSE(fm_open(second.fd, ctl.sys_level, 0, 15, 15)) << c.what;
    EXPECT_EQ(second.fd.status, c.status) << c.what;
    // A refusal must take back the logical name's blocks and leave the first open's in place; one
    // block left over would also spoil the count of the next case.
    EXPECT_EQ(count_blocks(), before) << c.what;
  }
  // A blank segment order stands for the key's.
  Description alike = memory_file("SHARED");
  std::memcpy(alike.fd.db, "DB2", 3);
  alike.segs[0].order = ' ';
  EXPECT_TRUE(fm_open(alike.fd, ctl.sys_level, 0, 15, 15)) << alike.fd.status;
  ASSERT_TRUE(write_bytes(first.fd.arb, keyed(1, "still works")));
}

TEST_F(FrontOpen, CloseWithoutStreamSucceedsWithStatus) {
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  arb* access = d.fd.arb;
  sarb* owner = access->owner;
  STRM* keep = owner->current;
  // Takes the stream away to bring about the state under test. The close then returns true, sets
  // kFmNoStream and frees nothing, so the pointer can be put back and the second close does the
  // real work.
  owner->current = nullptr;
  EXPECT_TRUE(fm_close(access, 0));
  EXPECT_EQ(access->status, kFmNoStream);
  owner->current = keep;
  EXPECT_TRUE(fm_close(access, 0));
}

TEST_F(FrontOpen, CloseOfTheStreamOnlyKeepsTheLogicalFileAndItsUser) {
  seed_dictionary();
  Description d = described(fd_sysparm);
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, 0x882, 15, 15)) << d.fd.status;
  arb* access = d.fd.arb;
  lfb* file = lfb_of(access);
  test_driver.forget();
  // This mode closes the driver's stream but keeps the lfb, the arb and the user count of 1. A
  // second, plain close is still needed to free the logical name.
  ASSERT_TRUE(fm_close(access, arb_mode::kCloseLogical));
  EXPECT_TRUE(test_driver.called("close", "SYSPARM"));
  EXPECT_EQ(test_driver.calls.back().mode, arb_mode::kCloseLogical);
  EXPECT_EQ(lfb_of(access), file);
  EXPECT_EQ(file->physical->users, 1);
  EXPECT_TRUE(fm_close(access, 0));
  EXPECT_FALSE(named(d.fd));
}

// A close whose driver fails still frees the file's blocks, and its caller
// reports the status from the arb it passed: that arb must still hold it,
// through a second failed close and a good one after.
TEST_F(FrontOpen, AFailedCloseLeavesItsStatusInTheArbPassed) {
  seed_dictionary();
  for (const char* name : {"FIRST", "SECOND", "THIRD"}) add_dictionary_file(name, {1, 1}, {1, 1});
  // Taken after the dictionary is seeded and before the three creates, so the final comparison
  // covers the blocks of these files alone.
  const size_t groups = count_in(front.groups, offsetof(MARB, link));
  std::vector<arb*> files;
  for (const char* name : {"FIRST", "SECOND", "THIRD"}) {
    Description d = data_file(name);
    ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
    files.push_back(d.fd.arb);
  }
  // Two different codes, so that a status left over from the first failed close cannot pass for
  // that of the second.
  const uint32_t statuses[] = {200911, 200912};
  for (int i = 0; i < 2; ++i) {
    // The failure is good for one close, so the third file closes normally. The arb is read after
    // its close on purpose: it must still hold the driver's status although the file's blocks have
    // gone.
    test_driver.fail_next["close"] = {statuses[i], 1};
    EXPECT_FALSE(fm_close(files[i], 0));
    EXPECT_EQ(files[i]->status, statuses[i]);
  }
  EXPECT_TRUE(fm_close(files[2], 0)) << files[2]->status;
  EXPECT_EQ(count_in(front.groups, offsetof(MARB, link)), groups);
}

TEST_F(FrontOpen, AttachedArbsDetachButTheOpenArbDoesNot) {
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  arb* master = d.fd.arb;
  ASSERT_TRUE(write_bytes(master, keyed(1, "one")));
  // Set on the master before the attach: the request names no mode, and the new arb is expected to
  // take over this one.
  master->mode = arb_mode::kInherit;
  AttachRequest request;
  arb* second = fm_attach(master, &request, ctl.sys_level);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->mode, arb_mode::kInherit);
  EXPECT_EQ(second->buffer_size, 32);
  EXPECT_EQ(group_of(second), group_of(master));
  // One sarb from the create and one from the attach. Detaching takes the second away and leaves
  // the master readable.
  EXPECT_EQ(count_in(group_of(master)->slaves, offsetof(sarb, group_link)), 2u);
  EXPECT_TRUE(read_key(second, key4(1)));

  // The arb that came from the create is ended by fm_close, not by fm_detach. The refusal is
  // reported in that arb and leaves it working, as the reads below rely on.
  EXPECT_FALSE(fm_detach(master));
  EXPECT_EQ(master->status, kFmMasterDetach);
  EXPECT_TRUE(fm_detach(second));
  EXPECT_EQ(count_in(group_of(master)->slaves, offsetof(sarb, group_link)), 1u);
  EXPECT_TRUE(read_key(master, key4(1)));

  AttachRequest none;
  EXPECT_EQ(fm_attach(nullptr, &none, ctl.sys_level), nullptr);
}

TEST_F(FrontOpen, AnAttachWithAKeyRangeReadsOnTheRangesKey) {
  Description d = memory_file("WORK");
  kd_set_seg(d.segs[1], 2, 4, 4, kSegChars, '+');
  // The file gets a second key, numbered 2, which is neither the key the other tests read on nor
  // its position in the array.
  kd_init(d.keys[1], 2, '+', kKeyDup, &d.segs[1], 1);
  d.fd.key_count = 2;
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15)) << d.fd.status;
  const BlockCounts before = count_blocks();
  const uint8_t low[4] = {'B', 'B', 'B', 'B'};
  scb range;
  range.type = kScbKeyRange;
  range.key_number = 2;
  range.low = low;
  range.low_length = sizeof low;
  AttachRequest request;
  request.scopes = &range;
  arb* scoped = fm_attach(d.fd.arb, &request, ctl.sys_level);
  ASSERT_NE(scoped, nullptr) << d.fd.arb->status;
  // The range's key number has to reach three places, the arb, its sarb's scope and the current
  // stream; if one kept another key, reads would not follow the range.
  EXPECT_EQ(scoped->key_number, 2);
  ASSERT_NE(scoped->owner->scopes, nullptr);
  EXPECT_EQ(scoped->owner->scopes->range.key_number, 2);
  EXPECT_EQ(current_stream(scoped)->key_number, 2);
  EXPECT_TRUE(fm_detach(scoped));
  EXPECT_EQ(count_blocks(), before);

  // A scope on a key the file does not have is refused, and nothing stays.
  range.key_number = 1;
  // A key number is not an index or a count: the file has two keys, but none is numbered 1. The
  // reason is left in the arb attached from, since no new arb exists to hold it.
  EXPECT_EQ(fm_attach(d.fd.arb, &request, ctl.sys_level), nullptr);
  EXPECT_NE(d.fd.arb->status, 0u);
  EXPECT_EQ(count_blocks(), before);
}

TEST_F(FrontOpen, AQueryScopeNeedsTheQueryDriver) {
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  const BlockCounts before = count_blocks();
  const uint8_t fields[8] = {};
  scb query;
  query.type = kScbQuery;
  query.query = fields;
  query.query_length = sizeof fields;
  AttachRequest request;
  request.scopes = &query;
  EXPECT_EQ(fm_attach(d.fd.arb, &request, ctl.sys_level), nullptr);
  // The scope cannot be served without the hook, so the attach fails as a whole rather than
  // returning an arb that would ignore the query.
  EXPECT_EQ(d.fd.arb->status, kFmNoDriver);
  EXPECT_EQ(count_blocks(), before);
  // With the query driver, each stream is attached through it.
  static int opened = 0;
  file_systems.open_query = [](arb*, STRM* stream, const fscb* scope) {
    ++opened;
    // The hook decides which driver serves the stream. Here it picks the memory driver, so the
    // later detach has a working vector to go through.
    stream->vector = &mm_vector;
    return scope && scope->type == kFscbQuery;
  };
  arb* scoped = fm_attach(d.fd.arb, &request, ctl.sys_level);
  ASSERT_NE(scoped, nullptr);
  EXPECT_EQ(opened, 1);
  EXPECT_TRUE(fm_detach(scoped));
}

TEST_F(FrontOpen, AFileJoinsTheGroupOfAnArbAndLeavesWithIt) {
  Description a = memory_file("GROUPA");
  ASSERT_TRUE(fm_create(a.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  AttachRequest request;
  // Attached before the join so that the group has two sarbs; the join must then give the new file
  // a stream in both, not just in the one that asked.
  arb* second = fm_attach(a.fd.arb, &request, ctl.sys_level);
  ASSERT_NE(second, nullptr);
  Description b = memory_file("GROUPB");
  // With kJoinGroup, fd.arb is an input: it names an arb of the group to join, and the same arb
  // comes back after the create.
  b.fd.arb = a.fd.arb;
  ASSERT_TRUE(fm_create(b.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kJoinGroup, 15, 15))
      << b.fd.status;
  // The group's arb now reaches GROUPB; every sarb of the group has a
  // stream on it.
  EXPECT_EQ(b.fd.arb, a.fd.arb);
  MARB* group = group_of(a.fd.arb);
  EXPECT_EQ(count_in(group->files, offsetof(lfb, group_link)), 2u);
  for (auto* s = first_in<sarb>(group->slaves); s; s = next_in(s, &sarb::group_link))
    EXPECT_EQ(count_in(s->streams, offsetof(STRM, sarb_link)), 2u);
  EXPECT_EQ(lfb_of(a.fd.arb)->physical->record_length, 32);
  ASSERT_TRUE(write_bytes(a.fd.arb, keyed(5, "in b")));

  // A member with another structure stamp cannot join.
  Description c = memory_file("GROUPC");
  c.fd.arb = a.fd.arb;
  // Differs from the stamp of the group's files, while the rest of the description matches, so the
  // refusal can come from the stamp alone.
  c.fd.stamp[0] = 1;
  EXPECT_FALSE(fm_create(c.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kJoinGroup, 15, 15));
  EXPECT_EQ(c.fd.status, kFmStructure);
}

TEST_F(FrontOpen, DeleteOfEveryRecordNeedsKeys) {
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  for (uint32_t i = 1; i <= 5; ++i) ASSERT_TRUE(write_bytes(d.fd.arb, keyed(i, "x")));
  // Remembered because the deletion works through the caller's arb: afterwards its record pointer
  // must be the same buffer as before.
  uint8_t* buffer = d.fd.arb->record;
  EXPECT_TRUE(fm_del_all(d.fd.arb));
  EXPECT_TRUE(read_all(d.fd.arb).empty());
  EXPECT_EQ(d.fd.arb->record, buffer);

  Description plain = memory_file("PLAIN");
  // A file without keys also needs kOrgPlain and no key array. Creating it works; the deletion is
  // what refuses it, with kFmNotKeyed.
  plain.fd.key_count = 0;
  plain.fd.keys = nullptr;
  plain.fd.org = kOrgPlain;
  ASSERT_TRUE(fm_create(plain.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  EXPECT_FALSE(fm_del_all(plain.fd.arb));
  EXPECT_EQ(plain.fd.arb->status, kFmNotKeyed);
}

// A record that cannot be read (held by another process) stops the deletion
// with records left: the caller hears so instead of taking the file for empty.
TEST_F(FrontOpen, DeleteOfEveryRecordFailsWhenARecordCannotBeRead) {
  Description d = memory_file("WORK");
  ASSERT_TRUE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  for (uint32_t i = 1; i <= 3; ++i) ASSERT_TRUE(write_bytes(d.fd.arb, keyed(i, "x")));

  static int reads;
  static bool (*real_read_next)(arb*);
  // Statics keep their values when the test is repeated in one run, so both are set again here
  // before the hook goes in.
  reads = 0;
  real_read_next = record_calls.read_next;
  const RecordCalls saved = record_calls;
  record_calls.read_next = [](arb* access) {
    // The first call passes through and its record is deleted; the second reports a lock. Of three
    // records one is gone, which gives the 2 expected at the end.
    if (++reads == 2) {
      access->status = kFmLocked;
      return false;
    }
    return real_read_next(access);
  };
  const bool emptied = fm_del_all(d.fd.arb);
  // Copied before anything else uses the arb, because read_all below works through it and may
  // change the status. The real calls are put back before the checks, so that read_all is not
  // counted or made to fail.
  const uint32_t status = d.fd.arb->status;
  record_calls = saved;

  EXPECT_FALSE(emptied);
  EXPECT_EQ(status, kFmLocked);
  EXPECT_EQ(read_all(d.fd.arb).size(), 2u);
}

TEST_F(FrontOpen, DeclaredKeyLengthMustMatchItsSegments) {
  Description d = memory_file("WORK");
  // The same key is read with 4 bytes elsewhere in these tests, so a declared length of 5 cannot
  // agree with its segments. The create fails before a group is left behind.
  d.keys[0].key_len = 5;
  EXPECT_FALSE(fm_create(d.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  EXPECT_EQ(d.fd.status, kFmKeyLength);
  EXPECT_EQ(count_blocks().groups, 4u);
}

TEST_F(FrontOpen, DriverFailuresLeaveNoBlockBehind) {
  seed_dictionary();
  const BlockCounts before = count_blocks();
  EXPECT_EQ(front.pfbs.size(), before.physicals);
  for (const char* slot : {"alloc_fi", "bind", "attach", "open"}) {
    // The whole failure table is replaced in each round, so one step fails at a time. The later
    // the failing step, the more blocks the open has to take back.
    test_driver.fail = {{slot, 200999}};
    Description d = described(fd_sysparm);
    EXPECT_FALSE(fm_open(d.fd, ctl.sys_level, 0x880, 15, 15)) << slot;
    EXPECT_EQ(d.fd.status, 200999u) << slot;
    EXPECT_EQ(count_blocks(), before) << slot;
    // The pfb index is checked apart from the block lists: an entry left there would let a later
    // open find a block that has been freed.
    EXPECT_EQ(front.pfbs.size(), before.physicals) << slot;
  }
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// A memory file saved to a stream file and loaded again through the front.
TEST_F(FrontOpen, AMemoryFileLoadCreatesItsFileThroughTheFront) {
  Description source = memory_file("SOURCE");
  ASSERT_TRUE(fm_create(source.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  for (uint32_t id : {3, 1, 2}) {
    std::vector<uint8_t> rec = record_of(32, "....saved");
    put_u32(rec.data(), 0, id);
    ASSERT_TRUE(write_bytes(source.fd.arb, rec));
  }
  // The stream file takes the saved records one after another, so it has no keys and its records
  // may vary in length, up to 64 bytes against the 32 of SOURCE.
  Description stream = memory_file("STREAM", 64);
  stream.fd.keys = nullptr;
  stream.fd.key_count = 0;
  stream.fd.org = kOrgPlain;
  stream.fd.var_len = 1;
  ASSERT_TRUE(fm_create(stream.fd, ctl.sys_level, 0, fm_option::kKeepOpen, 15, 15));
  ASSERT_TRUE(mm_save_fi(stream.fd.arb, source.fd.arb));

  Description target = memory_file("TARGET");
  target.fd.options = fm_option::kDeferredOpen;
  // Ties the load to target.fd, which must outlive it: the arb and the size hint of the created
  // file are read from that description after mm_load_fi.
  MemoryFileLoad load = fm_memory_load(target.fd, ctl.sys_level);
  // Saving has written to this arb, so it is set back to the first record before the load reads
  // it.
  stream.fd.arb->mode = arb_mode::kFirst;
  ASSERT_TRUE(record_calls.start(stream.fd.arb));
  ASSERT_TRUE(mm_load_fi(load, stream.fd.arb)) << load.status;
  ASSERT_NE(load.result, nullptr);
  EXPECT_EQ(load.result, target.fd.arb);
  // The hint is the number of saved records, three here.
  EXPECT_EQ(target.fd.size_hint, 3u);
  EXPECT_EQ(read_all(load.result), read_all(source.fd.arb));
}

}  // namespace
}  // namespace vorn::test

namespace vorn::test {
namespace {

// At namespace scope because the hook lambdas capture nothing. For event_marker the address is
// what counts: it stands in for a running event process.
int event_opens = 0, event_closes = 0;
int event_marker = 0;

TEST_F(FrontOpen, EventProcessRunsAtTheFirstOpenAndTheLastCountedClose) {
  file_event_hooks.run_open = [](arb*, lfb* file) {
    ++event_opens;
    file->physical->event_process = &event_marker;
    return true;
  };
  file_event_hooks.run_close = [](arb*, pfb* physical) {
    ++event_closes;
    physical->event_process = nullptr;
  };
  Description first = memory_file("EVENTS");
  ASSERT_TRUE(fm_create(first.fd, ctl.sys_level, 0, fm_option::kKeepOpen | fm_option::kRunEventProcess, 15, 15));
  Description second = memory_file("EVENTS");
  ASSERT_TRUE(fm_open(second.fd, ctl.sys_level, fm_option::kRunEventProcess, 15, 15));
  // The second open finds event_process already set in the shared pfb, so the hook is not run
  // again. Of the two closes, the first leaves a user behind and the second runs the close hook.
  EXPECT_EQ(event_opens, 1);
  ASSERT_TRUE(fm_close(first.fd.arb, 0));
  EXPECT_EQ(event_closes, 0);
  ASSERT_TRUE(fm_close(second.fd.arb, 0));
  EXPECT_EQ(event_closes, 1);

  // A file without event process is not asked again through the same name.
  file_event_hooks.run_open = [](arb*, lfb*) { return ++event_opens, false; };
  Description plain = memory_file("EVENTS");
  ASSERT_TRUE(fm_open(plain.fd, ctl.sys_level, fm_option::kRunEventProcess, 15, 15));
  EXPECT_EQ(event_opens, 2);
  // The false answer clears the option in the logical file, which is how later opens through this
  // name know not to ask. The counter went from 1 to 2 for this one question.
  EXPECT_FALSE(current_stream(plain.fd.arb)->file->options & fm_option::kRunEventProcess);
  // The hooks are global, so they are reset before another test can open a file through them.
  file_event_hooks = FileEventHooks{};
}

}  // namespace
}  // namespace vorn::test
