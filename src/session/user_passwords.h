// User passwords: the password field of the USER record, read and changed.
//
// The field (30 bytes at offset 202 of the 436-byte USER record) holds a
// password in one of two forms:
//   plain       the password, blank-padded to 30 characters (written by hand
//               or by older tools), or padded with zero bytes; a field of
//               zero bytes only holds no password;
//   scrambled   what store_password writes: the password blank-padded, its
//               last position set to 1, every byte combined with a key byte
//               by exclusive or, the 30 positions permuted, and one position
//               combined with another.
// The key byte comes from the record's user id c0 c1 c2 and is never stored:
// for an even c0 the low four bits of c0 then of c2, for an odd c0 those of
// c1 then of c0. The permutation is the first of kPasswordScramble when c1 is
// even, else the second; both move the last position to kPasswordMarker, so
// a field is scrambled when it is neither blank nor zero bytes and its byte
// at the marker gives 1 with the key. Stored files depend on the tables: they never change.
//
// A scrambled password can be 29 characters at most (the last position is
// the marker); longer ones are refused rather than cut.
//
// Passwords are never written to a log or trace.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace vorn {

constexpr size_t kPasswordWidth = 30;
constexpr size_t kPasswordMax = kPasswordWidth - 1;
constexpr size_t kPasswordMarker = 11;

// One permutation as fifteen exchanges of two positions, applied in order,
// and the mixing step after it: position mix[0] ^= position mix[1].
struct PasswordPermutation {
  std::array<std::array<uint8_t, 2>, 15> swaps;
  std::array<uint8_t, 2> mix;
};
extern const std::array<PasswordPermutation, 2> kPasswordScramble;

using PasswordField = std::array<uint8_t, kPasswordWidth>;

uint8_t password_key(const char user_id[3]);
// The three steps on a field whose last position is already 1, and their
// inverse (which puts a blank back in the last position).
void scramble_password(PasswordField& field, const char user_id[3]);
void unscramble_password(PasswordField& field, const char user_id[3]);
bool password_is_scrambled(const PasswordField& field, const char user_id[3]);

// The field for a password (trailing blanks dropped): 30 blanks for an empty
// one, else the scrambled form. False, field untouched, when it is longer
// than kPasswordMax.
bool store_password(PasswordField& field, std::string_view password, const char user_id[3]);
// The password a field holds in either form, without its padding (an empty
// one for a blank or zero field).
std::string_view read_password(const PasswordField& field, const char user_id[3], PasswordField& work);

// The password of a user, by user id (3 characters) or, when it is null, by
// operating-system name: copied into dest, which is blank-padded to its
// length. Returns its length; 0 when there is none or the USER file cannot
// be read. The USER file stays open at the system level after the first use.
uint16_t ut_get_user_pw(char* dest, uint16_t dest_len, const char* user_id, const char* os_name,
                        uint16_t os_len);

// Forgets the USER file kept open for reading (after the file manager was
// started afresh, which closed it).
void ut_forget_user_pw_file();

// Results of ut_set_user_pw besides a file-manager status.
constexpr uint32_t kPwNotRewritten = 0;  // the rewrite failed, or the new password is too long
constexpr uint32_t kPwChanged = 1;
constexpr uint32_t kPwOldLength = 2;     // the old password's length is not the stored one's
constexpr uint32_t kPwOldText = 3;       // its characters are not

// Changes a user's password after checking the old one (when one is
// stored). Returns one of the results above or the status of a failed open
// or read of the USER file.
uint32_t ut_set_user_pw(const char* new_pw, uint16_t new_len, const char* old_pw, uint16_t old_len,
                        const char* user_id);

// ---- the login check: the login dialog's and the listener's one gate

// Whether the USER file can be opened and holds at least one record (it is
// then kept open at the system level, as for ut_get_user_pw). Without one, no
// login is asked for on this machine's own terminal.
bool ut_user_file_in_use();

enum class LoginCheck : uint8_t {
  accepted,
  no_user_file,    // the USER file could not be opened
  unknown_user,    // no record has that operating-system name
  wrong_password,  // the stored password differs in length or characters
};

// Checks a user (the operating-system name of key 1, blank-padded to 80) and
// a password against the USER file. The stored password is read in either
// form; the comparison takes the same time wherever the texts differ.
LoginCheck ut_check_login(std::string_view os_name, std::string_view password);

enum class LoginPasswordChange : uint8_t {
  changed,
  no_user_file,   // the USER file could not be opened
  no_record,      // the user's record could not be read for update
  not_rewritten,  // the rewrite failed, or the password is too long to store
};

// Stores a new password for a user named by operating-system name, in the
// scrambled form with the record's own user id.
LoginPasswordChange ut_change_login_password(std::string_view os_name, std::string_view new_password);

// The same for ILF code, which passes the lengths by address.
uint32_t UT_GET_PASS(char* dest, const uint16_t* dest_len, const char* user_id, const char* os_name,
                     const uint16_t* os_len);
uint32_t UT_SET_PASS(const char* new_pw, const uint16_t* new_len, const char* old_pw, const uint16_t* old_len,
                     const char* user_id);

}  // namespace vorn
