// The message files of a frame (frame_state.h names the five): a message is
// raised into the current file, shown once, then moves to the previous file
// when the two are swapped. A message the user saw on the last show is not
// shown again unless it is an error (kind 2 or 3), which always is.
//
// Two records are the same message when their kind and their text (with
// what follows it) are equal: the text holds the parameters put in, so the
// same message with other parameters is another message. The sequence key
// a record is filed under plays no part.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "files/driver_interface/access_block.h"
#include "runtime/process/process_control.h"
#include "session/messages.h"  // no_messages

namespace vorn {

// True when cur holds an error or a message prev does not hold (every
// message when prev is null). The kind of the last record read goes to
// *kind when given. A file that cannot be read is reported ("can't start
// cur msg file", "can't start prev_arb") and counts as holding nothing.
bool fp_start_msgs(arb* cur, arb* prev, uint8_t* kind);

// Ends a message pass: fp_start_msgs on the pair, then empties *prev ("can't
// empty prev msg file") and swaps the two pointers, so that what was current
// becomes the previous file and the emptied one the current.
bool fp_clr_msgs(arb** cur, arb** prev, uint8_t* kind);

// Queues message number into the process's current message file (msg_cur;
// the block's message file before the tables exist), with one text
// parameter when given. A process without a message file, or an add that
// fails, is an internal error.
void queue_message(ProcessControl& p, uint32_t number, std::string_view parameter = {});
// The same with parameters ~1, ~2, ... in order.
void queue_message(ProcessControl& p, uint32_t number, std::initializer_list<std::string_view> parameters);

// Every record of a message file in sequence-key order; none after a failed
// start, which is reported with what.
std::optional<std::vector<std::vector<uint8_t>>> message_records(arb* file, const char* what);

// Empties a message file; false after an internal error reported with what.
bool empty_messages(arb* file, const char* what);

// Appends every record of from to to, filed under to's next sequence keys,
// each text cut to what a record of to holds. *any_kind is set when a
// record has a kind other than 0. False after an internal error reported
// with what.
bool append_messages(arb* from, arb* to, bool* any_kind, const char* start_failed, const char* add_failed);

}  // namespace vorn
