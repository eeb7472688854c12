/*
 * Builds dictionary records from the layout tables, stores them in design files through the file
 * manager and reads them and the message log back for the tests. Rec and the *_rec helpers make
 * the bytes; put, replace_all and all move them through an Opened, which closes its file at the
 * end of the scope. SetUp must run first, because it starts the file manager, seeds the root and
 * makes the two logs that compile and context hand on. A context keeps its own files open across
 * calls until TearDown closes them, before the global hooks and the descriptor cache are reset.
 */
#include "dictionary_fixture.h"

#include <algorithm>
#include <cstring>

#include "core/core_hooks.h"
#include "files/descriptors/descriptor_cache.h"
#include "files/front/driver_selection.h"
#include "files/memory/memory_file_driver.h"
#include "files/native/native_driver.h"
#include "session/messages.h"
#include "support/design_builders.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/message_log.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "files/driver_interface/record_calls.h"
#include "support/front_fixture.h"
#include "support/seeded_root.h"
#include "vornseed/seed_run.h"

namespace vorn::test {

// The buffer starts blank and the fields of other kinds are then zeroed, so bytes outside any
// field stay blank. The layout is held by reference and must outlive the record.
Rec::Rec(const RecordLayout& layout) : layout_(layout), bytes_(layout.size, ' ') {
  for (const FieldLayout& f : layout.fields)
    if (f.kind != FieldKind::text) std::memset(bytes_.data() + f.offset, 0, f.span());
}

Rec& Rec::text(const char* name, const std::string& value) {
  // An array of texts takes the value across all its elements.
  const FieldLayout& f = layout_.field(name);
  // Blanking the whole span first removes the tail of a longer value set earlier. A value longer
  // than the span is cut without an error.
  std::memset(bytes_.data() + f.offset, ' ', f.span());
  std::memcpy(bytes_.data() + f.offset, value.data(), std::min<size_t>(value.size(), f.span()));
  return *this;
}

Rec& Rec::num(const char* name, uint64_t value) {
  put_uint(bytes_.data(), layout_.field(name), value);
  return *this;
}

// The constructor leaves zeros in a field that is not text, so a record that is to count as
// uncompiled has to get its 0xFF bytes through this call.
Rec& Rec::no_stamp(const char* name) {
  const FieldLayout& f = layout_.field(name);
  std::memset(bytes_.data() + f.offset, 0xFF, f.span());
  return *this;
}

// Operator 255 leaves a range end unused. eff_category stays 0 here, so a test that skips the
// domain compilation has to fill it itself, as DomainTypeTest::build does.
Rec domain_rec(const std::string& name, uint8_t category, uint8_t storage, const std::string& mask) {
  Rec r(kDomain);
  r.text("key_byte", "0").text("name", name).num("category", category).num("storage_kind", storage);
  r.text("edit_mask", mask).num("low_op", 255).num("high_op", 255).text("alpha_flag", "1");
  r.text("blank_handling", "0").no_stamp("stamp_56").no_stamp("stamp_64").no_stamp("compile_stamp");
  return r;
}

// An empty file name is what makes this a work field; the file name is then stored blank.
Rec field_rec(const std::string& name, const std::string& domain, const std::string& file, uint32_t elem_no) {
  Rec r(kField);
  r.text("work_field", file.empty() ? "1" : "0").text("name", name).num("elem_class", 1).text("ref_name", domain);
  // Identities are unique in an application (ELEMENT key 4): the element
  // number and a word of the name.
  uint32_t word = 0;
  // Unsigned arithmetic wraps for long names, which does no harm here. "AB" gives 65 * 31 + 66 =
  // 2081. Work fields that share element number 0 differ by this word alone.
  for (char c : name) word = word * 31 + static_cast<uint8_t>(c);
  r.num("occurs", 1).text("file_name", file).num("elem_no", elem_no);
  // The identity is an array of two numbers, so each element is addressed through at().
  put_uint(r.bytes().data(), kField.field("identity").at(0), elem_no);
  put_uint(r.bytes().data(), kField.field("identity").at(1), word);
  r.no_stamp("compile_stamp").num("key_kind", 255).num("key_no", 255).num("low_op", 255).num("high_op", 255);
  r.text("domain_key", "0");
  return r;
}

Rec record_rec(const std::string& name, uint8_t org) {
  Rec r(kRecord);
  r.text("name", name).num("storage_kind", kDiskFile).num("org", org).text("own_control_class", "0");
  r.no_stamp("struct_stamp").no_stamp("compile_stamp").no_stamp("area_stamp");
  return r;
}

// The key byte of a token is the number 0, whereas domain_rec writes the character "0".
Rec token_rec(const std::string& domain, uint32_t number, const std::string& text) {
  Rec r(kToken);
  r.num("key_byte", 0).text("domain", domain).text("char", " ").num("token_no", number).text("text", text);
  return r;
}

std::vector<uint8_t> appl_rec(const std::string& appl) {
  Rec r(kAppl);
  r.text("appl", appl).text("ver", kVer).no_stamp("dict_stamp");
  return r.bytes();
}

// Leading blanks stay, and a text of blanks becomes empty.
std::string trim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Takes the full span, so an array of texts comes back as one string with its inner padding. The
// record must reach to offset + span.
std::string text_at(const std::vector<uint8_t>& rec, const FieldLayout& f) {
  return trim(std::string(reinterpret_cast<const char*>(rec.data()) + f.offset, f.span()));
}

namespace {

// Holds a design file open for one scope. Use it as a local and do not copy it, since the
// destructor closes the file.
struct Opened {
  SysFileDesc d;
  bool ok = false;
  Opened(DesignFileBuilder build, const std::string& appl, bool make, const std::string& ver = kVer) {
    build(d.fd, KeyArray(d.keys), SegArray(d.segs), appl, ver);
    // Creation is tried after any failed open, but only with make set. The file is opened again
    // after it is created, and ok tells the result of that second open.
    ok = fm_open(d.fd, ctl.sys_level, fm_option::kNoStructChecks, 15, 15);
    if (!ok && make && fm_create(d.fd, ctl.sys_level, 0, fm_option::kNoStructChecks, 15, 15))
      ok = fm_open(d.fd, ctl.sys_level, fm_option::kNoStructChecks, 15, 15);
  }
  ~Opened() {
    // A failed close is reported without ending the test.
    if (ok) { EXPECT_TRUE(fm_close(d.fd.arb, 0)); }
  }
  arb* access() const { return d.fd.arb; }
};

}  // namespace

// The order matters: seeding needs a running file manager, and add_appl opens the APPL file
// without creating it, so it comes after the seed. A fatal failure here skips the test body, but
// TearDown still runs.
void DictionaryTest::SetUp() {
  ASSERT_TRUE(start_file_manager_on_native_driver(root));
  seed::FileManagerSink sink;
  const seed::SeedReport report = seed::seed_sources(data_sources(with_system_dictionaries()), sink);
  for (const seed::SeedError& e : report.errors) ADD_FAILURE() << e.text();
  std::string error;
  ASSERT_TRUE(sink.finish(error)) << error;
  la_init();
  char language[2] = {'0', '0'};
  ASSERT_TRUE(la_slct(language, ctl.sys_level));
  dd_init_defaults();
  msg1 = message_log_file(kDbMsg1.size, false);
  msg2 = message_log_file(kDbMsg2.size, true);
  add_appl("TST");
}

// The context's files are closed while the file manager can still serve them.
void DictionaryTest::TearDown() {
  if (ctx_) {
    for (auto& [id, file] : ctx_->open) EXPECT_TRUE(fm_close(file->access, 0));
    ctx_.reset();
  }
  la_end();
  fm_clr_scope(0);
  // These are globals of the process; without the reset, whatever a test installed would carry
  // over into the next one.
  record_calls = direct_record_calls();
  core_hooks = CoreHooks{};
  fd_cache_shutdown();
}

// Records already in the file stay. A failed assertion leaves this helper but not the calling
// test, and records written before it remain.
void DictionaryTest::put(DesignFileBuilder build, const std::string& appl, const std::vector<Rec>& records) {
  Opened f(build, appl, true);
  ASSERT_TRUE(f.ok) << f.d.fd.status;
  for (const Rec& r : records) ASSERT_TRUE(write_bytes(f.access(), r.bytes())) << f.access()->status;
}

void DictionaryTest::replace_all(DesignFileBuilder build, const std::vector<Rec>& records, const std::string& appl) {
  {
    // The inner block closes the emptied file before put opens it again.
    Opened f(build, appl, true);
    ASSERT_TRUE(f.ok) << f.d.fd.status;
    ASSERT_TRUE(fm_del_all(f.access())) << f.access()->status;
  }
  put(build, appl, records);
}

// An existing file keeps its records, since put with an empty list just opens and closes it.
void DictionaryTest::create(DesignFileBuilder build, const std::string& appl) { put(build, appl, {}); }

std::vector<std::vector<uint8_t>> DictionaryTest::all(DesignFileBuilder build, const std::string& appl,
                                                       const std::string& ver) {
  // Nothing is created here, so a missing file and an empty one give the same result; exists tells
  // them apart.
  Opened f(build, appl, false, ver);
  if (!f.ok) return {};
  return read_all(f.access(), 1100);
}

// The temporary closes the file again once ok has been read.
bool DictionaryTest::exists(DesignFileBuilder build, const std::string& appl) { return Opened(build, appl, false).ok; }

std::optional<std::vector<uint8_t>> DictionaryTest::find(DesignFileBuilder build, const std::string& appl,
                                                          size_t offset, const std::string& key) {
  // Scans in file order and returns a copy of the first match. Records too short to hold the key
  // are skipped, so the comparison stays inside the record.
  for (auto& rec : all(build, appl))
    if (rec.size() >= offset + key.size() && std::memcmp(rec.data() + offset, key.data(), key.size()) == 0)
      return rec;
  return std::nullopt;
}

// Also cuts a string longer than width.
std::string padded(const std::string& s, size_t width) {
  std::string out = s;
  out.resize(width, ' ');
  return out;
}

std::optional<std::vector<uint8_t>> DictionaryTest::element(const std::string& name, const std::string& appl) {
  // Padding to the full 22 characters makes the whole name count: "F" does not find "FIRST".
  return find(fd_element, appl, 5, padded(name, 22));
}
std::optional<std::vector<uint8_t>> DictionaryTest::file_record(const std::string& name, const std::string& appl) {
  return find(fd_file, appl, 0, padded(name, 8));
}
std::optional<std::vector<uint8_t>> DictionaryTest::domain(const std::string& name, const std::string& appl) {
  // The name starts at 1, behind the key byte.
  return find(fd_domain, appl, 1, padded(name, 22));
}
std::optional<std::vector<uint8_t>> DictionaryTest::field(const std::string& name, const std::string& appl) {
  return find(fd_field, appl, 5, padded(name, 22));
}

void DictionaryTest::add_appl(const std::string& appl) {
  SysFileDesc d;
  fd_appl(d.fd, KeyArray(d.keys), SegArray(d.segs));
  // Fatal, because the writes below need the arb of an opened file.
  ASSERT_TRUE(fm_open(d.fd, ctl.sys_level, fm_option::kSystemOwn, 15, 15));
  EXPECT_TRUE(write_bytes(d.fd.arb, appl_rec(appl)));
  EXPECT_TRUE(fm_close(d.fd.arb, 0));
}

void DictionaryTest::compile(const std::string& name, bool trace, const std::string& appl) {
  // Thirteen bytes: application 3, version 2, name 8. "PAINT" gives "TST01PAINT" and three blanks.
  const std::string request = padded(appl, 3) + kVer + padded(name, 8);
  // Supplies just a non-null address, as a null caller is what asks for the trace. There is no pcb
  // behind it.
  static char caller_stand_in;
  DD_CMPL(trace ? nullptr : reinterpret_cast<pcb*>(&caller_stand_in),
          reinterpret_cast<const uint8_t*>(request.data()), msg1, msg2);
}

// Reads the log from its start on each call, so a test that wants the messages of one step notes
// the size before it.
std::vector<LogLine> DictionaryTest::log() {
  std::vector<LogLine> out;
  for (const auto& rec : read_all(msg2, kDbMsg2.size)) {
    LogLine l;
    l.request = text_at(rec, kDbMsg2.field("name"));
    l.seq = static_cast<uint32_t>(get_uint(rec.data(), kDbMsg2.field("seq")));
    l.level = static_cast<uint8_t>(get_uint(rec.data(), kDbMsg2.field("level")));
    l.object = text_at(rec, kDbMsg2.field("object"));
    l.msg_no = static_cast<uint32_t>(get_uint(rec.data(), kDbMsg2.field("msg_no")));
    l.kind = static_cast<uint16_t>(get_uint(rec.data(), kDbMsg2.field("kind")));
    const auto length = get_uint(rec.data(), kDbMsg2.field("text_len"));
    // The length comes from the record, so blanks at the end of the text are kept, unlike in the
    // trimmed names.
    l.text = std::string(reinterpret_cast<const char*>(rec.data()) + 56, length);
    out.push_back(l);
  }
  return out;
}

std::vector<std::vector<uint8_t>> DictionaryTest::first_level() { return read_all(msg1, kDbMsg1.size); }

std::vector<uint32_t> DictionaryTest::message_numbers(const std::string& request) {
  std::vector<uint32_t> out;
  // The logged name is trimmed, so request has to be passed without padding.
  for (const LogLine& l : log())
    if (request.empty() || l.request == request) out.push_back(l.msg_no);
  return out;
}

bool DictionaryTest::reported(const std::string& text) const {
  for (const auto& r : reports.all())
    if (r.text.rfind(text, 0) == 0) return true;
  return false;
}

// Built on the first call and shared until TearDown, so the files are opened once.
dd_ctx& DictionaryTest::context() {
  if (ctx_) return *ctx_;
  ctx_ = std::make_unique<dd_ctx>();
  std::memcpy(ctx_->appl, "TST", 3);
  std::memcpy(ctx_->ver, kVer, 2);
  std::memcpy(ctx_->name, "FIXTURE ", 8);
  ctx_->level = ctl.sys_level;
  ctx_->msg1 = msg1;
  ctx_->msg2 = msg2;
  uint32_t status = 0;
  ctx_->element = dd_open_design(*ctx_, fd_element, "TST", kVer, true, &status);
  ctx_->file = dd_open_design(*ctx_, fd_file, "TST", kVer, true, &status);
  ctx_->bitmap = dd_open_design(*ctx_, fd_bitmap, "TST", kVer, true, &status);
  ctx_->domain = dd_open_design(*ctx_, fd_domain, "TST", kVer, true, &status);
  ctx_->field = dd_open_design(*ctx_, fd_field, "TST", kVer, true, &status);
  // Opened with false, unlike the others, and left out of the check below: the token file may be
  // absent. Tests that need tokens write them before the first call.
  ctx_->token = dd_open_design(*ctx_, fd_token, "TST", kVer, false, &status);
  EXPECT_TRUE(ctx_->element && ctx_->file && ctx_->bitmap && ctx_->domain && ctx_->field);
  // The same 13 bytes that compile builds as its request, matching the names set in the context
  // above.
  const uint8_t key[13] = {'T', 'S', 'T', '0', '1', 'F', 'I', 'X', 'T', 'U', 'R', 'E', ' '};
  EXPECT_TRUE(start_log_entry(msg1, key, "   ", "TEST"));
  return *ctx_;
}

// The FILE record of name must exist, as it is dereferenced unchecked. With one INITIAL record and
// three elements the result has six records: header, FILE, INITIAL, then the elements.
std::vector<std::vector<uint8_t>> DictionaryTest::struct_records(const std::string& name) {
  std::vector<std::vector<uint8_t>> initial, elements;
  for (auto& r : all(fd_initial)) if (trim(text_at(r, kInitial.field("file_name"))) == name) initial.push_back(r);
  for (auto& r : all(fd_element)) if (trim(text_at(r, kDelem.field("file_name"))) == name) elements.push_back(r);
  // The files are read in key order, while the elements are wanted by the number at offset 64.
  std::sort(elements.begin(), elements.end(), [](const auto& a, const auto& b) {
    return get_u32(a.data(), 64) < get_u32(b.data(), 64);
  });
  std::vector<uint8_t> header(8);
  put_u32(header.data(), 0, static_cast<uint32_t>(initial.size()));
  put_u32(header.data(), 4, static_cast<uint32_t>(elements.size()));
  std::vector<std::vector<uint8_t>> records{header, *file_record(name)};
  records.insert(records.end(), initial.begin(), initial.end());
  records.insert(records.end(), elements.begin(), elements.end());
  return records;
}

void DictionaryTest::write_struct_records(const std::string& name, const std::vector<std::vector<uint8_t>>& records) {
  fdb st = fdb_template();
  // The template becomes a plain file without keys, with records of 1016 bytes.
  fd_name_db(st, "DM1", "TST", kVer, name, kDirStruct);
  st.keys = nullptr;
  st.key_count = 0;
  st.org = kOrgPlain;
  st.rec_len = 1016;
  const uint32_t options = fm_option::kKeepOpen | fm_option::kNoStructChecks | fm_option::kNoStructFile |
                           fm_option::kNoDirectory;
  // A damaged copy replaces the one before.
  ASSERT_TRUE(fm_scratch(st, options) || st.status == kFmFileNotFound) << st.status;
  // kKeepOpen leaves st.arb usable after the creation, so the records are written without another
  // open.
  ASSERT_TRUE(fm_create(st, ctl.sys_level, 0, options, 15, 15) && st.arb) << st.status;
  for (auto r : records) {
    // Works on a copy: shorter records are filled with zeros, longer ones cut, and the caller's
    // list stays as it was.
    r.resize(1016, 0);
    ASSERT_TRUE(write_bytes(st.arb, r)) << st.arb->status;
  }
  EXPECT_TRUE(fm_close(st.arb, 0));
}

// Fills fixed positions: application at 4, version at 7, name at 9, database at 17, targ at 20,
// version at 23, kind at 25. appl and targ must have at least 3 characters, as 3 bytes are copied
// regardless; a short name keeps its blanks.
std::array<uint8_t, kFdbIdentitySize> identity(const std::string& appl, const std::string& name,
                                               const std::string& targ) {
  std::array<uint8_t, kFdbIdentitySize> id;
  std::memset(id.data(), ' ', id.size());
  std::memset(id.data(), 0, 4);
  std::memcpy(id.data() + 4, appl.data(), 3);
  std::memcpy(id.data() + 7, kVer, 2);
  std::memcpy(id.data() + 9, name.data(), std::min<size_t>(name.size(), 8));
  std::memcpy(id.data() + 17, "DM1", 3);
  std::memcpy(id.data() + 20, targ.data(), 3);
  std::memcpy(id.data() + 23, kVer, 2);
  id[25] = kDirData;
  return id;
}

}  // namespace vorn::test
