// The system dictionaries that the seed compiles from data/ with the
// engine's own dictionary compile: "0AD" describes every design file at the
// offsets of its record layout and with the keys of its description; "0LA"
// holds the work fields, system areas and work files that compiled
// processes look up by name.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <map>

#include "compiler/context/compile_errors.h"
#include "core/system_files.h"
#include "dictionary/file_descriptions.h"
#include "dictionary_fixture.h"
#include "interpreter/error_display.h"
#include "runtime/types/input/modification_log_record.h"
#include "runtime/frames/service_records.h"

namespace vorn::test {
namespace {

const FieldLayout& E(const char* name) { return kElement.field(name); }
const FieldLayout& R(const char* name) { return kFile.field(name); }
uint64_t num(const std::vector<uint8_t>& rec, const FieldLayout& f) { return get_uint(rec.data(), f); }

struct DesignFile {
  const RecordLayout* layout;
  DesignFileBuilder build;  // null: the file has no description builder
};
const DesignFile kDesignFiles[] = {
    {&kFile, fd_file},       {&kRecord, fd_record},   {&kField, fd_field},   {&kDomain, fd_domain},
    {&kToken, fd_token},     {&kElement, fd_element}, {&kInitial, fd_initial}, {&kBitmap, fd_bitmap},
    {&kProcess, fd_process}, {&kFrame, fd_frame},     {&kImage, nullptr},    {&kRow, fd_row},
    {&kItem, fd_item},       {&kChr, fd_chr},         {&kChild, fd_child},   {&kSelect, fd_select},
    {&kSort, nullptr},       {&kStmt, fd_stmt},
};

// The dictionary's name of a layout field: the file and the field's words.
std::string element_name(std::string_view file, std::string_view field) {
  std::string words(field);
  for (char& c : words) c = c == '_' ? ' ' : static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  std::string name = std::string(file) + " " + words;
  return name.size() <= 22 ? name : std::string(file.substr(0, 3)) + " " + words;
}

class SystemDictionaries : public DictionaryTest {
 protected:
  bool with_system_dictionaries() const override { return true; }
  // The records of a design file of a system application, by the trimmed
  // text at `name`.
  std::map<std::string, std::vector<uint8_t>> by_name(DesignFileBuilder build, const std::string& appl,
                                                      const FieldLayout& name) {
    std::map<std::string, std::vector<uint8_t>> out;
    for (auto& rec : all(build, appl, "00")) out[text_at(rec, name)] = rec;
    return out;
  }
};

TEST_F(SystemDictionaries, DesignFileElementsLieWhereTheLayoutsPutThem) {
  const auto elements = by_name(fd_element, "0AD", E("name"));
  const auto files = by_name(fd_file, "0AD", R("name"));
  for (const DesignFile& d : kDesignFiles) {
    const RecordLayout& layout = *d.layout;
    SCOPED_TRACE(layout.name);
    ASSERT_TRUE(files.count(std::string(layout.name)));
    const std::vector<uint8_t>& file = files.at(std::string(layout.name));
    EXPECT_EQ(num(file, R("rec_len")), layout.size);
    EXPECT_NE(num(file, R("compile_stamp").at(0)), 0xFFFFFFFFu);
    for (const FieldLayout& f : layout.fields) {
      const std::string name = element_name(layout.name, f.name);
      SCOPED_TRACE(name);
      ASSERT_TRUE(elements.count(name));
      const std::vector<uint8_t>& e = elements.at(name);
      EXPECT_EQ(text_at(e, E("file_name")), layout.name);
      EXPECT_EQ(num(e, E("offset")), f.offset);
      EXPECT_EQ(num(e, E("length")), f.length);
      EXPECT_EQ(num(e, E("occurs")), f.count);
      const bool integer = f.kind == FieldKind::uint_le || f.kind == FieldKind::int_le;
      EXPECT_EQ(num(e, E("data_type")), integer ? 5u : 1u);
    }
  }
  EXPECT_EQ(reports.count(), 0u);
}

// The fixed structure stamps that the design files get whatever changes.
TEST_F(SystemDictionaries, DesignFilesHaveTheirFixedStructureStamps) {
  const auto files = by_name(fd_file, "0AD", R("name"));
  const std::pair<const char*, uint32_t> cases[] = {
      {"BITMAP", 1}, {"INITIAL", 1}, {"ELEMENT", 2}, {"STMT", 2}, {"ROW", 2}, {"FIELD", 3}, {"TOKEN", 3}, {"SORT", 3}};
  for (const auto& [name, time_word] : cases) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(files.count(name));
    EXPECT_EQ(num(files.at(name), R("struct_stamp").at(0)), 0u);
    EXPECT_EQ(num(files.at(name), R("struct_stamp").at(1)), time_word);
  }
}

// A description built from the 0AD dictionary has the keys the engine's
// own description of the design file has: the same byte runs, key by key.
TEST_F(SystemDictionaries, DesignFileKeysFromTheDictionaryAreTheDescriptions) {
  for (const DesignFile& d : kDesignFiles) {
    if (!d.build || d.layout == &kElement || d.layout == &kFile) continue;  // those two are fixed
    SCOPED_TRACE(d.layout->name);
    SysFileDesc own;
    ASSERT_TRUE(d.build(own.fd, KeyArray(own.keys), SegArray(own.segs), "0AD", "00"));
    std::array<uint8_t, kFdbIdentitySize> id;
    fd_identity(own.fd, id);
    NativeDescription built;
    ASSERT_TRUE(bld_native_fdb(&built, id, kFromDictionary, msg1, msg2));
    EXPECT_EQ(built.fd.rec_len, own.fd.rec_len);
    EXPECT_EQ(built.fd.var_len, own.fd.var_len);
    // Keys whose segments run without a gap are in the dictionary.
    for (uint8_t k = 0; k < own.fd.key_count; ++k) {
      const kdb& want = own.fd.keys[k];
      uint32_t begin = want.segs[0].offset, end = begin;
      bool contiguous = true;
      for (uint8_t s = 0; s < want.seg_count; ++s) {
        contiguous = contiguous && want.segs[s].offset == end;
        end = want.segs[s].offset + want.segs[s].length;
      }
      if (!contiguous) continue;
      const kdb* got = nullptr;
      for (uint8_t j = 0; j < built.fd.key_count; ++j)
        if (built.fd.keys[j].key_no == want.key_no) got = &built.fd.keys[j];
      ASSERT_NE(got, nullptr) << "key " << int(want.key_no);
      uint32_t length = 0;
      for (uint8_t s = 0; s < got->seg_count; ++s) length += got->segs[s].length;
      EXPECT_EQ(got->segs[0].offset, begin) << "key " << int(want.key_no);
      EXPECT_EQ(length, end - begin) << "key " << int(want.key_no);
      EXPECT_EQ(got->flags & kKeyDup, want.flags & kKeyDup) << "key " << int(want.key_no);
    }
  }
  EXPECT_EQ(reports.count(), 0u);
}

// What compiled processes look up in "0LA": work fields (no file) and the
// fields of its system areas and work files, each at its place.
TEST_F(SystemDictionaries, SystemFieldsOfTheSystemApplication) {
  const auto elements = by_name(fd_element, "0LA", E("name"));
  struct Case {
    const char* name;
    const char* file;  // blank: a work field
    uint32_t offset, data_type, length;
  } cases[] = {
      {"A", "", 0, 12, 9},
      {"Z", "", 0, 12, 9},
      {"AI", "", 0, 5, 4},
      {"ZI", "", 0, 5, 4},
      {"DEFAULT MODE", "", 0, 5, 1},
      {"USER ID", "", 0, 1, 3},
      {"PROCESS CODE", "", 0, 5, 4},
      {"SCANOPT FI NAM", "", 0, 1, 8},
      {"ALTERNATE IMAGE NUMBER", "PDF4", 28, 5, 2},
      {"TEXT AT POSITION", "PDF4", 30, 5, 2},
      {"OPTION", "PDF4", 36, 5, 2},
      {"IMAGE SWITCH", "PDF4", 46, 5, 1},
      {"OPTION FLAG", "PDF4", 58, 1, 1},
      {"OPTION MARKER", "PDF4", 59, 1, 4},
      {"CALLED APPLICATION", "PDF4", 66, 1, 3},
      {"APPLICATION VERSION", "PDF4", 69, 1, 2},
      {"KEYBOARD MODE", "PDF4", 101, 1, 10},
      {"DATE BTW RESULT", "PDF6", 47, 8, 8},
      {"STATUS CODE", "PDF6", 64, 5, 4},
      {"OLD FI AP", "OLDPATH", 4, 1, 3},
      {"OLD SRC VER", "OLDPATH", 23, 1, 2},
      {"ENTRY RESTRUCT STAT1", "ENTRY", 884, 5, 4},
      {"ENTRY RESTRUCT STAT2", "ENTRY", 888, 5, 4},
      {"DEFINE EDIT MASK", "DEFINE", 41, 1, 60},
  };
  std::map<uint64_t, std::string> work_areas;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(elements.count(c.name));
    const std::vector<uint8_t>& e = elements.at(c.name);
    EXPECT_EQ(text_at(e, E("file_name")), c.file);
    EXPECT_EQ(text_at(e, E("work_field")), *c.file ? "0" : "1");
    EXPECT_EQ(num(e, E("offset")), c.offset);
    EXPECT_EQ(num(e, E("data_type")), c.data_type);
    EXPECT_EQ(num(e, E("length")), c.length);
    if (*c.file) continue;
    // Each work field is an area of its own.
    const uint64_t area = num(e, E("area_code"));
    EXPECT_NE(area, 0u);
    EXPECT_TRUE(work_areas.emplace(area, c.name).second) << "shares its area with " << work_areas[area];
  }
}

