// Search (option 4) and replace (option 5): a text looked for in the
// display lines of the statements from the cursor's statement to the end
// of the list, each occurrence shown with the cursor on it and its line
// highlighted. Replace offers the new text in place of each occurrence,
// one by one after a confirmation (ENTER performs, 8 skips, 9 replaces all
// the rest without asking), inside one operand field only, and reads the
// changed line back into its statement. A replacement after which the
// statement no longer reads is never kept as it is: the designer mends it,
// or the text from before comes back.
//
// A search or new text ends at its last non-blank character; a trailing
// "_" only marks where it ends, so that trailing blanks count; an all-blank
// text is one blank.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "editors/statement/editor_state.h"

namespace vorn {

// The text a 30-character search or new text stands for.
std::string se_effective_text(const std::string& field);

// `se_find_str`: the 1-based position of the first place at or after the
// start of buffer where text occurs wholly within the first n positions;
// -1 for none.
int se_find_str(const std::string& buffer, size_t n, const std::string& text);

// `se_replace_in_fld`: the display line of stmt with the old_len
// characters at 1-based column k replaced by new_text inside the operand
// field that holds them all; the rest of the field moves and is cut at the
// field's end. None when no one field holds the occurrence.
std::optional<std::string> se_replace_in_fld(StatementEditor& e, dstmt& stmt, int k, size_t old_len,
                                             const std::string& new_text);

// `search`: replace false for option 4, true for option 5. Returns when
// the designer leaves with CANCEL or END; true when a statement changed.
bool se_search(StatementEditor& e, bool replace);

bool se_search_command(StatementEditor& e);
bool se_replace_command(StatementEditor& e);

}  // namespace vorn
