// The pending-query file: which query session files exist at which
// recovery level, so that a level's release forgets them, a suspended child
// takes its parent's along and a process suspended into a session of its
// own carries them into that session.
//
// Pending-query file: a memory work file of module "QP", name "PN",
// created at start-up at the system level, 28-byte records: one per session
// file, its identification (the first 28 bytes of its description, as
// fd_identity gives them):
//    0 u32  the level the session file belongs to (its owner level)
//    4 3    application of the query process
//    7 2    its version
//    9 8    the session file's name
//   17 11   the rest of the identification
// Key 0: the level (u32 binary), the application and the file name.
//
// Pending queries in a suspend stream (qp_pend_path writes them,
// qp_pend_write reads them): per session file of the level one record of
// its 28-byte identification followed by the file's records in the stream
// form of fm_save_file; then one record of 1 byte, value 1, ends the list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/file_description.h"
#include "files/driver_interface/access_block.h"

namespace vorn {

// A session file's identification (the first 28 bytes of its description).
using SessionIdentity = std::array<uint8_t, kFdbIdentitySize>;

namespace pending_record {
constexpr size_t kSize = kFdbIdentitySize;
constexpr size_t kLevel = 0, kApplication = 4, kVersion = 7, kName = 9;
constexpr uint8_t kEndOfList = 1;
}  // namespace pending_record

// qp_create_pend: the pending-query file, made afresh (a start-up of the
// program); false (reported) when it cannot be made.
bool qp_create_pend();
// Closes the pending-query file and forgets it (the end of a run of the
// engine); the next need makes it afresh.
void qp_end_pend();

// Adds a session file's identification; one that is there already is kept.
bool add_pending_query(const SessionIdentity& session);
// Whether the identification is pending.
bool is_pending_query(const SessionIdentity& session);
// Forgets the identification; false when it was not pending.
bool remove_pending_query(const SessionIdentity& session);
// The session files pending at a level, in key order.
std::vector<SessionIdentity> pending_queries_of(uint32_t level);

// qp_del_pend: forgets the pending queries of the level (its release).
void qp_del_pend(uint32_t level);

// qp_add_pend: the session files pending at old_level copied to new_level
// and pending there too; with the first one the query files of old_level
// (QPARM, QSORT, QSLCT, QTAG) are copied to new_level.
void qp_add_pend(uint32_t new_level, uint32_t old_level);

// qp_pend_path: the session files pending at the level into the stream
// (open for writing), ended by the 1-byte end record. False (reported) when
// a write failed.
bool qp_pend_path(arb* stream, uint32_t level);

// qp_pend_write: reads what qp_pend_path wrote from the stream (open where
// the list starts) and recreates each session file at the level, pending
// there. False (reported) when the list is not whole or a file could not
// be made; the stream is then left where the failure met it.
bool qp_pend_write(arb* stream, uint32_t level);

}  // namespace vorn
