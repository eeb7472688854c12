// The dictionary compile: DD_CMPL turns the design dictionary of one
// application and version (FILE, RECORD, FIELD, DOMAIN and TOKEN records)
// into compiled data elements (ELEMENT), record images (INITIAL) and area
// number pages (BITMAP), and brings the compiled FILE records up to date.
//
// One call compiles what its 13-byte request names (application 3,
// version 2, name 8): "*" and seven blanks the work fields, eight blanks
// the domains, anything else the one file of that name. Every diagnostic
// goes to the caller's two-level message log (message_log.h); a call
// without a calling process also prints a trace line per object compiled.
//
// The dictionary files are opened once per call (dd_open_fi) without
// structure checks, and ELEMENT, FILE, BITMAP, INITIAL and a TOKEN file that
// a borrowed domain needs are created when missing, so that a dictionary
// compiles before any structure of the design files exists.
#pragma once

#include <cstdint>
#include <string_view>

#include "dictionary/dictionary_context.h"

namespace vorn {

struct pcb;

constexpr size_t kDictRequestSize = 13;

// Message levels of the compile's log.
constexpr uint8_t kMsgLevelFile = 1;
constexpr uint8_t kMsgLevelDomain = 2;
constexpr uint8_t kMsgLevelField = 3;

// Compiles what the request names. Always 1: the log carries the outcome.
int DD_CMPL(pcb* caller, const uint8_t* request, arb* msg1, arb* msg2);

// Fills the module's blank DOMAIN image; called once at start-up.
void dd_init_defaults();
// The blank DOMAIN image: blank texts, both range operators 255, the three
// stamps all ones.
const uint8_t* dd_blank_domain();

// Opens a file of this call's dictionary work (described by one of the
// core's builders), once per call: a file opened before is returned as it
// is. The open checks no structure (the dictionary is compiled before any
// structure of its files exists). Null when the open fails, the file
// manager's status then in *status.
arb* dd_open_fi(dd_ctx& ctx, const SysFileDesc& desc, uint32_t* status);
// A design file of appl and ver through dd_open_fi; with create set, a file
// that does not exist is created at the call's level and opened.
arb* dd_open_design(dd_ctx& ctx, DesignFileBuilder build, std::string_view appl, std::string_view ver, bool create,
                    uint32_t* status);

// Appends one message to the log: level 1 with an 8-character file name,
// levels 2 and 3 with a 22-character domain or element name (null: blanks).
void dd_msg(dd_ctx& ctx, uint32_t message, uint8_t level, const uint8_t* name);

// Prints a trace line "<name> (<what>)" after tabs when the call traces.
void dd_trace(const dd_ctx& ctx, int tabs, const uint8_t* name, int width, const char* what);

// Compiles the one file the request names.
void dd_cmpl_file(dd_ctx& ctx);

}  // namespace vorn
