// File-manager statuses: six-digit message numbers left in the status word of
// an access block (or a logical file block) after an operation answered false.
// Callers and ILF programs test these numbers, so they never change.
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint32_t kFmAlreadyCreated = 200160;  // create of a file that exists (the create still succeeds)
constexpr uint32_t kFmDuplicateKey = 200170;    // a second equal key on a key without duplicates
constexpr uint32_t kFmNoApplication = 200180;   // no APPL record; data files of owners "0SU" and "0DB"
constexpr uint32_t kFmNoDatabase = 200190;      // no DATABASE record for the file's database
constexpr uint32_t kFmBadRedirect = 200200;     // a directory entry's redirect is missing, chained or foreign
constexpr uint32_t kFmNoFileRecord = 200210;    // the file has no FILE record in the dictionary
constexpr uint32_t kFmNoDriver = 200220;        // no file management system serves the file
constexpr uint32_t kFmKeyUndefined = 200230;    // a key number the open physical file does not have
constexpr uint32_t kFmKeyOrder = 200240;        // key order differs
constexpr uint32_t kFmImageLength = 200250;     // a record image does not match the record length
constexpr uint32_t kFmRecordLength = 200260;    // record length differs
constexpr uint32_t kFmNoStructRecord = 200280;  // the STRUCT file has no FILE record
constexpr uint32_t kFmNotCompiled = 200300;     // the file or its elements lack the compile stamp
constexpr uint32_t kFmVariantByte = 200310;     // record variant byte differs
constexpr uint32_t kFmRenameAcrossDevices = 200330;  // a rename that would move a file to another device
constexpr uint32_t kFmFileNotFound = 200340;    // open, exists or scratch of a file that does not exist
constexpr uint32_t kFmNotFound = 200360;        // nothing found: positioning, end of file
constexpr uint32_t kFmWriteFailed = 200380;     // a record could not be written (also: out of space)
constexpr uint32_t kFmEndOfData = 200390;       // the record file is unavailable, or its lock could not be had
constexpr uint32_t kFmKeyCount = 200400;        // key count differs
constexpr uint32_t kFmKeyLength = 200410;       // a declared key length differs from its segments
constexpr uint32_t kFmMasterDetach = 200420;    // detach of the access block an open returned
constexpr uint32_t kFmNoDesignFile = 200430;    // the FILE design file cannot be opened
constexpr uint32_t kFmKeyNumbering = 200440;    // key numbering differs
constexpr uint32_t kFmKeyNotFound = 200450;     // exact key not found; a stale record address
constexpr uint32_t kFmNotKeyed = 200460;        // delete on a file without keys
constexpr uint32_t kFmScratchOpen = 200470;     // scratch of a file that is open
constexpr uint32_t kFmNoStream = 200480;        // the access block has no current stream
constexpr uint32_t kFmNoDirectoryEntry = 200490;  // no SYSDIR entry and no fm_option::kNoDirectory
constexpr uint32_t kFmOrganisation = 200510;    // organisation differs
constexpr uint32_t kFmHeldByOther = 200520;     // record held by another stream of this process
constexpr uint32_t kFmLocked = 200530;          // record locked by another process
constexpr uint32_t kFmNotPositioned = 200540;   // read-next on a stream that is not positioned
constexpr uint32_t kFmNoSpaceOrDenied = 200560;  // no room on the disk, or access denied
constexpr uint32_t kFmNotHeld = 200580;         // release, delete or rewrite without a valid hold
constexpr uint32_t kFmSegmentCount = 200600;    // segment count differs
constexpr uint32_t kFmSegment = 200610;         // a key segment differs
constexpr uint32_t kFmStructure = 200630;       // the stored structure is not the expected one
constexpr uint32_t kFmNoStructFile = 200640;    // the STRUCT file of a changed file does not exist
constexpr uint32_t kFmOtherError = 200650;      // another system error (its text is the last system error)
constexpr uint32_t kFmVariableFlag = 200690;    // variable-length flag differs

// The native driver's readings of numbers defined above: one number, one
// message, several situations.
constexpr uint32_t kFmNotInUse = kFmNoDatabase;        // the access block is not in use
constexpr uint32_t kFmNoSuchKey = kFmKeyUndefined;     // a key the file's index does not define
constexpr uint32_t kFmHeldTwice = kFmMasterDetach;     // a second hold where one lock is held
constexpr uint32_t kFmNoDirectories = kFmNoStream;     // the file's directories cannot be made
constexpr uint32_t kFmBadFormat = kFmOrganisation;     // the data or index file is of another format
constexpr uint32_t kFmDenied = kFmNoSpaceOrDenied;     // the system refused access

// A keyed read that found no record answers either of two statuses: the key
// is not there (exact reads), or nothing lies at or after it (positioning).
constexpr bool fm_absent(uint32_t status) { return status == kFmNotFound || status == kFmKeyNotFound; }

}  // namespace vorn
