// Field lookups: an image item may be the key, or one part of the key, of
// a related record (the customer number on an order screen names the
// customer whose name the screen shows beside it). Each such relation is a
// compiled lookup record (cdlu) of the process, kept in the process tables
// with its state:
//
//   0 not found   1 found   2 skip the next read once   3 key unchanged
//
// fp_redo_lookups copies the key items into the lookup's key, reads the
// related record once the key's last item is copied (do_lookup), skips a
// key whose first item did not change, refreshes the items that show
// fields of the record (fp_upd_lkup_itm) and, for a missing record with a
// not-found action, queues message 300630 or 300210 ("Record"), marks the
// key items with the error characteristic and puts the cursor on the key.
//
// The compiled records as the process build writes them:
//   cdlu  control_ref      the data-areas index of the related file's slot
//         key_no           the key the related file is read by
//         switch_130       read with the exact key (mode 8), else mode 0
//         record_copy_ref  the area the record is read into (0: the file's own
//                          record area)
//         first_item       the item that starts the key
//         priority         the entry group the lookup takes part from
//         item_byte_132    the not-found action: 0 none, 1 300630, 2 300210
//   citm  lookup_no        the lookup whose key the item is part of (0 none)
//         lookup_key_ref   where the item's value goes in the key
//         lookup_complete  the key is complete after this item
//         file_lookup_no   for kinds 2 and 3: the lookup whose record it shows
//         record_offset    the shown field's offset in that record
//         the conversion block: the value (value_ref), its previous-value
//         copy (value_alt_ref), length and data type
//
// A lookup whose related file is not open reads nothing, and one whose read
// fails for another reason than a missing record finds nothing: the file's
// status (200340 when it has no access block) is the user's message in place
// of the not-found action's, and the lookup counts as not found.
#pragma once

#include <cstdint>

#include "runtime/process/process_control.h"

namespace vorn {

constexpr uint32_t kMsgRecordNotFound = 300630;
constexpr uint32_t kMsgNoMatchingRecord = 300210;

namespace lookup_state {
constexpr uint8_t kNotFound = 0, kFound = 1, kSkipOnce = 2, kUnchanged = 3;
}  // namespace lookup_state

// The lookup of a number (read from the process tables), or null: number 0
// gives null quietly; a number the process has no lookup for is reported
// ("bad get_cdlu").
LookupEntry* get_cdlu(ProcessControl& p, uint16_t number);

// The first item of the current image, in item order, that is the key of a
// lookup; 0 when none.
uint32_t fp_first_lkup_itm(ProcessControl& p);

// Reads the related record of the lookup whose key ends with item; true
// unless the record is missing and the lookup has a not-found action.
bool do_lookup(ProcessControl& p, uint32_t item);

// Refreshes one item that shows a field of a related record; true when
// the text it shows changed (an item of a report frame always counts as
// changed).
bool fp_upd_lkup_itm(ProcessControl& p, uint32_t item);

// The lookups of the current image for display (display true) or after
// entry; true when the text of an item showing a related field changed.
// Only that change makes the image show the screen again before it acts
// on ENTER: an entered value that merely shows in its own format (a date
// typed "09/12/1906" that shows "09/12/19 6") is no reason to hold the
// key back. *ok becomes false when a lookup with a not-found action found
// nothing.
bool fp_redo_lookups(ProcessControl& p, bool display, bool* ok);

}  // namespace vorn
