// The record-call wrappers and the resolution of compiled references through
// the files of a compiled process, on hand-made records in memory files.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/core_hooks.h"
#include "core/event_points.h"
#include "files/front/driver_selection.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "files/memory/memory_file_driver.h"
#include "files/driver_interface/record_calls.h"
#include "files/front/record_operations.h"
#include "files/front/record_wrappers.h"
#include "support/file_manager_fixture.h"
#include "support/test_env.h"

namespace vorn::test {
namespace {

// Both the record length of the files and the first offset that lies outside a record.
constexpr uint16_t kRecord = 64;

// The key and its segment are members because the file description keeps pointers to them, which
// must outlive compiled_file. Another keyed file made in the same test would overwrite both.
// TearDown clears the event point hooks before the base class takes down the file manager.
class CoreCallsFiles : public FileManagerTest {
 protected:
  void TearDown() override {
    event_point_hooks = EventPointHooks{};
    FileManagerTest::TearDown();
  }
  // A memory file of 64-byte records holding the texts in order (record
  // addresses 1, 2, ...); keyed on its first 4 bytes when keyed.
  arb* compiled_file(const char* name, const std::vector<std::string>& records, bool keyed = false) {
    fdb fd;
    if (keyed) {
      kd_set_seg(seg, 1, 0, 4, kSegChars, '+');
      kd_init(key, 0, '+', 0, &seg, 1);
      fd_init(fd, kMemoryFile, kRecord, 0, &key, 1);
    } else {
      fd_init(fd, kMemoryFile, kRecord, 0, nullptr, 0);
    }
    fd_name_db(fd, "   ", "TST", "00", name, kDirData);
    // EXPECT is used since gtest's ASSERT macros return without a value and cannot stand in a
    // function that returns a pointer.
    EXPECT_TRUE(fm_create(fd, ctl.sys_level, 0, 0x882, 15, 15)) << fd.status;
    for (const std::string& text : records) {
      // Short texts are filled up with zero bytes to the record length, and longer ones are cut at
      // 64 bytes.
      uint8_t rec[kRecord] = {};
      std::memcpy(rec, text.data(), std::min<size_t>(text.size(), kRecord));
      fd.arb->record = rec;
      fd.arb->buffer_size = kRecord;
      fd.arb->record_length = kRecord;
      fd.arb->mode = 0;
      EXPECT_TRUE(fm_write(fd.arb)) << fd.arb->status;
    }
    return fd.arb;
  }
  static std::string text_at(const uint8_t* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

  kdb key;
  key_seg seg;
};

// Reads by address, by key and in sequence answer a pointer to the record, or null with the reason
// left in the status.
TEST_F(CoreCallsFiles, ReadWrappersAnswerTheDriversRecordOrNull) {
  arb* data = compiled_file("EMDATA", {"first", "second"});
  const uint8_t* second = fm_read_addr(data, 2);
  ASSERT_NE(second, nullptr) << data->status;
  EXPECT_EQ(text_at(second, 6), "second");
  EXPECT_EQ(data->record_address, 2u);
  EXPECT_TRUE(data->mode & arb_mode::kLocate);
  // The file holds two records, so address 9 finds nothing.
  EXPECT_EQ(fm_read_addr(data, 9), nullptr);
  EXPECT_NE(data->status, 0u);

  arb* keyed = compiled_file("EMKEYED", {"AAAAone", "BBBBtwo"}, true);
  uint8_t probe[kRecord] = {'Z', 'Z', 'Z', 'Z'};
  // fm_setkey makes the probe the arb's record and clears the partial key end, so the whole key is
  // compared. ZZZZ matches neither AAAA nor BBBB, and the equal read fails.
  fm_setkey(keyed, 0, probe);
  EXPECT_EQ(keyed->record, probe);
  EXPECT_EQ(keyed->partial_key_end, nullptr);
  EXPECT_EQ(fm_read_rec(keyed, arb_mode::kKeyEqual), nullptr);
  EXPECT_EQ(keyed->status, kFmKeyNotFound);
  // The failed read gives no place to go on from, so the file is started at its first key before
  // the sequential read.
  keyed->mode = arb_mode::kFirst;
  ASSERT_TRUE(fm_start(keyed));
  const uint8_t* first = fm_rdnxt_rec(keyed, 0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(text_at(first, 7), "AAAAone");
  EXPECT_NE(first, probe);  // locate mode: the driver's own bytes
}

// A reference from 65000 up is an offset into the control block: 65000 itself is its first byte,
// and a field is reached by adding its offset. Smaller numbers are record addresses in the data
// file.
TEST_F(CoreCallsFiles, DataReferencesNameTheControlBlockFrom65000AndRecordsBelow) {
  EM em;
  em.data_file = compiled_file("EMDATA", {"constant one", "constant two"});
  EXPECT_EQ(fm_resolve_addr(&em, 65000), reinterpret_cast<uint8_t*>(&ctl));
  EXPECT_EQ(fm_resolve_addr(&em, 65000 + offsetof(ControlBlock, blanks)), reinterpret_cast<uint8_t*>(ctl.blanks));
  const uint8_t* two = fm_resolve_addr(&em, 2);
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(text_at(two, 12), "constant two");
  EXPECT_EQ(reports.count(), 0u);

  // One less than 65000 is a record address: the data file is asked for it.
  em.data_file->status = 0;
  EXPECT_EQ(fm_resolve_addr(&em, 64999), nullptr);
  EXPECT_NE(em.data_file->status, 0u);
  EXPECT_TRUE(reports.contains("fm_resolve_addr() - can't read record 64999"));
  // Compiled code names only the control block's fixed prefix.
  EXPECT_EQ(fm_resolve_addr(&em, 65000 + kCtlPrefixSize), nullptr);
}

TEST_F(CoreCallsFiles, CodeReferencesResolveBesideTheStoredReference) {
  arb* code = compiled_file("EMCODE", {"aaaaaaaa", "0123456789"});
  // Record 2, offset 3: the record's text is 0123456789, so the byte found there is '3'.
  const uint32_t reference = code_ref(2, 3);
  const uint8_t* p = fm_resolve_ref(reference, code);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(*p, '3');
  // Offsets run from 0 to 63, so 64 is the first one refused. This failure and the missing record
  // below are reported once each, which makes the count of 2.
  EXPECT_EQ(fm_resolve_ref(code_ref(2, kRecord), code), nullptr);  // past the record
  EXPECT_EQ(fm_resolve_ref(code_ref(7, 0), code), nullptr);        // no such record
  EXPECT_EQ(reports.count(), 2u);
}

// Size hint, options, access and share given to the wrappers must be found in the description
// afterwards. The options are compared under a mask, so other bits may be set as well.
TEST_F(CoreCallsFiles, OpenAndCreateWrappersPutTheirWordsIntoTheDescription) {
  fdb fd;
  fd_init(fd, kMemoryFile, kRecord, 0, nullptr, 0);
  fd_name_db(fd, "   ", "TST", "00", "WRAPPED", kDirData);
  ASSERT_TRUE(fm_create(fd, ctl.sys_level, 40, 0x882, 7, 3)) << fd.status;
  EXPECT_EQ(fd.size_hint, 40u);
  EXPECT_EQ(fd.access, 7);
  EXPECT_EQ(fd.share, 3);
  EXPECT_EQ(fd.options & 0x882u, 0x882u);
  // Kept aside because fm_open below works on the same description and leaves its own arb there.
  // The two are closed separately, and the file is removed with the last close.
  arb* created = fd.arb;
  AttachRequest request;
  // An attach yields a second arb beside the first, and it is detached before the file is opened
  // again.
  arb* attached = fm_attach(created, &request, ctl.sys_level);
  ASSERT_NE(attached, nullptr);
  EXPECT_NE(attached, created);
  EXPECT_TRUE(fm_detach(attached));
  ASSERT_TRUE(fm_open(fd, ctl.sys_level, 0x80, 1, 15)) << fd.status;
  EXPECT_EQ(fd.options & 0x80u, 0x80u);
  EXPECT_EQ(fd.access, 1);
  EXPECT_EQ(fd.share, 15);
  EXPECT_TRUE(fm_close(fd.arb, 0));
  EXPECT_TRUE(fm_close(created, arb_mode::kRemoveFile));
}

// The runner reads the event point's code reference from the compiled
// control block; an interpreter resolves it through the code file.
const uint8_t* resolved_code = nullptr;
// Resolves the reference in the context through the code file of the process's em, so the test
// sees what a real interpreter would start from.
uint32_t resolving_exec(ep_ctx* ctx) {
  ctx->code = fm_resolve_ref(ctx->code_ref, ctx->process->em->code_file);
  resolved_code = ctx->code;
  return 0;
}

TEST_F(CoreCallsFiles, AnEventPointsCodeIsFoundFromItsCompiledRecord) {
  uint8_t control[kEmControlSize] = {};
  // Event points 1 to 11 have a four-byte slot at 4 times their number. All are marked as having
  // no code first, so that event point 6, at offset 24, is the one that can run.
  for (uint16_t n = 1; n <= 11; ++n) put_u32(control, kEmEventPointRefs + 4u * n, code_ref(kNoCode, 0));
  put_u32(control, kEmEventPointRefs + 4u * 6, code_ref(2, 4));  // event point 6: record 2, offset 4
  EM em;
  em.control = control;
  em.code_file = compiled_file("EMCODE", {"unused", "hdr:CODE6"});
  pcb process;
  process.em = &em;
  event_point_hooks.ii_exec = resolving_exec;
  ep_ctx ctx;
  // An event point without code answers false, and the interpreter is not called: resolved_code
  // stays null.
  EXPECT_FALSE(mc_exec_ep_t56(&process, 1, &ctx));
  EXPECT_EQ(resolved_code, nullptr);
  ASSERT_TRUE(mc_exec_ep_t56(&process, 6, &ctx));
  ASSERT_NE(resolved_code, nullptr);
  // Offset 4 steps over the four characters "hdr:" in record 2.
  EXPECT_EQ(text_at(resolved_code, 5), "CODE6");
  EXPECT_EQ(get_u32(control, kEmEventPointRefs + 24), code_ref(2, 4));  // the stored reference stays
}

}  // namespace
}  // namespace vorn::test
