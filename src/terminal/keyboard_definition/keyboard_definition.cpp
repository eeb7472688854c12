/*
 * Runs the whole dialogue that turns key presses into a stored keymap. run_dialogue takes the
 * captured keys through the duplicate check, the building of combinations, the clash check and the
 * sort, and hands the result to a KeymapTarget, which hides where the records go. A user's refusal
 * at a question that can end the run throws KeysStopped through keys_abort; keys_run catches it,
 * gives the terminal back and tells the target. LocalKeymapTarget is the target that writes to the
 * run's own KEYMAP file.
 */
#include "terminal/keyboard_definition/keyboard_definition.h"

#include <cstdio>
#include <string>
#include <vector>

#include "terminal/keyboard_definition/key_capture.h"
#include "terminal/keyboard_definition/keyboard_dialogue.h"
#include "terminal/keymaps/keymap_records.h"

namespace vorn {

namespace {

constexpr const char* kBanner = "***  VORN Keyboard Definition Utility  ***";
// Duplicate combinations the user may go on past; one more stops the run.
constexpr int kDuplicateWarningsMax = 4;

// Centres the banner by printing an empty string padded to half the free width: its 42 characters
// on 80 columns give 19 blanks in front.
void print_banner(KeysDialogue& d) {
  d.keys_printf("\n\n\n\n\n");
  const int width = 80, len = static_cast<int>(std::string(kBanner).size());
  d.keys_printf("%*s%s", (width - len) / 2, "", kBanner);
  d.keys_printf("\n");
}

void print_owner(KeysDialogue& d, const KeymapOwner& owner) {
  d.keys_printf("Terminal Type: %.*s\n", static_cast<int>(owner.term_type.size()), owner.term_type.c_str());
  if (owner.user_named()) d.keys_printf("VORN User ID : %.*s\n", static_cast<int>(owner.user.size()), owner.user.c_str());
}

void print_introduction(KeysDialogue& d) {
  d.keys_printf("This program will ask you to identify 27 special keys on\n");
  d.keys_printf("your keyboard, plus 10 number keys.\n\n");
  d.keys_printf("After it has been defined, BACKSPACE can be used to back up\n");
  d.keys_printf("in the list of requested keys so they can be redefined.\n");
  d.keys_printf("Except when defining it, the END key allows you to exit the\n");
  d.keys_printf("program leaving the current VORN keymap file unchanged.\n\n");
}

// Existing keymaps are only announced here: the deletion the user agrees to
// is done when the new keymap is written, so that a later stop changes
// nothing.
void confirm_overwrite(KeysDialogue& d, KeymapTarget& target) {
  // The first question needs existing records, the second is put in either case, and only a no to
  // the second stops the run.
  if (target.holds_records()) {
    d.keys_printf("WARNING!  Keyboard maps for this Terminal and User\n");
    d.keys_printf("          ALREADY EXIST and will be OVERWRITTEN!\n\n");
    d.keys_printf("Do you wish to delete existing keymaps? (Y or N)  ");
    if (d.keys_yes_no()) d.keys_printf("\nDeleting existing keymaps for this terminal ...\n");
  }
  d.keys_printf("\nDo you wish to Continue? (Y or N)  ");
  if (!d.keys_yes_no()) d.keys_abort();
}

// keys_bld_combos with the dialogue: a combination too long for a keymap
// entry is named with its parts and left out when the user goes on.
std::vector<KeymapEntry> build_combinations(KeysDialogue& d, const CapturedKeys& keys) {
  // The answer goes back to keys_bld_combos: true leaves this combination out and builds on, false
  // makes it return no entries at all.
  auto too_long = [&d](const std::string&, std::span<const uint16_t> parts) {
    d.keys_printf("\n\nWARNING! There were TOO MANY key codes for this\n");
    d.keys_printf("Option combination.  The combination is UNDEFINED!\n");
    for (uint16_t part : parts) {
      // Parts from 256 up are rows of the key table: 261 is row 5 and prints "GO". Lower parts are
      // fixed keys and have no name there.
      if (part >= 256)
        d.keys_printf("   %s", std::string(kKeyTableNames[size_t(part - 256)]).c_str());
      else
        d.keys_printf("    %c", static_cast<char>(part));
    }
    d.keys_printf("\n\n");
    d.keys_printf("\nDo you want to continue? (Y or N) ");
    return d.keys_yes_no();
  };
  std::optional<std::vector<KeymapEntry>> entries = keys_bld_combos(keys, too_long);
  // keys_abort throws and does not return, so entries holds a value when it is moved out below.
  if (!entries) d.keys_abort();
  return std::move(*entries);
}

// keys_chk_combos with the dialogue: each clash is shown and the user may
// go on; too many duplicates stop the run.
void check_combinations(KeysDialogue& d, const std::vector<KeymapEntry>& entries) {
  // Counts duplicates only; a sequence that merely begins another is shown but never brings the
  // run nearer to its limit.
  int duplicates = 0;
  // The clashes hold indexes into entries, so the vector must keep its order until this loop is
  // done; that is why sorting comes after the check.
  for (const CombinationClash& c : keys_chk_combos(entries)) {
    const char* earlier = entries[c.first].name.c_str();
    const char* later = entries[c.second].name.c_str();
    if (c.duplicate) {
      d.keys_printf("\n\nWARNING! A duplicate keystroke combination\n");
      d.keys_printf("         has been generated for the\n");
      d.keys_printf("         %s and %s\n", earlier, later);
      d.keys_printf("         functions, one of which will be\n");
      d.keys_printf("         ignored by VORN!\n\n");
    } else {
      d.keys_printf("\n\nWARNING! One of these VORN options\n");
      d.keys_printf("begins with a key code sequence that is\n");
      d.keys_printf("the same as the sequence defined for the\n");
      d.keys_printf("other option.  One of the options will be\n");
      d.keys_printf("ignored by VORN to resolve the conflict\n");
      d.keys_printf("    %s\n", earlier);
      d.keys_printf("    %s\n", later);
    }
    d.keys_printf("\nDo you want to continue? (Y or N) ");
    if (!d.keys_yes_no()) d.keys_abort();
    // Reached only when the user chose to go on. The first four duplicates leave the count at 4 or
    // less; going on past the fifth makes it 5 and stops the run.
    if (c.duplicate && ++duplicates > kDuplicateWarningsMax) {
      d.keys_printf("\n\n Too many warnings. Keymap Not Built!\n\n");
      d.keys_abort();
    }
  }
}

int run_dialogue(KeysDialogue& d, KeymapTarget& target) {
  print_banner(d);
  // Must come before owner(), which in the local target returns what open() has filled in.
  if (const std::string failure = target.open(); !failure.empty()) {
    d.keys_printf("%s", failure.c_str());
    return 0;
  }
  const KeymapOwner owner = target.owner();
  print_owner(d, owner);
  print_introduction(d);
  // A target that does not write here gets no warning and no question whether to go on.
  if (target.writes_here()) confirm_overwrite(d, target);

  CapturedKeys keys;
  keys_capture(d, keys);
  d.keys_printf("\nChecking for duplicate key definitions ...\n");
  // Two equal keys would make equal combinations wherever they stand in for each other, so they
  // are cleared up before anything is built from them.
  keys_chk_dups(d, keys);
  d.keys_printf("\nSetting up standard keystroke combinations ...\n");
  std::vector<KeymapEntry> entries = build_combinations(d, keys);
  d.keys_printf("\nChecking for duplicate combinations ...\n");
  check_combinations(d, entries);
  d.keys_printf("\nSorting key combinations ...\n");
  keys_sort(entries);
  // These lines only announce the work; the old keymap is replaced, and the new one written, in
  // the single replace call below.
  d.keys_printf("\nDeleting existing keyboard layout for this terminal ...\n");
  if (target.writes_here()) d.keys_printf("\nWriting out new keymap records ...\n");
  if (const std::string failure = target.replace(entries); !failure.empty()) {
    d.keys_printf("%s", failure.c_str());
    return 0;
  }
  std::string done = "\nKeymap for terminal " + owner.term_type;
  if (owner.user_named()) done += ", user " + owner.user;
  d.keys_printf("%s successfully completed!\n\n", done.c_str());
  return 1;
}

// The run's own KEYMAP file.
class LocalKeymapTarget : public KeymapTarget {
 public:
  std::string open() override {
    owner_ = keymap_owner_of_run();
    // The file is opened before it is attached to the owner; if either step fails, the same
    // message is given with the file's status.
    if (file_.open() && file_.attach(owner_)) return {};
    return failure("\n\nUnable to Create a KEYMAP File(%d)\n\n");
  }
  KeymapOwner owner() override { return owner_; }
  bool holds_records() override { return file_.holds_records(); }
  bool writes_here() const override { return true; }
  std::string replace(std::span<const KeymapEntry> entries) override {
    // The end mark is added here, so callers pass only the sorted entries.
    if (file_.replace(keymap_with_end_mark(entries))) return {};
    return failure("\n\nUnable to Write the KEYMAP File(%d)\n\n");
  }
  // Nothing to undo: entries reach the file only through replace, which the dialogue calls after
  // its last question.
  void abandon() override {}

 private:
  // The format must hold exactly one %d, which takes the file's status, and the finished text must
  // fit in 80 bytes or it is cut.
  std::string failure(const char* format) {
    char text[80];
    std::snprintf(text, sizeof text, format, static_cast<int>(file_.status()));
    return text;
  }
  KeymapFile file_;
  KeymapOwner owner_;
};

}  // namespace

// Each path that opened the window also closes it, before the target is told of a stop or the exit
// code is returned.
int keys_run(KeymapTarget& target) {
  KeysDialogue d;
  if (!d.keys_term(true)) {
    // Goes to stderr because without a window keys_printf has no screen to write on.
    std::fprintf(stderr, "\n\nUnable to Initialize Terminal\n\n");
    return 0;
  }
  int code = 0;
  try {
    code = run_dialogue(d, target);
  } catch (const KeysStopped& stop) {
    d.keys_term(false);
    target.abandon();
    return stop.exit_code;
  }
  d.keys_term(false);
  return code;
}

int keys_main() {
  LocalKeymapTarget target;
  return keys_run(target);
}

}  // namespace vorn
