/*
 * Checks how file, key and segment descriptions are built, named, turned into stored bytes and
 * dumped. The initialisers start from templates, the naming helpers then fill in the identity
 * fields, and the encoders write fixed layouts that the decoders read back. Pointers do not
 * survive that trip: the caller passes numbers to store in their place and gets them back beside
 * the decoded description. Most tests fill the target with marker values first, so that a field
 * left unwritten, or written by mistake, shows up.
 */
#include "core/file_description.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "support/test_env.h"

namespace vorn {
namespace {

// The name fields have a fixed width and no terminating zero, so the length must be given.
std::string text(const char* field, size_t n) { return std::string(field, n); }

TEST(FileDescription, TemplateAndInitialisers) {
  const fdb t = fdb_template();
  EXPECT_EQ(text(t.appl, 3), "   ");
  EXPECT_EQ(text(t.name, 8), "        ");
  EXPECT_EQ(text(t.ver, 2), "00");
  EXPECT_EQ(text(t.targ_ver, 2), "00");
  EXPECT_EQ(text(t.targ_appl, 3), "   ");
  EXPECT_EQ(t.first_word, 0u);
  EXPECT_EQ(t.dir_kind, 1);
  EXPECT_EQ(t.key_count, 1);
  EXPECT_EQ(t.kind, 1);
  EXPECT_EQ(t.org, 3);
  EXPECT_EQ(t.access, 15);
  EXPECT_EQ(t.share, 15);
  EXPECT_EQ(t.stamp[0], 0xFFFFFFFFu);
  EXPECT_EQ(t.stamp[1], 0xFFFFFFFFu);
  EXPECT_EQ(t.rec_len, 0);
  EXPECT_EQ(t.options, 0u);
  EXPECT_EQ(t.keys, nullptr);

  // fd_init starts from the template whatever the description held.
  fdb fd;
  // Leftovers from an earlier use: a status, an access and an application that fd_init must
  // replace with the template's values.
  fd.status = 200450;
  fd.access = 1;
  std::memcpy(fd.appl, "XYZ", 3);
  kdb keys[2];
  // The organisation is not passed in. It follows from the keys: with two of them the file becomes
  // keyed, and with none, further down, it becomes plain.
  fd_init(fd, kMemoryFile, 600, 1, keys, 2);
  EXPECT_EQ(fd.kind, kMemoryFile);
  EXPECT_EQ(fd.rec_len, 600);
  EXPECT_EQ(fd.var_len, 1);
  EXPECT_EQ(fd.keys, keys);
  EXPECT_EQ(fd.key_count, 2);
  EXPECT_EQ(fd.org, kOrgKeyed);
  EXPECT_EQ(fd.status, 0u);
  EXPECT_EQ(fd.access, 15);
  EXPECT_EQ(text(fd.appl, 3), "   ");

  // No keys: a file without keys; a later organisation 1 stays.
  fd_init(fd, kDiskFile, 10, 0, nullptr, 0);
  EXPECT_EQ(fd.org, kOrgPlain);
  fd.org = kOrgSingle;
  EXPECT_EQ(fd.org, kOrgSingle);

  kdb kd;
  // A stale length, which kd_init must set back to 0. Code that wants a length has to set it after
  // the call.
  kd.key_len = 9;
  key_seg segs[3];
  kd_init(kd, 2, '-', kKeyDup, segs, 3);
  EXPECT_EQ(kd.key_no, 2);
  EXPECT_EQ(kd.order, '-');
  EXPECT_EQ(kd.key_len, 0);
  EXPECT_EQ(kd.flags, kKeyDup);
  EXPECT_EQ(kd.segs, segs);
  EXPECT_EQ(kd.seg_count, 3);
  const kdb kt = kdb_template();
  EXPECT_EQ(kt.order, '+');
  EXPECT_EQ(kt.seg_count, 1);

  const key_seg st = key_seg_template();
  EXPECT_EQ(st.type, kSegChars);
  EXPECT_EQ(st.order, ' ');
  // Joining the three fields with OR checks in one step that all are zero.
  EXPECT_EQ(st.fld_no | st.offset | st.length, 0);
  key_seg seg;
  kd_set_seg(seg, 4, 300, 22, kSegBinary, '+');
  EXPECT_EQ(seg.fld_no, 4);
  EXPECT_EQ(seg.offset, 300);
  EXPECT_EQ(seg.length, 22);
  EXPECT_EQ(seg.type, kSegBinary);
  EXPECT_EQ(seg.order, '+');
}

// The identity of a description as one text: first word, application,
// version, name, database, target application, target version, kind.
std::string identity(const fdb& fd) {
  // The parts are joined with bars so that blanks at the edge of a field stay visible in a failed
  // comparison.
  return std::to_string(fd.first_word) + "|" + text(fd.appl, 3) + "|" + text(fd.ver, 2) + "|" + text(fd.name, 8) +
         "|" + text(fd.db, 3) + "|" + text(fd.targ_appl, 3) + "|" + text(fd.targ_ver, 2) + "|" +
         std::to_string(fd.dir_kind);
}

TEST(FileDescription, NamingHelpersWriteOnlyTheirFields) {
  // Each helper starts from a description whose every identity field holds
  // something else, so a field a helper must leave alone shows.
  auto marked = [] {
    fdb fd;
    fd.first_word = 77;
    std::memcpy(fd.appl, "AAA", 3);
    std::memcpy(fd.ver, "VV", 2);
    std::memcpy(fd.name, "NNNNNNNN", 8);
    std::memcpy(fd.db, "DDD", 3);
    std::memcpy(fd.targ_appl, "TTT", 3);
    std::memcpy(fd.targ_ver, "WW", 2);
    fd.dir_kind = 9;
    return fd;
  };
  struct Case {
    const char* helper;
    // Lambdas without captures convert to plain function pointers, so helpers with different
    // parameters fit in one table.
    void (*name)(fdb&);
    const char* expected;
  };
  // Marked values that come back in an expected text are fields the helper left alone. fd_name
  // puts the application and version it is given into the target and names 0AD, version 00, as the
  // owner, while fd_name_db puts them into the owner and leaves the target. fd_name_user sets the
  // first word but neither database nor kind. fd_name_work fills its two-letter codes on the left,
  // so "WM" becomes " WM".
  const Case cases[] = {
      {"fd_name_sys", [](fdb& f) { fd_name_sys(f, "USER", kDirData); }, "77|0SA|00|USER    |   |TTT|WW|1"},
      {"fd_name", [](fdb& f) { fd_name(f, "TST", "01", "ELEMENT", kDirData); },
       "77|0AD|00|ELEMENT |   |TST|01|1"},
      {"fd_name_ap", [](fdb& f) { fd_name_ap(f, "DE", "MESSAGE ", kDirData); }, "77|0LA|DE|MESSAGE |   |TTT|WW|1"},
      {"fd_name_db", [](fdb& f) { fd_name_db(f, "PRD", "DEM", "02", "CUSTOMER", kDirNewdata); },
       "77|DEM|02|CUSTOMER|PRD|TTT|WW|8"},
      {"fd_name_user", [](fdb& f) { fd_name_user(f, "0LA", "00", "QPARM", 5); }, "5|0LA|00|QPARM   |DDD|TTT|WW|9"},
      {"fd_name_work", [](fdb& f) { fd_name_work(f, "WM", "TR", kDirData); }, "77| WM|00|        | TR|TTT|WW|1"},
      // A name longer than its field is cut to it.
      {"fd_name_sys long", [](fdb& f) { fd_name_sys(f, "TOOLONGNAME", kDirStruct); },
       "77|0SA|00|TOOLONGN|   |TTT|WW|2"},
  };
  for (const Case& c : cases) {
    fdb fd = marked();
    c.name(fd);
    EXPECT_EQ(identity(fd), c.expected) << c.helper;
  }
  // From the template, the system naming keeps the template's target.
  fdb fd = fdb_template();
  fd_name_sys(fd, "APPL", kDirData);
  EXPECT_EQ(identity(fd), "0|0SA|00|APPL    |   |   |00|1");
}

// The comparison needs all three characters and minds their case: 0la and the shorter 0L are
// refused.
TEST(FileDescription, SystemApplications) {
  for (const char* appl : {"0AD", "0SU", "0DF", "0SA", "0DB", "SQL", "1LT", "0RG", "0LA"})
    EXPECT_TRUE(mc_is_sys_ap(appl)) << appl;
  for (const char* appl : {"0DO", "0DN", "DEM", "   ", "0la", "0L", ""}) EXPECT_FALSE(mc_is_sys_ap(appl)) << appl;
}

// Many of the values differ from one another and from the template, so a field stored in the wrong
// place changes the image. The first word, 0x01020304, also shows the byte order.
fdb sample_fdb() {
  fdb fd;
  fd.first_word = 0x01020304;
  std::memcpy(fd.appl, "0AD", 3);
  std::memcpy(fd.ver, "00", 2);
  std::memcpy(fd.name, "ELEMENT ", 8);
  std::memcpy(fd.db, "PRD", 3);
  std::memcpy(fd.targ_appl, "TST", 3);
  std::memcpy(fd.targ_ver, "01", 2);
  fd.dir_kind = 8;
  fd.key_count = 5;
  fd.size_hint = 500;
  fd.rec_len = 592;
  fd.var_len = 1;
  fd.variant = 6;
  fd.kind = 2;
  fd.org = 3;
  fd.access = 1;
  fd.share = 4;
  fd.options = 0x881;
  fd.stamp[0] = 0xAABBCCDD;
  fd.stamp[1] = 17;
  fd.status = 200450;
  fd.os_errno = 2;
  return fd;
}

TEST(FileDescription, FdbImageHasTheStoredLayout) {
  const fdb fd = sample_fdb();
  std::array<uint8_t, 72> img{};
  // Without this filler a gap the encoder skips would hold zero by chance and go unnoticed.
  img.fill(0xEE);
  encode_fdb(fd, img, FdbRefs{.keys = 7, .arb = 0x55});

  // Offsets as readers of stored descriptions use them.
  EXPECT_EQ(get_u32(img.data(), 0), 0x01020304u);
  // 3 + 2 + 8 + 3 + 3 + 2 characters put the directory kind at offset 25, followed by two blanks
  // up to 28. The \x08 escape ends at the first blank, which is not a hexadecimal digit.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(img.data()) + 4, 24), "0AD00ELEMENT PRDTST01\x08  ");
  EXPECT_EQ(get_u32(img.data(), 28), 7u);
  EXPECT_EQ(img[32], 5);
  EXPECT_EQ(img[33], 0);  // the bytes after the key count are zero, not left over
  EXPECT_EQ(get_u32(img.data(), 36), 500u);
  EXPECT_EQ(get_u16(img.data(), 40), 592);
  EXPECT_EQ(img[42], 1);
  EXPECT_EQ(img[43], 6);
  EXPECT_EQ(img[44], 2);
  EXPECT_EQ(img[45], 3);
  EXPECT_EQ(img[46], 1);  // access
  EXPECT_EQ(img[47], 4);  // share
  EXPECT_EQ(get_u32(img.data(), 48), 0x881u);
  EXPECT_EQ(get_u32(img.data(), 52), 0xAABBCCDDu);
  EXPECT_EQ(get_u32(img.data(), 56), 17u);
  EXPECT_EQ(get_u32(img.data(), 60), 0x55u);
  EXPECT_EQ(get_u32(img.data(), 64), 200450u);
  EXPECT_EQ(get_u32(img.data(), 68), 2u);

  // The identity is the first 28 bytes of the image, everything before the key reference.
  std::array<uint8_t, 28> id{};
  fd_identity(fd, id);
  EXPECT_EQ(0, std::memcmp(id.data(), img.data(), 28));

  FdbRefs refs;
  // The two references come back through refs, while the pointers in the description are null.
  // Whoever decodes an image must set them again before using keys or arb.
  const fdb back = decode_fdb(img, &refs);
  EXPECT_EQ(refs.keys, 7u);
  EXPECT_EQ(refs.arb, 0x55u);
  EXPECT_EQ(back.keys, nullptr);
  EXPECT_EQ(back.arb, nullptr);
  std::array<uint8_t, 72> again{};
  encode_fdb(back, again, refs);
  // Encoding the decoded description with the same references must give the image byte for byte,
  // which also covers the fields not compared one by one below.
  EXPECT_EQ(img, again);
  EXPECT_EQ(identity(back), identity(fd));
  EXPECT_EQ(back.rec_len, fd.rec_len);
  EXPECT_EQ(back.options, fd.options);
  EXPECT_EQ(back.access, fd.access);
  EXPECT_EQ(back.share, fd.share);

  // Pointers are never written: without references the slots are 0.
  fdb with_ptrs = fd;
  kdb keys[1];
  with_ptrs.keys = keys;
  encode_fdb(with_ptrs, again);
  EXPECT_EQ(get_u32(again.data(), 28), 0u);
  EXPECT_EQ(get_u32(again.data(), 60), 0u);
}

TEST(FileDescription, KeyImagesRoundTrip) {
  key_seg segs[2];
  kdb kd;
  kd_init(kd, 3, '-', kKeyDup | kKeyLoadNull, segs, 2);
  // Set after kd_init, which resets the length to 0.
  kd.key_len = 26;
  std::array<uint8_t, 12> ki{};
  ki.fill(0xEE);
  encode_kdb(kd, ki, 0x0A0B0C0D);
  // The flags byte is 3, both flags joined; bytes 5 to 7 are written as zero, and the segment
  // reference follows at 8 with its low byte first.
  const std::array<uint8_t, 12> expected_kdb = {3, '-', 26, 3, 2, 0, 0, 0, 0x0D, 0x0C, 0x0B, 0x0A};
  EXPECT_EQ(ki, expected_kdb);
  uint32_t ref = 0;
  const kdb kback = decode_kdb(ki, &ref);
  EXPECT_EQ(ref, 0x0A0B0C0Du);
  EXPECT_EQ(kback.segs, nullptr);
  EXPECT_EQ(kback.key_no, 3);
  EXPECT_EQ(kback.order, '-');
  EXPECT_EQ(kback.key_len, 26);
  EXPECT_EQ(kback.flags, 3);
  EXPECT_EQ(kback.seg_count, 2);

  key_seg seg;
  kd_set_seg(seg, 0x0102, 0x0304, 0x0506, kSegBinary, ' ');
  std::array<uint8_t, 8> si{};
  encode_key_seg(seg, si);
  // The three 16-bit fields are stored low byte first, so 0x0102 becomes 02 01. Type and order
  // take one byte each.
  const std::array<uint8_t, 8> expected_seg = {0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 8, ' '};
  EXPECT_EQ(si, expected_seg);
  const key_seg sback = decode_key_seg(si);
  EXPECT_EQ(sback.fld_no, 0x0102);
  EXPECT_EQ(sback.offset, 0x0304);
  EXPECT_EQ(sback.length, 0x0506);
  EXPECT_EQ(sback.type, kSegBinary);
  EXPECT_EQ(sback.order, ' ');
}

// The owner decides which lines are written. For 0AD the target application and version are shown
// as the source; 0LA and 0SA show their own application and version; an application such as DEM
// gets the database as well. The text goes to standard output, and the status is reported
// separately.
TEST(FileDescription, DumpOfTheIdentityByOwner) {
  test::fresh_engine();
  struct Case {
    const char* appl;
    const char* expected;
  };
  const Case cases[] = {
      {"0AD", "CHECK_FI - open failed\nSRC AP : TST\nSRC VER: 01\nNAME   : ELEMENT \n"},
      {"0LA", "CHECK_FI - open failed\nAP  : 0LA\nVER : 00\nNAME: ELEMENT \n"},
      {"0SA", "CHECK_FI - open failed\nAP  : 0SA\nVER : 00\nNAME: ELEMENT \n"},
      {"DEM", "CHECK_FI - open failed\nDB  : PRD\nAP  : DEM\nVER : 00\nNAME: ELEMENT \n"},
  };
  for (const Case& c : cases) {
    fdb fd = sample_fdb();
    std::memcpy(fd.appl, c.appl, 3);
    test::CapturedReports reports;
    testing::internal::CaptureStdout();
    fm_dump_fi(false, fd, "open failed");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), c.expected) << c.appl;
    ASSERT_EQ(reports.count(), 1u) << c.appl;
    EXPECT_EQ(reports.all()[0].module, "MACROS");
    // A six-digit status has no platform text of its own.
    EXPECT_EQ(reports.all()[0].text, "No message string for #200450");
  }

  // An operating-system number gets the platform's text.
  fdb fd = sample_fdb();
  // 2 is the number for a missing file, which the platform can put into words.
  fd.status = 2;
  test::CapturedReports reports;
  testing::internal::CaptureStdout();
  fm_dump_fi(false, fd, "x");
  // Ends the capture; the text itself was checked in the cases above.
  testing::internal::GetCapturedStdout();
  ASSERT_EQ(reports.count(), 1u);
  EXPECT_EQ(reports.all()[0].text, "No such file or directory");

  // Quiet: nothing written, nothing reported.
  reports.clear();
  testing::internal::CaptureStdout();
  fm_dump_fi(true, fd, "x");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn
