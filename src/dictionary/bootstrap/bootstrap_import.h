// The bootstrap import ("-b"): builds the data of the system applications
// "0AD", "0LA", "0DB" and "0SA" from their SUMMARY files (summary_file.h)
// and one raw data file per data file (raw_data_file.h) in the
// applications' "Portdata" directories.
//
// For every file a SUMMARY lists the import creates the native file with
// its keys, copies the raw records into it while converting each field to
// the machine's byte order and packed signs (byte_fixes.h), loads the
// INITIAL and NULL record images into the application's INITIAL file, and
// has the file's stored structure built.
//
// The order (bs_main): the "0AD" summary gives the images of the design
// files and, unless NO_0AD, NO_0LA, NO_0DB or NO_0SA says otherwise, the
// design files of each of the four applications; the "0LA" summary the
// files of "0LA"; the "0DB" summary only images; the "0SA" summary the
// system files. Progress (each raw file's path, a dot per 100 records) goes
// to the standard output; every fault is an internal error of module "BS",
// written to the standard error and the system-error log without waiting
// for anyone, and the import goes on with the next file.
//
// Where the import differs from a plain reading of the format, for sound
// results:
// - a SUMMARY is read whole and checked first (parse_summary); one that is
//   refused gives nothing at all, reported with the line and the reason;
// - a file named in several blocks is built once, from its last block (the
//   latest compile), so that its raw records are not copied in twice;
// - a file whose application keeps no FILE record for it (the system's own
//   files, which the seed keeps without a stored structure) is created as
//   the system keeps such files, instead of failing the structure pass.
// What stays as the format has it: on a data root that holds the files
// already the records are added to them, so that a file without keys gets
// its records a second time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/file_description.h"
#include "dictionary/summary_file.h"

namespace vorn {

// Exit statuses of "-b" (the README's table).
constexpr int kBootstrapDone = 1;          // the import ran and reported nothing
constexpr int kBootstrapRefused = 2;       // KELDRAN is not set: nothing was done
constexpr int kBootstrapWithErrors = 3;    // the import ran and reported internal errors

// The whole import; its exit status.
int bs_main();

// The descriptions the import works with: the file identity (first 28
// bytes of an fdb) with a blank file name.
fdb bs_summary_target(std::string_view appl);  // the SUMMARY file of appl
fdb bs_design_target(std::string_view appl);   // the design files of appl
fdb bs_0la_target();                           // the files of "0LA"
fdb bs_system_target();                        // the system files ("0SA")

// A SUMMARY read and checked: its blocks, or false after the fault was
// reported ("bs_import() - missing summary file", "... bad seg in summary").
bool bs_read_summary(const fdb& summary, std::vector<SummaryBlock>* blocks);

// The three passes over one SUMMARY's blocks. bs_import stores the images
// of every block in the INITIAL file of the summary's target application;
// bs_load_data copies the raw file of every eligible block into its native
// file; bs_bld_struct creates every eligible file with its stored
// structure. A block is eligible when its FILE flag is 0, it is a disk file
// and the target names no file or this one; the load passes over INITIAL
// of the design files, whose contents come from the images.
void bs_import(const fdb& summary, const std::vector<SummaryBlock>& blocks);
void bs_load_data(const std::vector<SummaryBlock>& blocks, const fdb& target);
void bs_bld_struct(const std::vector<SummaryBlock>& blocks, const fdb& target);

// One image stored in pieces of 1000 bytes (kind 1 INITIAL, 2 NULL), after
// the pieces stored before under that name and kind are deleted.
void upd_init(std::string_view appl, std::string_view ver, std::string_view file_name,
              const std::vector<uint8_t>& image, uint8_t kind);

// One raw file into its native file: the records converted and written,
// the path and a dot per 100 records on the standard output.
void raw_to_native(const fdb& raw, fdb& native, const SummaryBlock& block);

// Installs bs_main as the start-up's "-b".
void install_bootstrap_import();

}  // namespace vorn
