// A file handed to a CALL or RUN by PASS ... FILE: the argument is the
// file's control area in the calling process's data areas, which names the
// file's main access block while the file is open. These routines fill
// the interpreter's slots that turn such an argument into the access block
// (internal functions that work on the file) and into the open file's
// physical path (library routines and RUN command lines get the path).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace vorn {

struct arb;
struct pcb;

// The access block of the open file whose control area is given; null
// when the file is not open.
arb* file_argument_access(pcb* process, uint8_t* file_area);
// The physical path of the open file whose control area is given; nothing
// when the file is not open or its driver has no path.
std::optional<std::string> file_argument_path(pcb* process, uint8_t* file_area);

// Installs both in process_seams.
void install_file_arguments();

}  // namespace vorn
