// XCOPY (option 6): statements copied from another event point, of this
// or another process or application. The editor hands its own se_parm to
// the design process "ILF EDITOR (XCOPY)" of "0AD" through the one-record
// memory file "ILFEPASS"; the process leaves there the se_parm of the
// event point the designer chose, or "E" in its status byte (55) for
// nothing. A nested editor then shows that event point in pick mode,
// where ENTER marks the first and the last statement to copy; back in this
// editor ENTER puts them before the statement on the cursor row (after the
// last below it), with this event point's key and this run's addition
// stamps.
//
// "ILFEPASS" (owner "0AD", version "00", for the edited application and
// version; a memory file without key, one record of 64 bytes, the se_parm
// layout of editors/statement_record.h) is made at the system level by
// the first XCOPY and stays for the run.
//
// Whatever else the process leaves counts as "E": a result other than
// normal or end (it could not run, was cancelled or aborted) or the block
// exactly as the editor wrote it; nothing is copied then.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "core/file_description.h"
#include "editors/statement/editor_state.h"

namespace vorn {

// The exchange file's description: a design file of "0AD" for the edited
// application and version, as the design process names it.
void fd_ilfepass(fdb& fd, std::string_view appl, std::string_view ver);

// `external_copy`: true when statements were inserted; false also when
// "ILFEPASS" could not be opened, read or written (nothing happens then).
bool se_external_copy(StatementEditor& e);

// `xcopy`: ENTER in a nested pick editor: the first statement, then the
// last, after which the range is in the editor's copy buffer and the
// nested editor ends (nested flag 3). False: nothing changed.
bool se_xcopy_pick(StatementEditor& e);

}  // namespace vorn
