/*
 * Keeps a user's password in a 30-byte field of the USER record in a reversible, scrambled form,
 * and reads, checks and changes it there. Storing adds a marker byte, applies a key made from the
 * user id and exchanges positions; reading recognises the marker and undoes these steps, or else
 * takes the field as plain text. Look-ups share one USER file that stays open, while a change
 * opens the file for itself, reads the record with a hold, rewrites it and closes. Records are
 * read into local buffers, so the access must let go of the buffer before a function returns.
 */
#include "session/user_passwords.h"

#include <algorithm>
#include <cstring>

#include "core/control_block.h"
#include "core/system_files.h"
#include "core/system_records.h"
#include "files/front/file_manager.h"
#include "files/driver_interface/record_calls.h"

namespace vorn {

namespace {

// Both permutations are fifteen disjoint exchanges that cover all 30
// positions, and both exchange the last position with the marker.
constexpr std::array<PasswordPermutation, 2> kTables = {{
    {{{{29, 11}, {0, 17}, {1, 23}, {2, 8}, {3, 26}, {4, 14}, {5, 20}, {6, 27},
       {7, 13}, {9, 24}, {10, 19}, {12, 28}, {15, 22}, {16, 25}, {18, 21}}},
     {3, 22}},
    {{{{29, 11}, {0, 9}, {1, 16}, {2, 21}, {3, 12}, {4, 27}, {5, 18}, {6, 24},
       {7, 28}, {8, 15}, {10, 25}, {13, 20}, {14, 26}, {17, 23}, {19, 22}}},
     {5, 26}},
}};

// Where the last position ends up after the exchanges.
constexpr size_t final_place(const PasswordPermutation& p, size_t from) {
  // Follows one byte through the exchanges in table order. In both tables the first pair takes 29
  // to 11 and no later pair names 11, so the result is 11.
  size_t at = from;
  for (const auto& s : p.swaps) {
    if (at == s[0]) at = s[1];
    else if (at == s[1]) at = s[0];
  }
  return at;
}

// Checked at compile time, so a bad table stops the build. The two mix positions must differ
// because a byte combined with itself by exclusive or becomes zero and could not be restored.
constexpr bool sound(const PasswordPermutation& p) {
  for (const auto& s : p.swaps)
    if (s[0] >= kPasswordWidth || s[1] >= kPasswordWidth || s[0] == s[1]) return false;
  // The mixing step must leave the marker alone, or the form could not be
  // recognised before it is undone.
  return final_place(p, kPasswordWidth - 1) == kPasswordMarker && p.mix[0] != p.mix[1] &&
         p.mix[0] < kPasswordWidth && p.mix[1] < kPasswordWidth && p.mix[0] != kPasswordMarker &&
         p.mix[1] != kPasswordMarker;
}
static_assert(sound(kTables[0]) && sound(kTables[1]));

// The lowest bit of the id's second character picks the table: '1' (0x31) takes the second, '4'
// (0x34) the first.
const PasswordPermutation& permutation_for(const char user_id[3]) {
  return kPasswordScramble[(static_cast<uint8_t>(user_id[1]) & 1) ? 1 : 0];
}

void exchange(PasswordField& field, const std::array<uint8_t, 2>& s) { std::swap(field[s[0]], field[s[1]]); }

size_t trimmed(const uint8_t* text, size_t width) {
  while (width > 0 && text[width - 1] == ' ') --width;
  return width;
}

// The plain form's padding: blanks, or zero bytes where a tool filled the
// field as bytes rather than as text.
size_t trimmed_plain(const uint8_t* text, size_t width) {
  while (width > 0 && (text[width - 1] == ' ' || text[width - 1] == 0)) --width;
  return width;
}

// A field of zero bytes is what a record laid out without a password
// holds: no password. (No scrambled form is all zero bytes: its padding
// never is.)
bool all_zero(const PasswordField& field) {
  return std::all_of(field.begin(), field.end(), [](uint8_t b) { return b == 0; });
}

// What the USER file's description needs around it.
struct UserFile : SysFileDesc {
  bool open(uint32_t level) {
    *this = UserFile{};
    fd_user(fd, KeyArray(keys), SegArray(segs));
    // As the start-up opens it: a system file of its own, whose stored
    // structure is not checked (a seeded data root has none).
    return fm_open(fd, level, fm_option::kSystemOwn, 1, 15);
  }
};

// The USER file kept open at the system level for reading passwords.
UserFile reading_file;
// Null until one of the readers needs the file; whichever comes first opens it and the others
// reuse it.
arb* reading_access = nullptr;

// Reads a user's record by key 0 (user id) or key 1 (operating-system name)
// with the given mode into record. False with the status in the access.
bool read_user(arb* access, uint8_t* record, uint8_t key, uint16_t mode) {
  // record serves both ways: the caller puts the key field into it beforehand, and a successful
  // read replaces it with the whole record. The access still points at it afterwards, so the
  // caller has to clear that.
  access->record = record;
  access->buffer_size = static_cast<uint16_t>(kUser.size);
  access->key_number = key;
  access->mode = mode;
  const bool ok = record_calls.read(access);
  return ok;
}

}  // namespace

const std::array<PasswordPermutation, 2> kPasswordScramble = kTables;

// Builds the key from the low halves of two characters, chosen by whether the first is even or
// odd. "B12" starts with 0x42, even, and gives 0x22 from 'B' and '2'; "C45" starts with 0x43, odd,
// and gives 0x43 from '4' and 'C'.
uint8_t password_key(const char user_id[3]) {
  const uint8_t c0 = static_cast<uint8_t>(user_id[0]);
  const uint8_t c1 = static_cast<uint8_t>(user_id[1]);
  const uint8_t c2 = static_cast<uint8_t>(user_id[2]);
  if ((c0 & 1) == 0) return static_cast<uint8_t>(((c0 & 0x0F) << 4) | (c2 & 0x0F));
  return static_cast<uint8_t>(((c1 & 0x0F) << 4) | (c0 & 0x0F));
}

// Key first, then the exchanges, then the mix; unscramble_password depends on this order. For
// "B12" and the password "HI" the key 0x22 turns 'H' into 0x6A, which moves from 0 to 9, and the
// marker 1 into 0x23, which moves from 29 to 11.
void scramble_password(PasswordField& field, const char user_id[3]) {
  const uint8_t key = password_key(user_id);
  for (uint8_t& b : field) b ^= key;
  const PasswordPermutation& p = permutation_for(user_id);
  for (const auto& s : p.swaps) exchange(field, s);
  field[p.mix[0]] ^= field[p.mix[1]];
}

// Takes the steps of scramble_password backwards; each one is its own inverse. The mix has to go
// first, while its two bytes are still where scrambling left them.
void unscramble_password(PasswordField& field, const char user_id[3]) {
  const PasswordPermutation& p = permutation_for(user_id);
  field[p.mix[0]] ^= field[p.mix[1]];
  for (auto s = p.swaps.rbegin(); s != p.swaps.rend(); ++s) exchange(field, *s);
  const uint8_t key = password_key(user_id);
  for (uint8_t& b : field) b ^= key;
  // The marker is back in the last position; a blank there lets trimming drop it.
  field[kPasswordWidth - 1] = ' ';
}

// Needs the same user id that scrambled the field. The blank and zero tests come first because
// such fields can pass the marker test by chance: with "A21" the key is 0x21, and a blank (0x20)
// combined with it gives 1.
bool password_is_scrambled(const PasswordField& field, const char user_id[3]) {
  return trimmed(field.data(), field.size()) != 0 && !all_zero(field) &&
         (field[kPasswordMarker] ^ password_key(user_id)) == 1;
}

// Trailing blanks do not count towards the length. A password that is too long leaves field
// untouched; an empty one leaves it blank and unscrambled, which means no password.
bool store_password(PasswordField& field, std::string_view password, const char user_id[3]) {
  const size_t length = trimmed(reinterpret_cast<const uint8_t*>(password.data()), password.size());
  if (length > kPasswordMax) return false;
  field.fill(' ');
  std::memcpy(field.data(), password.data(), length);
  if (length == 0) return true;
  // Set before scrambling, so that the marker is keyed and moved along with the text.
  field[kPasswordWidth - 1] = 1;
  scramble_password(field, user_id);
  return true;
}

// The result is a view into work, so it lasts only while the caller keeps work unchanged.
std::string_view read_password(const PasswordField& field, const char user_id[3], PasswordField& work) {
  work = field;
  if (password_is_scrambled(work, user_id)) {
    unscramble_password(work, user_id);
    return {reinterpret_cast<const char*>(work.data()), trimmed(work.data(), work.size())};
  }
  return {reinterpret_cast<const char*>(work.data()), trimmed_plain(work.data(), work.size())};
}

// A user_id takes precedence over os_name. The result 0 covers an unopened file, a missing record
// and an empty password alike. A password longer than dest_len is cut to it, and with a null dest
// nothing is copied and 0 comes back.
uint16_t ut_get_user_pw(char* dest, uint16_t dest_len, const char* user_id, const char* os_name,
                        uint16_t os_len) {
  if (!reading_access) {
    if (!reading_file.open(ctl.sys_level)) return 0;
    reading_access = reading_file.fd.arb;
  }
  uint8_t record[kUser.size];
  std::memset(record, ' ', sizeof record);
  if (user_id) {
    std::memcpy(record, user_id, 3);
  } else {
    put_text(record, kUser.field("os_name"), std::string_view(os_name ? os_name : "", os_name ? os_len : 0));
  }
  const bool found = read_user(reading_access, record, user_id ? 0 : 1, arb_mode::kKeyEqual);
  reading_access->record = nullptr;
  reading_access->buffer_size = 0;
  if (dest) std::memset(dest, ' ', dest_len);
  if (!found) return 0;
  PasswordField field, work;
  std::memcpy(field.data(), record + kUser.field("password").offset, kPasswordWidth);
  // The id comes from the record just read, because a look-up by os_name starts with that field
  // blank.
  const std::string_view password = read_password(field, reinterpret_cast<const char*>(record), work);
  const size_t copied = std::min<size_t>(password.size(), dest ? dest_len : 0);
  if (copied) std::memcpy(dest, password.data(), copied);
  return static_cast<uint16_t>(copied);
}

// Nothing is closed here; the next reader opens the file anew.
void ut_forget_user_pw_file() { reading_access = nullptr; }

uint32_t ut_set_user_pw(const char* new_pw, uint16_t new_len, const char* old_pw, uint16_t old_len,
                        const char* user_id) {
  const std::string_view wanted(new_pw ? new_pw : "", new_pw ? new_len : 0);
  PasswordField field;
  // Tried before any file is touched, so a password that is too long ends the call early.
  if (!store_password(field, wanted, user_id)) return kPwNotRewritten;

  char stored[kPasswordWidth];
  const uint16_t stored_len = ut_get_user_pw(stored, sizeof stored, user_id, nullptr, 0);
  // A length of 0 may also mean that the user was not found; the held read below then returns the
  // file's status for it.
  if (stored_len > 0) {
    const size_t given = trimmed(reinterpret_cast<const uint8_t*>(old_pw ? old_pw : ""), old_pw ? old_len : 0);
    // Equal lengths above zero also guarantee that old_pw is not null and that the comparison
    // stays within both texts.
    if (given != stored_len) return kPwOldLength;
    if (std::memcmp(old_pw, stored, given) != 0) return kPwOldText;
  }

  UserFile file;
  if (!file.open(ctl.cur_level)) return file.fd.status;
  arb* access = file.fd.arb;
  uint8_t record[kUser.size];
  std::memset(record, ' ', sizeof record);
  std::memcpy(record, user_id, 3);
  if (!read_user(access, record, 0, arb_mode::kHold | arb_mode::kKeyEqual)) {
    // Taken before the close, after which the access may no longer be used.
    const uint32_t status = access->status;
    access->record = nullptr;
    record_calls.close(access, 0);
    return status;
  }
  // The field is scrambled with the record's own user id.
  store_password(field, wanted, reinterpret_cast<const char*>(record));
  std::memcpy(record + kUser.field("password").offset, field.data(), kPasswordWidth);
  // The whole record goes back, with the password field as the one part changed.
  access->record_length = static_cast<uint16_t>(kUser.size);
  access->mode = 0;
  const bool rewritten = record_calls.rewrite(access);
  access->record = nullptr;
  record_calls.close(access, 0);
  return rewritten ? kPwChanged : kPwNotRewritten;
}

// True only when a first record can actually be read, so an empty file and one that does not open
// both give false.
bool ut_user_file_in_use() {
  if (!reading_access) {
    if (!reading_file.open(ctl.sys_level)) return false;
    reading_access = reading_file.fd.arb;
  }
  uint8_t record[kUser.size];
  reading_access->record = record;
  reading_access->buffer_size = static_cast<uint16_t>(kUser.size);
  reading_access->key_number = 0;
  reading_access->mode = arb_mode::kFirst;
  bool holds_one = record_calls.start(reading_access);
  if (holds_one) {
    reading_access->mode = 0;
    holds_one = record_calls.read_next(reading_access);
  }
  reading_access->record = nullptr;
  reading_access->buffer_size = 0;
  return holds_one;
}

namespace {

// Reads the record of an operating-system name through the file kept open
// for reading. False when the file cannot be opened (*open_failed set) or
// the record is not there.
bool read_user_by_os_name(std::string_view os_name, uint8_t* record, bool* open_failed) {
  *open_failed = false;
  if (!reading_access) {
    if (!reading_file.open(ctl.sys_level)) {
      *open_failed = true;
      return false;
    }
    reading_access = reading_file.fd.arb;
  }
  std::memset(record, ' ', kUser.size);
  put_text(record, kUser.field("os_name"), os_name);
  const bool found = read_user(reading_access, record, 1, arb_mode::kKeyEqual);
  reading_access->record = nullptr;
  reading_access->buffer_size = 0;
  return found;
}

// Equal texts, compared without leaving early at the first difference.
bool same_text(std::string_view a, std::string_view b) {
  // Unequal lengths are noted first, since the shorter text is filled up with zero bytes below and
  // "AB" would otherwise equal "AB" followed by a zero byte.
  uint8_t differ = a.size() == b.size() ? 0 : 1;
  const size_t n = std::max(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = i < a.size() ? static_cast<uint8_t>(a[i]) : 0;
    const uint8_t y = i < b.size() ? static_cast<uint8_t>(b[i]) : 0;
    differ |= static_cast<uint8_t>(x ^ y);
  }
  return differ == 0;
}

}  // namespace

// The password is compared as given, while the stored one has lost its trailing blanks, so callers
// pass it without them. A name longer than the field is turned away before any file is opened.
LoginCheck ut_check_login(std::string_view os_name, std::string_view password) {
  if (os_name.size() > kUser.field("os_name").length) return LoginCheck::unknown_user;
  uint8_t record[kUser.size];
  bool open_failed = false;
  if (!read_user_by_os_name(os_name, record, &open_failed))
    return open_failed ? LoginCheck::no_user_file : LoginCheck::unknown_user;
  PasswordField field, work;
  std::memcpy(field.data(), record + kUser.field("password").offset, kPasswordWidth);
  const std::string_view stored = read_password(field, reinterpret_cast<const char*>(record), work);
  const bool same = same_text(stored, password);
  // Clears the readable copy; stored is a view into work, so this has to follow the comparison.
  work.fill(' ');
  return same ? LoginCheck::accepted : LoginCheck::wrong_password;
}

// Asks for no old password. One that is too long skips the rewrite but still reaches the close,
// and gives not_rewritten just as a failed rewrite does.
LoginPasswordChange ut_change_login_password(std::string_view os_name, std::string_view new_password) {
  if (os_name.size() > kUser.field("os_name").length) return LoginPasswordChange::no_record;
  UserFile file;
  if (!file.open(ctl.cur_level)) return LoginPasswordChange::no_user_file;
  arb* access = file.fd.arb;
  uint8_t record[kUser.size];
  std::memset(record, ' ', sizeof record);
  put_text(record, kUser.field("os_name"), os_name);
  if (!read_user(access, record, 1, arb_mode::kHold | arb_mode::kKeyEqual)) {
    access->record = nullptr;
    record_calls.close(access, 0);
    return LoginPasswordChange::no_record;
  }
  PasswordField field;
  bool rewritten = false;
  if (store_password(field, new_password, reinterpret_cast<const char*>(record))) {
    std::memcpy(record + kUser.field("password").offset, field.data(), kPasswordWidth);
    access->record_length = static_cast<uint16_t>(kUser.size);
    access->mode = 0;
    rewritten = record_calls.rewrite(access);
  }
  access->record = nullptr;
  record_calls.close(access, 0);
  return rewritten ? LoginPasswordChange::changed : LoginPasswordChange::not_rewritten;
}

// Takes the lengths by pointer; a null one counts as 0.
uint32_t UT_GET_PASS(char* dest, const uint16_t* dest_len, const char* user_id, const char* os_name,
                     const uint16_t* os_len) {
  return ut_get_user_pw(dest, dest_len ? *dest_len : 0, user_id, os_name, os_len ? *os_len : 0);
}

// A null new_len asks for an empty password, which blanks the field.
uint32_t UT_SET_PASS(const char* new_pw, const uint16_t* new_len, const char* old_pw, const uint16_t* old_len,
                     const char* user_id) {
  return ut_set_user_pw(new_pw, new_len ? *new_len : 0, old_pw, old_len ? *old_len : 0, user_id);
}

}  // namespace vorn
