// Tagged queries: the flag and the tags turned into the query's result.
#include "runtime/types/query/query_tags.h"

#include <algorithm>

#include <cstring>
#include <vector>

#include "compiled/compiled_records.h"
#include "core/bytes.h"
#include "compiler/loader/process_loader.h"
#include "core/system_files.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/keys/key_structures.h"
#include "files/status/file_status.h"
#include "runtime/types/query/query_files.h"
#include "runtime/frames/service_requests.h"

namespace vorn {

namespace {

constexpr uint8_t kFullAccess = 15;
constexpr uint8_t kOrganisationRelative = 1, kOrganisationDirect = 2;

bool tagged_flag(const uint8_t* control) {
  const uint8_t flag = control[kEmControl.field("process_byte_383").offset];
  return flag == 1 || flag == '1';
}

}  // namespace

// A process without a compiled control block counts as not tagged.
bool query_process_tagged(const ProcessControl& p) { return p.em && p.em->control && tagged_flag(p.em->control); }

// Loads the process into a temporary control block that is freed whether or not the load worked,
// so the flag has to be read before pcb_free.
bool query_is_tagged(std::string_view application, std::string_view version, std::string_view process) {
  ProcessControl* p = pcb_new();
  Request r = request_from_template(application, version, kProcQuery, process, kInvocSubprocess);
  std::memcpy(p->request, r.data(), std::min(r.size(), sizeof p->request));
  const bool tagged = pl_get(p, true) && query_process_tagged(*p);
  pcb_free(p);
  return tagged;
}

bool tags_are_record_addresses(const pfb* physical) {
  return physical &&
         (physical->organisation == kOrganisationRelative || physical->organisation == kOrganisationDirect);
}

// Falls back to address_length when there is no physical description or key 0 cannot be found. A
// key's length is capped at 1024 bytes, what a 1064-byte tag record holds after its 40-byte head.
uint32_t tag_position_length(const pfb* physical, uint32_t address_length) {
  if (!physical || tags_are_record_addresses(physical)) return address_length;
  FileKey key;
  if (!find_file_key(physical->key_section, 0, key) || !key.description) return address_length;
  return std::min<uint32_t>(key.description->key_len, kQueryTagPositionMaximum);
}

bool decode_query_tag(const uint8_t* record, size_t length, uint32_t position_length, QueryTag& out) {
  // Sized and zeroed before the length check, so position has its full length even when the result
  // is false. A 46-byte record with a position length of 8 gives 6 stored bytes and 2 zeros.
  out.position.assign(position_length, 0);
  if (length < kQueryTagHead) return false;
  out.number = get_u32(record, kQueryTagNumber);
  const size_t stored = std::min<size_t>(length - kQueryTagHead, position_length);
  std::copy_n(record + kQueryTagHead, stored, out.position.begin());
  return true;
}

// Works in a fixed order: read every tag, sort, copy into the pointer file, and only then delete
// the tags, so a failed read or copy leaves them in place. A non-empty error text is what marks
// failure from the open onwards, and the pointers are handed over only when it is empty.
TaggedResult tagged_pointers(uint32_t level, std::string_view application, std::string_view process,
                             uint32_t position_length) {
  TaggedResult out;
  position_length = std::min<uint32_t>(position_length, kQueryTagPositionMaximum);
  SysFileDesc d;
  if (!fd_qtag(d.fd, KeyArray(d.keys), SegArray(d.segs), level)) {
    out.status = kFmOtherError;
    out.error = "can't start QTAG file";
    return out;
  }
  if (!fm_open(d.fd, ctl.cur_level, 0, kFullAccess, kFullAccess)) {
    // No query tag file at the level: nothing was ever tagged there.
    if (d.fd.status == kFmFileNotFound) {
      out.pointers = std::make_unique<PointerFile>(position_length);
      return out;
    }
    out.status = d.fd.status;
    out.error = "can't start QTAG file";
    return out;
  }
  arb* tags = d.fd.arb;
  auto pointers = std::make_unique<PointerFile>(position_length);
  const QueryKey key = query_key(application, process);
  // The tags go by their numbers, whatever order the file's key gives
  // them (a key compiled from the dictionary may run either way).
  std::vector<QueryTag> taken;
  bool copied = true;
  const bool read = each_query_record(tags, key, kQueryTagMaximum, [&](const std::vector<uint8_t>& record) {
    QueryTag tag;
    // After one record too short to decode, copied stays false and later tags are pushed undecoded
    // with an empty position. The append loop tests copied first, so it does not read those empty
    // positions.
    copied = copied && decode_query_tag(record.data(), record.size(), position_length, tag);
    taken.push_back(std::move(tag));
  });
  // Stable, so tags that share a number keep the order in which they were read.
  std::stable_sort(taken.begin(), taken.end(), [](const QueryTag& a, const QueryTag& b) { return a.number < b.number; });
  for (const QueryTag& tag : taken)
    copied = copied && pointers->append(kNoBreakTagged, kNoBreakTagged, tag.position.data());
  if (!read || !copied) {
    out.status = read ? kFmOtherError : tags->status;
    out.error = read ? "QTAG copy failed" : "can't start QTAG file";
  } else if (!purge_query_records(tags, key, kQueryTagMaximum)) {
    out.status = tags->status;
    out.error = "QTAG delete failed";
  }
  // The close runs after failures too, but its own error is recorded only when there is no earlier
  // one, so the first cause is what the caller sees.
  if (!fm_close(tags, 0) && out.error.empty()) {
    out.status = tags->status;
    out.error = "can't close qtag";
  }
  if (!out.error.empty()) return out;
  pointers->finish();
  out.pointers = std::move(pointers);
  return out;
}

}  // namespace vorn