// The files of "0LA" have the lengths and keys of the descriptions the
// engine opens them with; the compile-error record is the compiler's.
TEST_F(SystemDictionaries, SystemFilesAgreeWithTheirDescriptions) {
  const auto files = by_name(fd_file, "0LA", R("name"));
  const auto elements = by_name(fd_element, "0LA", E("name"));
  const auto described = [](bool (*build)(fdb&, KeyArray, SegArray, uint32_t)) -> uint32_t {
    SysFileDesc d;
    return build(d.fd, KeyArray(d.keys), SegArray(d.segs), 0) ? d.fd.rec_len : 0;
  };
  const std::pair<const char*, uint32_t> lengths[] = {
      {"PDF0", 739},   {"PDF2", 4},       {"PDF3", 40},     {"PDF4", 111},
      {"PDF5", 132},   {"PDF6", 128},     {"PDF7", 4},      {"DEFINE", 116},
      {"OLDPATH", 28}, {"ENTRY", 940},    {"CMPLERR", kCmplErr.size},
      {"QPARM", described(fd_qparm)},     {"QSLCT", described(fd_qslct)},
      {"QSORT", described(fd_qsort)},     {"QTAG", described(fd_qtag)},
      {"STDMLOG", kMlogRec.size},
  };
  for (const auto& [name, length] : lengths) {
    SCOPED_TRACE(name);
    ASSERT_TRUE(files.count(name));
    EXPECT_EQ(num(files.at(name), R("rec_len")), length);
  }
  // The query files and CMPLERR: one key over the key of their description.
  for (const char* name : {"QPARM", "QSLCT", "QSORT", "QTAG", "CMPLERR"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(num(files.at(name), R("key_count")), 1u);
  }
  EXPECT_EQ(num(files.at("QPARM"), R("key_lengths").at(0)), 33u);
  EXPECT_EQ(num(files.at("CMPLERR"), R("key_lengths").at(0)), kCmplErrKeyLength);
  EXPECT_EQ(num(files.at("QTAG"), R("var_len")), static_cast<uint64_t>('1'));
  for (const FieldLayout& f : kCmplErr.fields) {
    const std::string name = element_name("CMPLERR", f.name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(elements.count(name));
    EXPECT_EQ(num(elements.at(name), E("offset")), f.offset);
    EXPECT_EQ(num(elements.at(name), E("length")), f.length);
  }
  // The modification log: lines without keys, each field where the
  // runtime writes it ("STANDARD MOD LOG" reads them by these names).
  EXPECT_EQ(num(files.at("STDMLOG"), R("key_count")), 0u);
  EXPECT_EQ(num(files.at("STDMLOG"), R("org")), 2u);
  EXPECT_EQ(num(files.at("STDMLOG"), R("storage_kind")), 2u);
  for (const FieldLayout& f : kMlogRec.fields) {
    const std::string name = element_name("STDMLOG", f.name);
    SCOPED_TRACE(name);
    ASSERT_TRUE(elements.count(name));
    const std::vector<uint8_t>& e = elements.at(name);
    EXPECT_EQ(text_at(e, E("file_name")), "STDMLOG");
    EXPECT_EQ(num(e, E("offset")), f.offset);
    EXPECT_EQ(num(e, E("length")), f.length);
    EXPECT_EQ(num(e, E("data_type")), f.kind == FieldKind::text ? 1u : 5u);
  }
}

// The work files the engine fills and the system processes show: the
// elements of each file cover its record without a gap, and each field of
// the engine's layout is one element at the same place (a text may be split
// into occurrences, 8 lines of 76 for a 608-byte text) or, for bytes the
// engine leaves blank, a run of elements that ends where the field ends. A
// binary field of the engine is a binary element of its width.
TEST_F(SystemDictionaries, WorkFilesOfTheSystemProcessesLieWhereTheEngineWritesThem) {
  const auto files = by_name(fd_file, "0LA", R("name"));
  const auto all_elements = all(fd_element, "0LA", "00");
  // ENTRY is checked by entry_fields_test.cpp: the scan's and the
  // debugger's places in it lie over each other, so its fields overlay.
  const std::pair<const char*, const RecordLayout*> cases[] = {
      {"HELP", &kHelpRecord},
      {"HELPOPT", &kHelpOptRecord},
      {"ERROR", &kErrorDisplayRecord},
      {"CMPLERR", &kCmplErr},
  };
  for (const auto& [file, layout] : cases) {
    SCOPED_TRACE(file);
    ASSERT_TRUE(files.count(file));
    EXPECT_EQ(num(files.at(file), R("rec_len")), layout->size);
    // The file's elements by offset; group headers overlay their fields.
    std::map<uint64_t, const std::vector<uint8_t>*> at;
    for (const auto& e : all_elements) {
      if (text_at(e, E("file_name")) != file || num(e, E("elem_class")) == 2) continue;
      EXPECT_TRUE(at.emplace(num(e, E("offset")), &e).second) << "two elements at " << num(e, E("offset"));
    }
    // The elements run from the first byte to the last without a gap.
    uint64_t next = 0;
    for (const auto& [offset, e] : at) {
      EXPECT_EQ(offset, next) << text_at(*e, E("name"));
      next = offset + num(*e, E("length")) * num(*e, E("occurs"));
    }
    EXPECT_EQ(next, layout->size);
    for (const FieldLayout& f : layout->fields) {
      SCOPED_TRACE(f.name);
      const uint64_t end = f.offset + uint64_t(f.length) * f.count;
      auto it = at.find(f.offset);
      ASSERT_NE(it, at.end()) << "no element begins at " << f.offset;
      uint64_t covered = f.offset;
      for (; it != at.end() && covered < end; ++it) {
        const std::vector<uint8_t>& e = *it->second;
        covered += num(e, E("length")) * num(e, E("occurs"));
        if (f.kind == FieldKind::uint_le || f.kind == FieldKind::int_le) {
          EXPECT_EQ(num(e, E("data_type")), 5u) << text_at(e, E("name"));
          EXPECT_EQ(num(e, E("length")), f.length) << text_at(e, E("name"));
        }
      }
      EXPECT_EQ(covered, end) << "the elements end elsewhere than the field";
    }
  }
  // HELPOPT: one record per hot key, found by the key character.
  EXPECT_EQ(num(files.at("HELPOPT"), R("key_count")), 1u);
  EXPECT_EQ(num(files.at("HELPOPT"), R("key_lengths").at(0)), 1u);
  EXPECT_EQ(num(files.at("HELP"), R("key_count")), 0u);
  EXPECT_EQ(num(files.at("ERROR"), R("key_count")), 0u);
  EXPECT_EQ(reports.count(), 0u);
}

}  // namespace
}  // namespace vorn::test
