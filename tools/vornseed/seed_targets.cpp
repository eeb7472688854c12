/*
 * Keeps the table of files a seed source can write and turns an entry of it into a file
 * description. Each entry joins a file name to its record layout and, where needed, to hooks that
 * preset, check or rewrite the bytes of one record image. A caller looks an entry up with
 * find_target and hands it with its arguments to describe_target, which chooses the way to build
 * the description by the entry's TargetParams. Checks answer with a text that says what is wrong,
 * and an empty text means success.
 */
#include "vornseed/seed_targets.h"

#include <algorithm>

#include "compiled/em_files.h"
#include "core/design_records.h"
#include "core/message_file.h"
#include "core/print_form_records.h"
#include "core/standard_texts.h"
#include "core/system_records.h"
#include "session/user_passwords.h"

namespace vorn::seed {

namespace {

// A standard text must keep its layout: elements of a fixed width, each
// beginning in its own first column, all within the width ctl gives it.
std::string check_message(const std::vector<uint8_t>& image) {
  const uint32_t no = static_cast<uint32_t>(get_uint(image.data(), kMessage.field("msg_no")));
  const StandardText* st = find_standard_text(no);
  // A number that is not a standard text has no layout to keep, so it passes unchecked.
  if (!st) return {};
  const std::string_view text = field_text(image.data(), kMessage.field("text"));
  // For a text of blanks alone the search gives npos, and adding one wraps it to 0, so the length
  // used is 0.
  const size_t used = text.find_last_not_of(' ') + 1;
  if (used > st->span())
    return "standard text " + std::to_string(no) + " is " + std::to_string(used) + " characters long; it may take " +
           std::to_string(st->span());
  if (st->count > 1) {
    for (uint32_t i = 0; i < st->count; ++i) {
      // With columns of 10 characters, the second begins at index 10 and is reported as position
      // 11. A standard text of a single column may begin with a blank, since this loop is skipped
      // for it.
      if (text[i * st->width] == ' ')
        return "standard text " + std::to_string(no) + " is " + std::to_string(st->count) + " columns of " +
               std::to_string(st->width) + " characters; column " + std::to_string(i + 1) + " (position " +
               std::to_string(i * st->width + 1) + ") must not begin with a blank";
    }
  }
  return {};
}

// A USER password is given in the clear and stored as the engine stores a
// changed one: scrambled with the record's own user id (user_passwords.h).
// The text was laid in as bytes, so zero bytes pad it; without one the field
// is left blank, which holds no password.
std::string store_user_password(std::vector<uint8_t>& image) {
  const FieldLayout& f = kUser.field("password");
  uint8_t* const at = image.data() + f.offset;
  // Zero bytes are dropped from the end only; one between other characters stays in the text and
  // is refused below as a control character.
  size_t length = f.length;
  while (length > 0 && at[length - 1] == 0) --length;
  std::string clear(reinterpret_cast<const char*>(at), length);
  std::string problem;
  // The cast keeps bytes from 0x80 up from counting as negative, and so as control characters,
  // where char is signed.
  if (std::any_of(clear.begin(), clear.end(), [](char c) { return static_cast<uint8_t>(c) < 0x20; }))
    problem = "a password holds no control characters (none can be typed at the login)";
  PasswordField field;
  // The user id is read from the start of the image, so it must be laid in before this hook runs;
  // a password scrambled with another id would not match the record.
  if (problem.empty() && !store_password(field, clear, reinterpret_cast<const char*>(image.data())))
    problem = "a password may be " + std::to_string(kPasswordMax) + " characters at most";
  // The working copy is overwritten before either return. On a problem the image itself is left
  // unchanged and still holds the password as given, so the caller must not store it.
  std::fill(clear.begin(), clear.end(), '\0');
  if (!problem.empty()) return problem;
  std::copy(field.begin(), field.end(), at);
  return {};
}

// An image reaches to its frame's edge (32767 rows and columns) and its ten
// cursors are unset (32767 both), unless the source says otherwise.
void preset_image(std::vector<uint8_t>& image) {
  constexpr uint32_t kUnset = 32767;
  put_uint(image.data(), kImage.field("rows"), kUnset);
  put_uint(image.data(), kImage.field("cols"), kUnset);
  const FieldLayout& cursors = kImage.field("cursors");
  // Each cursor is an element of one array field, so it is set through its own element layout.
  for (uint32_t i = 0; i < cursors.count; ++i) put_uint(image.data(), cursors.at(i), kUnset);
}

SeedTarget image_target() {
  SeedTarget t{"IMAGE", &kImage, TargetParams::design, {"proc_type", "proc_name", "frame_no", "image_no"},
               nullptr, fd_image};
  t.preset = preset_image;
  return t;
}

// A field finds its domain by the domain's key byte and name: both take
// "0" unless the source says otherwise, so that a dictionary written
// without either finds its domains.
void preset_domain_key(std::vector<uint8_t>& image) { image[kDomain.field("key_byte").offset] = '0'; }
void preset_field_domain_key(std::vector<uint8_t>& image) { image[kField.field("domain_key").offset] = '0'; }

// DOMAIN and FIELD share this form: they are design files named by "name" alone, and differ in
// layout, builder and the preset of their domain key.
SeedTarget dictionary_target(std::string_view file, const RecordLayout& layout, DesignBuilder build,
                             void (*preset)(std::vector<uint8_t>&)) {
  SeedTarget t{file, &layout, TargetParams::design, {"name"}, nullptr, build};
  t.preset = preset;
  return t;
}

SeedTarget row_target() {
  SeedTarget t{"ROW", &kRow, TargetParams::design, {"proc_type", "proc_name", "frame_no", "image_no"},
               nullptr, fd_row};
  t.rows = true;
  return t;
}

// SYSPARM's builder takes no key arrays: the file has none.
bool describe_sysparm(fdb& fd, KeyArray, SegArray) { return fd_sysparm(fd); }
// Nor does PARAM's, an application's one record of parameters.
bool describe_param(fdb& fd, KeyArray, SegArray, std::string_view appl, std::string_view ver) {
  return fd_param(fd, appl, ver);
}

const std::vector<SeedTarget>& targets() {
  using P = TargetParams;
  // The table is built once, at the first call, and must not change afterwards, because
  // find_target hands out pointers into it. The builder's place depends on the params: P::none
  // entries give the system builder fifth, P::design entries leave that null and give the design
  // builder sixth, and MESSAGE gives neither. describe_target calls the builder without testing
  // it, so a new entry must follow the same pattern.
  static const std::vector<SeedTarget> all = {
      {"USER", &kUser, P::none, {"user_id", "os_name"}, fd_user, nullptr, nullptr, false, false, "password",
       store_user_password},
      {"APPL", &kAppl, P::none, {"appl", "ver"}, fd_appl},
      {"SYSPARM", &kSysparm, P::none, {}, describe_sysparm},
      {"DATABASE", &kDatabase, P::none, {"db"}, fd_database},
      {"DBXAP", &kDbxap, P::none, {"db", "appl"}, fd_dbxap},
      {"PROFILE", &kProfile, P::none, {"profile"}, fd_profile},
      {"FORM", &kForm, P::none, {"form_id"}, fd_form},
      {"PRINTER", &kPrinter, P::none, {"printer_id"}, fd_printer},
      {"SYSDIR", &kSysdir, P::none, {"appl", "name"}, fd_sysdir},
      {"SYSDFLT", &kSysdflt, P::none, {"settings_name"}, fd_sysdflt},
      {"KEYMAP", &kKeymap, P::none, {"term_type", "kbd_mode", "seq"}, fd_keymap},
      {"DFLTMAP", &kKeymap, P::none, {"term_type", "kbd_mode", "seq"}, fd_dfltmap},
      {"KEYS", &kKeymap, P::none, {}, fd_dfltmap, nullptr, nullptr, false, true},
      {"MESSAGE", &kMessage, P::language, {"msg_no", "text"}, nullptr, nullptr, check_message},
      {"TOKEN", &kToken, P::design, {"domain", "token_no", "text"}, nullptr, fd_token},
      dictionary_target("DOMAIN", kDomain, fd_domain, preset_domain_key),
      dictionary_target("FIELD", kField, fd_field, preset_field_domain_key),
      {"RECORD", &kRecord, P::design, {"name"}, nullptr, fd_record},
      {"ELEMENT", &kElement, P::design, {"name"}, nullptr, fd_element},
      {"FILE", &kFile, P::design, {"name"}, nullptr, fd_file},
      {"PROCESS", &kProcess, P::design, {"proc_type", "proc_name"}, nullptr, fd_process},
      {"STMT", &kStmt, P::design, {"proc_type", "proc_name", "event_point"}, nullptr, fd_stmt, nullptr, true},
      {"FRAME", &kFrame, P::design, {"proc_type", "proc_name", "frame_no", "frame_kind"}, nullptr, fd_frame},
      image_target(),
      row_target(),
      {"ITEM", &kItem, P::design, {"proc_type", "proc_name", "frame_no", "image_no", "row", "col", "field_name"},
       nullptr, fd_item},
      {"CHR", &kChr, P::design, {"proc_type", "proc_name", "frame_no", "image_no", "row", "col", "rows", "cols"},
       nullptr, fd_chr},
      {"CHILD", &kChild, P::design, {"proc_type", "proc_name", "frame_no", "child_no", "child_proc_type", "child_proc"},
       nullptr, fd_child},
      {"SELECT", &kSelect, P::design, {"proc_type", "proc_name", "frame_no", "child_no", "field_appl", "field_name"},
       nullptr, fd_select},
      {"SORT", &kSort, P::design, {"proc_type", "proc_name", "frame_no", "field_appl", "field_name"}, nullptr,
       fd_sort},
      {"PARAM", &kParam, P::design, {"default_menu"}, nullptr, describe_param},
  };
  return all;
}

// The names are fixed-width characters padded with blanks, so the length is passed in and no
// terminating zero is expected. The view points into the caller's bytes.
std::string_view trimmed(const char* p, size_t n) {
  std::string_view s(p, n);
  while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::string check_code(std::string_view what, const std::string& v, size_t width) {
  // The width is an upper limit, not an exact length: with a width of 3, both "D" and "DEM" pass.
  // A caller that needs the full width must test it separately.
  if (v.empty() || v.size() > width)
    return std::string(what) + " must be 1 to " + std::to_string(width) + " characters, not \"" + v + "\"";
  // Explicit ranges are used, so the result does not depend on the locale, and lower-case letters
  // are refused rather than converted.
  for (char c : v)
    if (!((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
      return std::string(what) + " \"" + v + "\" may hold only upper-case letters and digits";
  return {};
}

std::string FileDescription::identity() const {
  // Each part is taken at its full fixed width, giving 3+2+8+3+3+2 = 21 characters. Because the
  // parts keep their positions, blanks included, two descriptions give the same identity only when
  // all six parts are equal.
  return std::string(fd.appl, 3) + std::string(fd.ver, 2) + std::string(fd.name, 8) + std::string(fd.db, 3) +
         std::string(fd.targ_appl, 3) + std::string(fd.targ_ver, 2);
}

std::string FileDescription::label() const {
  std::string s(trimmed(fd.name, 8));
  s += " (";
  s += std::string(fd.appl, 3) + " " + std::string(fd.ver, 2);
  // The target application and version are shown for files of application 0AD alone, as in
  // "ELEMENT (0AD 01 for DEM 01)"; another file reads "ORDERS (DEM 01)".
  if (std::string_view(fd.appl, 3) == "0AD") s += " for " + std::string(fd.targ_appl, 3) + " " + std::string(fd.targ_ver, 2);
  s += ")";
  return s;
}

const SeedTarget* find_target(std::string_view file) {
  // The match is exact, including case, and an unknown name gives null. The pointer stays good for
  // the rest of the run, as the table is static.
  for (const SeedTarget& t : targets())
    if (t.file == file) return &t;
  return nullptr;
}

std::string target_names() {
  std::string s;
  // The names come in table order, separated by commas, so a new entry shows up here without
  // further change.
  for (const SeedTarget& t : targets()) {
    if (!s.empty()) s += ", ";
    s += t.file;
  }
  return s;
}

std::string describe_target(const SeedTarget& t, const TargetArgs& args, FileDescription& out) {
  // The key and segment arrays lent to the builder belong to `out`, next to the description it
  // fills.
  const KeyArray kd(out.keys);
  const SegArray sd(out.segs);
  switch (t.params) {
    case TargetParams::language:
      if (std::string e = check_code("the language", args.language, 2); !e.empty()) return e;
      // check_code lets a single character through, so the exact length of the language is tested
      // here.
      if (args.language.size() != 2) return "the language must be 2 characters, not \"" + args.language + "\"";
      la_msg_file(out.fd, out.keys[0], out.segs[0], args.language);
      return {};
    case TargetParams::design:
      // Both codes are checked before the builder is called, so a wrong one is reported by name
      // and not as a file that cannot be described.
      if (std::string e = check_code("appl", args.appl, 3); !e.empty()) return e;
      if (std::string e = check_code("ver", args.ver, 2); !e.empty()) return e;
      return t.design(out.fd, kd, sd, args.appl, args.ver) ? "" : "the file cannot be described";
    case TargetParams::none:
      break;
  }
  // Only TargetParams::none gets here, the other cases having returned; its builder takes no
  // arguments from `args`.
  return t.system(out.fd, kd, sd) ? "" : "the file cannot be described";
}

const RecordLayout* nested_layout(const RecordLayout& rec, const FieldLayout& field) {
  // An array or a field that is not plain bytes has no nested block; null tells the caller so.
  if (field.kind != FieldKind::bytes || field.count != 1) return nullptr;
  // The length is compared as well as the name, so a field that shares the name but has another
  // size is not read through the wrong layout.
  if ((field.name == "print_a" || field.name == "print_b") && field.length == kPrintSettings.size)
    return &kPrintSettings;
  if (field.name == "locale" && field.length == kLocaleArea.size) return &kLocaleArea;
  if (is_key_block(rec, field)) return &kImageKey;
  return nullptr;
}

bool is_key_block(const RecordLayout&, const FieldLayout& field) {
  // The record layout passed in plays no part: the field alone decides, and it must be named
  // image_key, start the record and have exactly the size of the key layout.
  return field.name == "image_key" && field.kind == FieldKind::bytes && field.offset == 0 &&
         field.length == kImageKey.size;
}

}  // namespace vorn::seed
