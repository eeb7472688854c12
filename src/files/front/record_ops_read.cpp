// fm_read: one record by key, first record or record address, under the
// access block's scopes, with the search by position.
#include "core/error_report.h"
#include "files/front/access_keys.h"
#include "files/status/file_status.h"
#include "files/front/record_operations.h"
#include "files/front/record_ops_internal.h"

namespace vorn {

namespace {

bool driver_read(arb* access, STRM* stream) {
  access->record_length = 0;
  return driver_call(access, stream, &fms_vector::fms_read);
}

// The request the driver is asked for while the record is only being
// tested: the key buffer, key length and mode actually used.
struct Request {
  uint8_t* key = nullptr;
  uint16_t key_length = 0;
  uint16_t mode = 0;
};

// The probing read of a scoped or position-searching fm_read: the request as
// asked, or moved to the start of the first scope. Sets *refused when the
// scope refuses it (status 200450). Leaves the caller's key in the arb and
// returns the request used in *used.
bool probing_read(arb* access, STRM* stream, uint16_t caller_mode, Request* used, bool* refused) {
  used->key = access->key;
  used->key_length = access->key_length;
  used->mode = access->mode;
  fscb* scopes = access->owner->scopes;
  if ((caller_mode & arb_mode::kByAddress) || !scopes) return driver_read(access, stream);
  stream->key_number = access->key_number;  // the key of the last positioning
  fscb* scope = positioning_scope(access);
  if (!scope) return driver_read(access, stream);

  uint8_t* const caller_key = access->key;
  const uint16_t caller_key_length = access->key_length;
  const uint16_t probe = access->mode & arb_mode::kRefuseHeld;
  const uint16_t kept = caller_mode & kKeptBits;
  const bool key_range = scope->type == kFscbKeyRange;
  if (caller_mode & arb_mode::kFirst) {
    if (key_range && scope->range.low) {
      access->key = scope->range.low;
      access->key_length = scope->range.low_length;
      access->mode = static_cast<uint16_t>(kept | scope->range.flags | arb_mode::kKeyFromBuffer | probe);
    } else if (!key_range) {
      RangeKey range;
      if (bld_range_key(access, scope, range, access->key_number) != 0) {
        access->key = range.key;
        access->key_length = range.length;
        access->mode = static_cast<uint16_t>(kept | arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual | probe);
      }
    }
  } else {
    switch (verify_pos_req(access, scope)) {
      case kScopeOutside:
        *refused = true;
        access->status = kFmKeyNotFound;
        break;
      case kScopeInside:
        break;
      case kScopePassOver:
        access->mode = static_cast<uint16_t>(
            kept | probe |
            (key_range ? scope->range.flags | arb_mode::kKeyFromBuffer : arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual));
        break;
      default:
        sys_err("FMREC", __LINE__, "fm_read() - bad position verification");
        *refused = true;
        return false;
    }
  }
  used->key = access->key;
  used->key_length = access->key_length;
  used->mode = access->mode;
  const bool ok = !*refused && driver_read(access, stream);
  access->key = caller_key;
  access->key_length = caller_key_length;
  return ok;
}

// Reading on from the record just read, for a record that the scopes pass
// over or whose position is not the one searched for.
bool read_on(arb* access, STRM* stream, uint16_t caller_mode, uint32_t caller_wait, const WorkBlock& position) {
  WorkBlock record_key;
  const bool key_equal = caller_mode & arb_mode::kKeyEqual;
  if (key_equal && !(caller_mode & arb_mode::kKeyFromBuffer)) {
    // The key of the record now in the buffer stands for the caller's.
    access->key = nullptr;
    const uint32_t length = fm_cmprs(access);
    if (!record_key.allocate(length, "fm_read")) return false;
    access->key = record_key.data();
    access->key_length = static_cast<uint16_t>(length);
    fm_cmprs(access);
  }
  uint8_t* const caller_position = access->position;
  const uint16_t caller_position_length = access->position_length;
  if (caller_mode & arb_mode::kByPosition) {
    access->position = position.data();
    access->position_length = position.length();
  }
  access->mode = caller_mode;
  access->lock_wait = caller_wait;
  const bool ok = fm_rdnxt(access);
  if (!ok) {
    if (key_equal && access->key) fm_uncmprs(access);
    if (!lock_status(access->status)) stream->state = kStrmOpen;
    if (access->status == kFmNotFound) access->status = kFmKeyNotFound;
    if (access->position == position.data()) {
      // The copy goes with this call.
      access->position = caller_position;
      access->position_length = caller_position_length;
    }
  }
  return ok;
}

// A read under scopes or by position: probed, checked against the scopes
// and the position, and read on or taken over where they say so. Kept apart
// from fm_read so that the plain read does not pay for its set-up.
[[gnu::noinline]] bool checked_read(arb* access, STRM* stream) {
  const uint16_t mode = access->mode;
  const bool by_address = mode & arb_mode::kByAddress;
  NotedRequest caller(access);
  WorkBlock position;
  if ((mode & arb_mode::kByPosition) && !copy_position(access, position, "fm_read")) return false;
  access->lock_wait = 0;
  access->mode = static_cast<uint16_t>(mode | arb_mode::kRefuseHeld);
  Request used;
  bool refused = false;
  bool ok = probing_read(access, stream, mode, &used, &refused);
  access->mode = mode;

  for (;;) {
    access->lock_wait = caller.lock_wait();
    if (!refused && (ok || lock_status(access->status))) {
      if (!by_address) stream->state = kStrmPositioned;
      pad_record(access, stream);
      const uint8_t verdict = chk_pos(access, 0);
      if (verdict == kScopeOutside) {
        if (ok && (mode & arb_mode::kHold)) driver_call(access, stream, &fms_vector::fms_release);
        access->status = kFmKeyNotFound;
        return false;
      }
      if (verdict == kScopePassOver) return read_on(access, stream, mode, caller.lock_wait(), position);
      if (verdict != kScopeInside) {
        sys_err("FMREC", __LINE__, "fm_read() - invalid chk_pos status");
        return false;
      }
      if ((mode & arb_mode::kByPosition) && !same_position(access, position))
        return read_on(access, stream, mode, caller.lock_wait(), position);
    }
    if (ok) {
      stream->state = kStrmPositioned;
      return true;
    }
    if (refused || access->status != kFmHeldByOther || (mode & arb_mode::kRefuseHeld)) return false;
    // Held by another access block of this process: the same read again,
    // now with the caller's mode, takes the record over.
    access->lock_wait = 0;
    access->key = used.key;
    access->key_length = used.key_length;
    access->mode = static_cast<uint16_t>(used.mode & ~arb_mode::kRefuseHeld);
    ok = driver_read(access, stream);
    caller.put_back_key();
    access->mode = mode;
  }
}

}  // namespace

bool fm_read(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  stream->state = kStrmOpen;
  const uint16_t mode = access->mode;
  if (access->owner->scopes || (mode & arb_mode::kByPosition)) return checked_read(access, stream);
  const bool ok = driver_read(access, stream);
  if (ok || (mode & arb_mode::kByAddress)) stream->state = kStrmPositioned;
  if (ok || lock_status(access->status)) pad_record(access, stream);
  return ok;
}

}  // namespace vorn
