// The query session files a suspend stream carries (qp_pend_write: a
// 28-byte identification, the file's saved records, ..., a 1-byte end),
// recreated at a level, and a session file as the query driver reads it
// (read_query_session: the header, the passed values and targets, the
// areas). Input: a first byte choosing the reader, then records, each a
// u16 length (taken modulo the record limit) and that many bytes; an empty
// record is left out.
//
// A session file taken whole also gives the scopes of its query's readers.
// Whatever the input holds, the readers refuse it or take it; every
// pending record they leave names a session file of the level, and the
// level then gives back all they made.
#include <array>
#include <cstring>
#include <string>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/file_description.h"
#include "core/recovery_levels.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "fuzz_support.h"
#include "runtime/types/query/pending_queries.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/query/query_session_scopes.h"

using namespace vorn;

namespace {

constexpr uint16_t kRecordMax = 32767;
constexpr size_t kMaxRecords = 4096;

// The input's records in a memory file of variable-length records, read
// from its first one.
arb* stream_of(fuzz::Input& in) {
  fdb fd;
  fd_init(fd, kMemoryFile, kRecordMax, 1, nullptr, 0);
  fd_name_work(fd, "FZ", "QS", kDirData);
  if (!fm_create(fd, ctl.cur_level, 0, fm_option::kKeepOpen, 15, 15)) __builtin_trap();
  for (size_t n = 0; in.left() > 0 && n < kMaxRecords; ++n) {
    const std::string_view r = in.take(in.u16() % (kRecordMax + 1));
    if (r.empty()) continue;
    if (!write_from(fd.arb, reinterpret_cast<const uint8_t*>(r.data()), static_cast<uint16_t>(r.size())))
      __builtin_trap();
  }
  fd.arb->mode = arb_mode::kFirst;
  (void)start_at(fd.arb, 0, nullptr, 0);  // an empty stream is no finding
  return fd.arb;
}

void check_pending(uint32_t level) {
  for (const SessionIdentity& id : pending_queries_of(level)) {
    if (get_u32(id.data(), pending_record::kLevel) != level) __builtin_trap();
    fdb fd = session_file_of(id);
    if (!fm_open(fd, ctl.cur_level, kSessionOpen, 15, 15)) __builtin_trap();
    (void)fm_close(fd.arb, 0);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool started = [] {
    fuzz::start_file_manager(false);
    return qp_create_pend();
  }();
  if (!started) __builtin_trap();
  fuzz::Input in(data, size);
  const bool as_session = in.byte() & 1;
  protected_call([&] {
    const uint32_t level = ctl.cur_level;
    arb* stream = stream_of(in);
    if (as_session) {
      QuerySession session;
      if (read_query_session(stream, session) && session.passed_targets.size() !=
                                                     size_t{session.header.passed_count} *
                                                         session_header::kPassedTargetSize)
        __builtin_trap();
      // The scopes a reader's query takes from it: the passed fields must
      // cover their values exactly, whatever the targets say.
      QuerySessionScopes scopes;
      if (scopes.build(session, level, "01", 200)) {
        for (const scb* s = scopes.first(); s; s = s->next) {
          if (s->type != kScbConstFields) continue;
          size_t total = 0;
          for (uint16_t f = 0; f < s->field_count; ++f) total += s->fields[f].length;
          if (total != s->const_length) __builtin_trap();
        }
      }
    } else {
      (void)qp_pend_write(stream, level);
      check_pending(level);
    }
    qp_del_pend(level);
  });
  if (!pending_queries_of(ctl.cur_level + 1).empty()) __builtin_trap();
  return 0;
}
