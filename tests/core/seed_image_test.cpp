// Record images built from seed blocks, compared byte for byte with images
// laid out by hand from the record formats; the value checks; and the key
// and length rules of the in-memory sink.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "core/message_file.h"
#include "core/system_records.h"
#include "session/user_passwords.h"
#include "support/test_env.h"
#include "vornseed/seed_image.h"
#include "vornseed/seed_run.h"
#include "vornseed/seed_sink.h"
#include "vornseed/seed_targets.h"

namespace vorn::seed {
namespace {

struct Built {
  bool ok = false;
  std::vector<uint8_t> image;
  std::vector<SeedError> errors;
  std::string error_text() const { return errors.empty() ? "" : errors.front().text(); }
};

// Parses a source and builds the image of its first record block.
Built build(const std::string& text) {
  Built b;
  SeedSource src;
  const std::string path = "t.src";
  if (!parse_source(path, text, src, b.errors) || src.records.empty()) return b;
  const SeedTarget* t = find_target(src.header_value("file"));
  if (!t) return b;
  TargetArgs args{src.header_value("language"), src.header_value("appl"), src.header_value("ver")};
  FileDescription desc;
  if (!describe_target(*t, args, desc).empty()) return b;
  const std::vector<SeedField> defaults = header_defaults(src.header);
  b.ok = build_image({t, desc.fd.var_len != 0, &defaults, &path}, src.records[0], b.image, b.errors);
  return b;
}

void put(std::vector<uint8_t>& img, size_t off, std::string_view bytes) {
  std::memcpy(img.data() + off, bytes.data(), bytes.size());
}
void blank(std::vector<uint8_t>& img, size_t off, size_t len) { std::memset(img.data() + off, ' ', len); }

TEST(SeedImage, MessageRecordEndsAfterItsText) {
  const Built b = build("file = MESSAGE\nlanguage = 00\n\nmsg_no = 200260\nkind = 3\ntext = Length differs.  \n");
  ASSERT_TRUE(b.ok) << b.error_text();
  std::vector<uint8_t> want(8, 0);
  put(want, 0, std::string("\x44\x0E\x03\x00", 4));  // 200260 = 0x00030E44
  want[4] = 3;
  const std::string text = "Length differs.";
  want.insert(want.end(), text.begin(), text.end());
  EXPECT_EQ(b.image, want);
}

TEST(SeedImage, EmptyMessageTextKeepsTheHeader) {
  const Built b = build("file = MESSAGE\nlanguage = 00\n\nmsg_no = 10\ntext =\n");
  ASSERT_TRUE(b.ok) << b.error_text();
  EXPECT_EQ(b.image.size(), 8u);
}

TEST(SeedImage, TokenRecordWithDefaultsMatchesTheLayout) {
  const Built b = build("file = TOKEN\nappl = 0LA\nver = 00\ndefault.domain = OPT\n\n"
                        "token_no = 274\nchar = 2\ntext = EMERGENCY END\n");
  ASSERT_TRUE(b.ok) << b.error_text();
  std::vector<uint8_t> want(60, 0);
  blank(want, 1, 22);
  put(want, 1, "OPT");
  put(want, 23, "2");
  put(want, 24, std::string("\x12\x01\x00\x00", 4));  // 274
  blank(want, 28, 30);
  put(want, 28, "EMERGENCY END");
  EXPECT_EQ(b.image, want);
}

// The APPL record exercises nested blocks, arrays given whole and by
// element, integer lists, and defaults overridden by the record.
TEST(SeedImage, ApplRecordWithNestedBlocksAndArrays) {
  const Built b = build(
      "file = APPL\n"
      "default.ver = 99\n"
      "default.keep = 111111\n"
      "default.dict_stamp = 0xFFFFFFFF 4294967295\n"
      "\n"
      "appl = 0LA\n"
      "ver = 00\n"
      "keep[4] = 0\n"
      "print_a.print_mode = 255\n"
      "print_a.copies = 2\n"
      "print_b.printer_id = LP1\n"
      "locale.currency = EUR\n"
      "locale.currency_flag = 1\n"
      "locale.decimal_point = ,\n");
  ASSERT_TRUE(b.ok) << b.error_text();
  std::vector<uint8_t> want(324, 0);
  for (size_t off : {0, 2}) blank(want, off, 2);  // the two codes of key 1
  put(want, 4, "0LA00  ");  // application, version, no_verify, separate_session
  // Print block A at 44: texts blank, mode 255, copies 2.
  for (size_t base : {44, 92}) {
    blank(want, base, 4);
    for (size_t off : {8, 18, 28, 38}) blank(want, base + off, 10);
  }
  want[44 + 4] = 255;
  want[44 + 6] = 2;
  put(want, 92 + 18, "LP1");
  // Locale area at 188: mask blank, currency, flag, point, separator.
  blank(want, 188, 60);
  put(want, 188 + 60, "EUR");
  want[188 + 63] = 1;
  put(want, 188 + 64, ", ");
  blank(want, 256, 30);  // settings name
  put(want, 290, "111101");
  put(want, 296, std::string(8, '\xFF'));
  EXPECT_EQ(b.image, want);
}

TEST(SeedImage, ValuesThatDoNotFitTheirFieldsAreRefused) {
  struct Case {
    const char* block;
    uint32_t line;
    const char* message;
  };
  const std::string head = "file = APPL\n\nappl = 0LA\nver = 00\n";  // fields from line 3
  const Case cases[] = {
      {"appl2 = X\n", 5, "\"appl2\" is not a field of APPL records"},
      {"no_verify = YES\n", 5, "3 characters long; the field holds 1"},
      {"keep = 1111111\n", 5, "7 characters long; the field holds 6"},
      {"keep[6] = 1\n", 5, "index 6 is past the end of \"keep\" (6 elements)"},
      {"appl[0] = 1\n", 5, "\"appl\" is not an array"},
      {"keep[x] = 1\n", 5, "the index of \"keep[x]\" is not a number"},
      {"dict_stamp = 1 2 3\n", 5, "more than 2 numbers given"},
      {"dict_stamp = 4294967296\n", 5, "does not fit a field of 4 bytes"},
      {"dict_stamp = 12ab\n", 5, "\"12ab\" is not a number"},
      {"dict_stamp = -1\n", 5, "takes no negative numbers"},
      {"dict_stamp =\n", 5, "a number is missing"},
      {"print_a.copies = 65536\n", 5, "does not fit a field of 2 bytes"},
      {"print_a.colour = 1\n", 5, "\"colour\" is not a field of a PRINT SETTINGS block"},
      {"appl.x = 1\n", 5, "\"appl\" is not a block of named fields"},
      {"appl = 0AD\n", 5, "\"appl\" is given twice"},
      {"settings_name += X\n", 5, "needs an earlier \"settings_name =\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const Built b = build(head + c.block);
    EXPECT_FALSE(b.ok);
    ASSERT_FALSE(b.errors.empty());
    EXPECT_EQ(b.errors[0].line, c.line);
    EXPECT_NE(b.errors[0].message.find(c.message), std::string::npos) << b.errors[0].message;
  }
}

// A USER password is given in the clear and stored as the login dialog's
// change stores one: scrambled with the record's own user id. Without one
// the field is blank (no password); one that cannot be stored or typed is
// refused at its line, and its text is never in the message.
TEST(SeedImage, AUserPasswordIsStoredScrambledNeverInTheClear) {
  const std::string head = "file = USER\n\nuser_id = JDO\nos_name = jdoe\n";  // fields from line 3
  const FieldLayout& f = kUser.field("password");
  auto field_of = [&](const Built& b) {
    PasswordField field;
    std::copy_n(b.image.begin() + f.offset, field.size(), field.begin());
    return field;
  };
  struct Case {
    std::string block;
    std::string password;
  };
  const Case cases[] = {
      {"password = hunter2\n", "hunter2"},
      {"password = \"two words  \"\n", "two words"},
      {"password = \"x\"\npassword += \"yz\"\n", "xyz"},
      {"password = " + std::string(29, 'p') + "\n", std::string(29, 'p')},
      {"", ""},
      {"password = \"\"\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.block);
    const Built b = build(head + c.block);
    ASSERT_TRUE(b.ok) << b.error_text();
    const PasswordField field = field_of(b);
    PasswordField work;
    EXPECT_EQ(read_password(field, "JDO", work), c.password);
    if (c.password.empty()) {
      PasswordField blank_field;
      blank_field.fill(' ');
      EXPECT_EQ(field, blank_field);
    } else {
      EXPECT_TRUE(password_is_scrambled(field, "JDO"));
      const std::string stored(field.begin(), field.end());
      EXPECT_EQ(stored.find(c.password.substr(0, 3)), std::string::npos) << "not in the clear";
    }
  }
  // The header's default is scrambled with each record's own id.
  const Built d = build("file = USER\ndefault.password = common\n\nuser_id = ACE\nos_name = ace\n");
  ASSERT_TRUE(d.ok) << d.error_text();
  PasswordField expected;
  ASSERT_TRUE(store_password(expected, "common", "ACE"));
  EXPECT_EQ(field_of(d), expected);

  struct Refused {
    std::string block;
    uint32_t line;
    const char* message;
  };
  const Refused refused[] = {
      {"password = " + std::string(30, 'p') + "\n", 5, "password: a password may be 29 characters at most"},
      {"password = " + std::string(31, 'p') + "\n", 5, "31 characters long; the field holds 30"},
      {"password = \"ab\\x09c\"\n", 5, "password: a password holds no control characters"},
      {"password = \"ab\\x00c\"\n", 5, "password: a password holds no control characters"},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.block);
    const Built b = build(head + r.block);
    EXPECT_FALSE(b.ok);
    ASSERT_EQ(b.errors.size(), 1u);
    EXPECT_EQ(b.errors[0].line, r.line);
    EXPECT_NE(b.errors[0].message.find(r.message), std::string::npos) << b.errors[0].message;
    EXPECT_EQ(b.errors[0].message.find("ppp"), std::string::npos) << "the password is never shown";
  }
}

TEST(SeedImage, SignedFieldsTakeTheirWholeRange) {
  // No seeded record has a signed field yet; the USER layout is unsigned
  // throughout, so the rule is shown on a layout of our own.
  static constexpr FieldLayout kFields[] = {{"small", 0, 1, FieldKind::int_le}, {"wide", 1, 4, FieldKind::int_le}};
  static constexpr RecordLayout kLayout{"SIGNED", 5, kFields};
  const SeedTarget t{"SIGNED", &kLayout, TargetParams::none, {}};
  const std::string path = "s.rec";
  auto image_of = [&](const std::string& text, std::vector<SeedError>& errors) {
    SeedSource src;
    parse_source(path, "file = SIGNED\n\n" + text, src, errors);
    std::vector<uint8_t> img;
    build_image({&t, false, nullptr, &path}, src.records.at(0), img, errors);
    return img;
  };
  std::vector<SeedError> errors;
  EXPECT_EQ(image_of("small = -128\nwide = -2\n", errors), (std::vector<uint8_t>{0x80, 0xFE, 0xFF, 0xFF, 0xFF}));
  EXPECT_TRUE(errors.empty());
  image_of("small = 128\n", errors);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].message.find("does not fit a signed field of 1 bytes"), std::string::npos);
  errors.clear();
  image_of("small = -129\n", errors);
  EXPECT_EQ(errors.size(), 1u);
}

// A bad default is one fault of the header, not one of every record.
TEST(SeedImage, BadDefaultIsReportedOnceAtItsLine) {
  test::TempDataRoot dir;
  const std::string path = dir.path() + "/m.msg";
  std::ofstream(path) << "file = MESSAGE\nlanguage = 00\ndefault.kind = many\ndefault.txt = x\n\n"
                         "msg_no = 10\ntext = a\n\nmsg_no = 20\ntext = b\n";
  MemorySink sink;
  const SeedReport r = seed_sources({path}, sink);
  ASSERT_EQ(r.errors.size(), 2u);
  EXPECT_EQ(r.errors[0].text(), path + ":3: default.kind: \"many\" is not a number");
  EXPECT_EQ(r.errors[1].text(), path + ":4: default.txt: \"txt\" is not a field of MESSAGE records");
  EXPECT_EQ(r.records, 0u);
}

TEST(SeedImage, RequiredFieldsMustBeGiven) {
  const Built b = build("file = TOKEN\nappl = 0LA\nver = 00\n\ntoken_no = 1\n");
  EXPECT_FALSE(b.ok);
  ASSERT_EQ(b.errors.size(), 2u);
  EXPECT_EQ(b.errors[0].text(), "t.src:5: this TOKEN record needs \"domain\"");
  EXPECT_EQ(b.errors[1].text(), "t.src:5: this TOKEN record needs \"text\"");
}

TEST(SeedImage, HeaderParametersAreChecked) {
  struct Case {
    const char* header;
    const char* message;
  };
  const Case cases[] = {
      {"file = MESSAGE\nlanguage = 0\n", "the language must be 2 characters"},
      {"file = MESSAGE\n", "the language must be 1 to 2 characters"},
      {"file = MESSAGE\nlanguage = ../\n", "the language must be 1 to 2 characters"},
      {"file = TOKEN\nappl = 0la\nver = 00\n", "appl \"0la\" may hold only upper-case letters and digits"},
      {"file = TOKEN\nappl = 0LA\nver = /\n", "ver \"/\" may hold only upper-case letters and digits"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    SeedSource src;
    std::vector<SeedError> errors;
    ASSERT_TRUE(parse_source("h.src", c.header, src, errors));
    TargetArgs args{src.header_value("language"), src.header_value("appl"), src.header_value("ver")};
    FileDescription desc;
    const std::string e = describe_target(*find_target(src.header_value("file")), args, desc);
    EXPECT_NE(e.find(c.message), std::string::npos) << e;
  }
}

// A child's passed value, a query's sort field and an application's
// parameters land in the design files the process build and the run-time
// read: SELECT and SORT keyed by the frame and their sequence, PARAM the
// application's single keyless record.
TEST(SeedImage, SelectSortAndParamFillTheirDesignFiles) {
  struct Case {
    const char* source;
    const char* file;
    uint16_t rec_len;
    uint8_t org;
    uint8_t keys;
    size_t field_offset;  // of the last field given
    std::string_view field_bytes;
  };
  const Case cases[] = {
      {"file = SELECT\nappl = SDA\nver = 01\n\nproc_type = 1\nproc_name = MAIN\nframe_no = 1\nimage_no = 1\n"
       "option = '1'\nchild_no = 1\nseq = 2\nfield_appl = SDA\nfield_name = PART NO\nsource = AB12\n",
       "SELECT  ", 144, kOrgKeyed, 1, 80, "AB12  "},
      {"file = SORT\nappl = SDA\nver = 01\n\nproc_type = 4\nproc_name = PART LIST\nframe_no = 1\nseq = 1\n"
       "field_appl = SDA\nfield_name = PART NAME\noccurs = 65535\n",
       "SORT    ", 108, kOrgKeyed, 1, 66, std::string_view("\xFF\xFF", 2)},
      {"file = PARAM\nappl = SDA\nver = 01\n\ndefault_menu = MAIN\n", "PARAM   ", 232, kOrgSingle, 0, 38, "MAIN "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const Built b = build(c.source);
    ASSERT_TRUE(b.ok) << b.error_text();
    ASSERT_EQ(b.image.size(), c.rec_len);
    EXPECT_EQ(std::string_view(reinterpret_cast<const char*>(b.image.data()) + c.field_offset, c.field_bytes.size()),
              c.field_bytes);
    SeedSource src;
    std::vector<SeedError> errors;
    ASSERT_TRUE(parse_source("s.src", c.source, src, errors));
    FileDescription desc;
    ASSERT_EQ(describe_target(*find_target(src.header_value("file")), {"", "SDA", "01"}, desc), "");
    EXPECT_EQ(std::string(desc.fd.name, 8), c.file);
    EXPECT_EQ(desc.fd.rec_len, c.rec_len);
    EXPECT_EQ(desc.fd.org, c.org);
    EXPECT_EQ(desc.fd.key_count, c.keys);
  }
  // A SELECT without its destination says so.
  const Built b = build("file = SELECT\nappl = SDA\nver = 01\n\nproc_type = 1\nproc_name = MAIN\nframe_no = 1\n"
                        "child_no = 1\nsource = AB12\n");
  EXPECT_FALSE(b.ok);
  EXPECT_EQ(b.error_text(), "t.src:5: this SELECT record needs \"field_appl\"");
}

TEST(SeedImage, MessageFileDescription) {
  fdb fd;
  kdb kd;
  key_seg seg;
  la_msg_file(fd, kd, seg, "FR");
  EXPECT_EQ(std::string(fd.appl, 3), "0LA");
  EXPECT_EQ(std::string(fd.ver, 2), "FR");
  EXPECT_EQ(std::string(fd.name, 8), "MESSAGE ");
  EXPECT_EQ(std::string(fd.db, 3), "   ");
  EXPECT_EQ(fd.dir_kind, kDirData);
  EXPECT_EQ(fd.rec_len, 508);
  EXPECT_EQ(fd.var_len, 1);
  EXPECT_EQ(fd.kind, kDiskFile);
  EXPECT_EQ(fd.org, kOrgKeyed);
  ASSERT_EQ(fd.key_count, 1);
  EXPECT_EQ(fd.keys, &kd);
  EXPECT_EQ(kd.key_no, 0);
  EXPECT_EQ(kd.order, '+');
  EXPECT_EQ(kd.flags, 0);
  ASSERT_EQ(kd.seg_count, 1);
  EXPECT_EQ(kd.segs, &seg);
  EXPECT_EQ(seg.offset, 0);
  EXPECT_EQ(seg.length, 4);
  EXPECT_EQ(seg.type, kSegBinary);
}

// Makes the TOKEN file of 0LA 00 in the sink: keys 0 (the code) and 1
// (the name), both without duplicates.
void make_token_file(MemorySink& sink) {
  FileDescription tok;
  ASSERT_EQ(describe_target(*find_target("TOKEN"), {"", "0LA", "00"}, tok), "");
  std::string e;
  ASSERT_TRUE(sink.create_file(tok.fd, e)) << e;
}

// The sink refuses what the file would: a second record with a key value
// that exists, a record of the wrong length, a second record of a
// single-record file; as well when it only checks and keeps no records.
// Sources are filled in path order, one file per target.
TEST(SeedSink, KeysAndLengthsAreEnforced) {
  for (const MemorySink::Keeps keeps : {MemorySink::Keeps::records, MemorySink::Keeps::checks_only}) {
    SCOPED_TRACE(keeps == MemorySink::Keeps::records ? "keeping the records" : "checking only");
    MemorySink sink(keeps);
    make_token_file(sink);
    std::string e;
    std::vector<uint8_t> rec(60, ' ');
    rec[0] = 0;
    put(rec, 24, std::string("\x01\x00\x00\x00", 4));
    put(rec, 28, "ONE");
    EXPECT_TRUE(sink.write_record(rec, "a:1", e)) << e;
    put(rec, 28, "TWO");  // same key 0 (code 1), other name
    EXPECT_FALSE(sink.write_record(rec, "a:5", e));
    EXPECT_EQ(e, "a record with the same value of key 0 is there already, from a:1");
    put(rec, 24, std::string("\x02\x00\x00\x00", 4));
    put(rec, 28, "ONE");  // new code, same name: key 1 clashes
    EXPECT_FALSE(sink.write_record(rec, "a:9", e));
    EXPECT_NE(e.find("key 1"), std::string::npos);
    rec.pop_back();
    EXPECT_FALSE(sink.write_record(rec, "a:12", e));
    EXPECT_EQ(e, "the record is 59 bytes long; the file's records are 60");

    FileDescription sys;
    ASSERT_EQ(describe_target(*find_target("SYSPARM"), {}, sys), "");
    ASSERT_TRUE(sink.create_file(sys.fd, e));
    const std::vector<uint8_t> parm(508, ' ');
    EXPECT_TRUE(sink.write_record(parm, "b:1", e));
    EXPECT_FALSE(sink.write_record(parm, "b:4", e));
    EXPECT_EQ(e, "the file holds a single record, and it has one already");

    ASSERT_EQ(sink.files().size(), 2u);
    const size_t kept = keeps == MemorySink::Keeps::records ? 1 : 0;
    EXPECT_EQ(sink.find("0AD", "00", "TOKEN")->records.size(), kept);
    EXPECT_EQ(sink.find("0SA", "00", "SYSPARM")->records.size(), kept);
    EXPECT_EQ(sink.find("0SA", "00", "SYSPARM")->origins.size(), 1u);
  }
}

// The records of a source written in one batch are refused as one by one:
// a key value given twice in the batch, or given by a record written
// before, names the record that has it with its source and line.
TEST(SeedSink, ABatchIsCheckedAsRecordsOneByOne) {
  for (const MemorySink::Keeps keeps : {MemorySink::Keeps::records, MemorySink::Keeps::checks_only}) {
    SCOPED_TRACE(keeps == MemorySink::Keeps::records ? "keeping the records" : "checking only");
    MemorySink sink(keeps);
    make_token_file(sink);
    std::string e;
    const auto token = [](uint8_t code, const std::string& name) {
      std::vector<uint8_t> rec(60, ' ');
      rec[0] = 0;
      put(rec, 24, std::string(1, static_cast<char>(code)) + std::string(3, '\0'));
      put(rec, 28, name);
      return rec;
    };
    ASSERT_TRUE(sink.write_record(token(1, "ONE"), "a.tok:3", e)) << e;
    const std::vector<std::vector<uint8_t>> batch = {token(2, "TWO"), token(1, "UNO"), token(3, "THREE"),
                                                     token(4, "TWO"), std::vector<uint8_t>(59, ' ')};
    const std::vector<uint32_t> lines = {4, 7, 10, 13, 16};
    std::vector<SeedSink::Refusal> refused;
    sink.write_records(RecordBatch(batch), "b.tok", lines, refused);
    ASSERT_EQ(refused.size(), 3u);
    EXPECT_EQ(refused[0].record, 1u);
    EXPECT_EQ(refused[0].error, "a record with the same value of key 0 is there already, from a.tok:3");
    EXPECT_EQ(refused[1].record, 3u);
    EXPECT_EQ(refused[1].error, "a record with the same value of key 1 is there already, from b.tok:4");
    EXPECT_EQ(refused[2].record, 4u);
    EXPECT_EQ(refused[2].error, "the record is 59 bytes long; the file's records are 60");
    EXPECT_EQ(sink.find("0AD", "00", "TOKEN")->records.size(), keeps == MemorySink::Keeps::records ? 3u : 0u);
    EXPECT_EQ(sink.find("0AD", "00", "TOKEN")->origins.size(), 3u);
  }
}

}  // namespace
}  // namespace vorn::seed
