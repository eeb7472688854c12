// Small services of the interpreter that other instruction modules call:
// the warnings and errors of a process, and the ELEMENT file of an
// application.
//
// A process's message file is a message list of the message layer, and its
// records are message records (core/message_record.h): a warning or error
// goes in under the next sequence key of the file, with kind 1 for a
// warning and any other for an error (the file statements pass 2), and as
// its text the line: the language's warning or error label, " - ", the
// message text; at most 80 characters, trailing blanks dropped.
#pragma once

#include <cstdint>
#include <string_view>

#include "core/process_blocks.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

constexpr uint16_t kMessagePlain = 0;
constexpr uint16_t kMessageWarning = 1;
constexpr uint16_t kMessageError = 2;
constexpr uint8_t kMessageAdded = 4;

// Appends a warning (kind 1) or an error to the process's message file and
// counts it; "add_wrn_err() - message write failed" when the write fails.
void add_wrn_err(pcb* process, std::string_view text, uint16_t kind);

// Appends a plain message (kind 0) to the process's message file, the text
// alone; nothing without a message file. False when the write fails.
bool add_message(pcb* process, std::string_view text);

// Opens the ELEMENT design file of an application at the family level (a
// system application's of version "00"); null when it cannot be opened.
arb* ii_open_element(std::string_view application, std::string_view version);

}  // namespace vorn
