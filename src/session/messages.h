// The message layer: numbered texts of the selected language, the language
// stack, the standard texts and locale characters in ctl, parameter
// substitution, message lists for a process and the system-error log.
//
// Every text a user sees is a numbered message of the MESSAGE file of a
// language (message_file.h). One language is selected at a time: the top of
// a stack with at most one entry per recovery level, levels increasing
// towards the top. Selecting a language copies its standard texts
// (standard_texts.h) into ctl.
//
// Message work files (la_create_fi) are memory files of the caller's level
// holding message records (core/message_record.h): {u32 sequence key, u16
// kind, u16 text length, text}; key 1 is the sequence key (ascending), key 2
// the kind (descending).
//
// Internal errors of this layer are reported with module "LA".
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/control_block.h"
#include "core/message_record.h"
#include "files/status/file_status.h"  // the status whose message is the last system error

namespace vorn {

struct arb;

constexpr int kMaxMsgParms = 9;

// The date mask of a date field that names none (neutral form).
constexpr uint32_t kMsgDefaultDateMask = 760;
// The message whose text is the last recorded system error.
constexpr uint32_t kMsgLastSystemError = kFmOtherError;
// The prompt under a shown message list.
constexpr uint32_t kMsgShowPrompt = 300090;

// Opens the system-error log named by VORN_SYS_ERR_LOG (emptied, then
// written at its end, as the notice appends to it), resets
// the language stack and the last system error, fills the default locale
// block, and installs la_xlate as the translator of err_report and of the
// date converter's default mask (message 760), and la_sys_err as the file
// layers' recorder of system-error texts.
void la_init();
// Closes the system-error log and removes what la_init installed.
void la_end();

// Selects the language (2 characters; "MU" is changed to "00" in the
// caller's field) for the level and loads its standard texts into ctl.
bool la_slct(char* language, uint32_t level);
// The language selected now ("  " when none) and how many are stacked.
std::string la_selected();
size_t la_stack_depth();

// Copies the standard texts of the selected language into ctl, then the
// locale characters.
void la_load_texts();
// Copies the currency symbol, its flag and the number characters into ctl:
// each from the first of the current application's APPL record, the
// SYSPARM record and the default block that gives one.
void la_set_locale();

// Translates a message. With dest->text null, dest is set to the text
// (valid until the next translation); otherwise the text is copied into
// the len bytes at dest->text (writable memory) and blank-padded. Kinds 1
// to 3 are preceded by the "WARNING" or "ERROR" label and " - ". Returns
// the length placed (0 only when no language is selected).
uint32_t la_xlate(uint32_t number, txt_desc* dest, uint16_t* kind = nullptr);
// The text of a message alone, without its label, for use inside another
// message; empty when no language is selected or the number has no text.
std::string la_plain_text(uint32_t number);

// Writes src into the dest->len bytes at dest->text with "~1".."~9"
// replaced by the parameters (without their trailing blanks, but at least
// their first character); blank-pads the rest. Returns the characters
// placed before the padding.
uint32_t la_subst_parms(txt_desc* dest, const txt_desc& src, std::span<const txt_desc* const> parms);
// The same substitution without a length limit.
std::string substitute_parms(std::string_view src, std::span<const txt_desc* const> parms);

// Adds one message to a message work file under the sequence key. Number 0
// takes the record the caller prepared in the arb's record buffer (kind and
// text length set). At most kMaxMsgParms parameters are put in (more is an
// internal error, the rest left out); the text is cut to what a record of
// the file holds (la_text_width). False after an internal error.
bool la_add_msg(arb* file, uint32_t number, uint32_t key, std::span<const txt_desc* const> parms = {});

// Translates a message, substitutes the parameters and centres the text in
// the blank-filled destination (dest->len bytes at dest->text).
bool la_center(txt_desc* dest, uint32_t number, uint16_t* kind = nullptr,
               std::span<const txt_desc* const> parms = {});

// A new message work file for texts of at most max_text characters at the
// level, or null after an internal error.
arb* la_create_fi(uint16_t max_text, uint32_t level);
// The longest text (with what follows it) a record of a message work file
// holds; kMessageTextMax for an access block of no file.
uint16_t la_text_width(const arb* file);
// The record {key, kind, text, tail} of a message file, the text cut so that
// the record fits the file: a longer record would be stored cut, its text
// length reaching past its end.
std::vector<uint8_t> la_fitting_record(const arb* file, uint32_t key, uint16_t kind, std::string_view text,
                                       std::span<const uint8_t> tail = {});
// Deletes every message of a message work file (by its sequence key: the
// file has no key 0, which fm_del_all would start on). False after a failed
// read or delete, whose status the arb keeps.
bool la_empty_fi(arb* file);
// The sequence key after the highest one of a message work file: 1 for an
// empty file or one without the sequence key.
uint32_t la_next_key(arb* file);
// True when the file surely holds no message: a memory file counts its
// records, so the many writes that find the file empty start no read.
// False when it may hold some.
bool no_messages(const arb* file);

// What la_show_msg needs of the window manager, which installs it when it
// starts. Without one, la_show_msg reports that no surface can be had.
class MessageWindowHost {
 public:
  virtual ~MessageWindowHost() = default;
  // A surface of rows x cols at the system level with a window of that
  // size attached at row 1, column 1.
  virtual bool create_surface(int rows, int cols) = 0;
  virtual bool attach_window() = 0;
  // Writes one text per row into the window's region.
  virtual bool write_rows(const std::vector<std::string>& rows) = 0;
  // A one-row window as wide as the screen at row 3 of the status surface,
  // holding line.
  virtual bool write_status_line(const std::string& line) = 0;
  // Shows the surface in keyboard mode "DATA ENTRY"; *option receives the
  // option code and *result the show block's result word.
  virtual bool show(uint16_t* option, uint32_t* result) = 0;
  virtual bool destroy_surface() = 0;
  virtual bool detach_status_line() = 0;
};
MessageWindowHost* set_message_window_host(MessageWindowHost* host);

// Shows every message of a work file, one per row in key order, until the
// user leaves with ENTER, END or CANCEL (the option code goes to *option).
// Returns 0 when the file holds no message or could not be shown, else the
// show block's result word.
uint32_t la_show_msg(arb* file, uint16_t* option);

// Records a system-error text (null: "System Error <number> Reported"): it
// becomes the text of message 200650 and is appended to the system-error
// log as it is.
void la_sys_err(const char* text, int number);

// Upper-cases the text in place.
void la_upcase(char* text, uint16_t len);

}  // namespace vorn
