// fm_rdnxt and fm_start: reading in the order of a key under the access
// block's scopes.
#include "core/error_report.h"
#include "files/front/access_keys.h"
#include "files/status/file_status.h"
#include "files/front/record_operations.h"
#include "files/front/record_ops_internal.h"

namespace vorn {

namespace {

bool driver_start(arb* access, STRM* stream) { return driver_call(access, stream, &fms_vector::fms_start); }

// Positions a stream whose scoped start found nothing (state 2) again, at
// the start of its first scope.
bool position_again(arb* access, STRM* stream) {
  NotedRequest noted(access);
  const fscb* scope = access->owner->scopes;
  access->mode = arb_mode::kFirst;
  if (!scope) {
    access->key_number = 0;
  } else if (scope->type == kFscbKeyRange) {
    access->key_number = stream->key_number;
    if (scope->range.low) {
      access->key = scope->range.low;
      access->key_length = scope->range.low_length;
      access->mode = static_cast<uint16_t>(scope->range.flags | arb_mode::kStartMustFind | arb_mode::kKeyFromBuffer);
    }
  } else if (scope->type == kFscbConstFields) {
    RangeKey range;
    if (bld_range_key(access, const_cast<fscb*>(scope), range, access->key_number) != 0) {
      access->key = range.key;
      access->key_length = range.length;
      access->mode = arb_mode::kStartMustFind | arb_mode::kKeyFromBuffer;
    }
  }
  const bool at_first = access->mode == arb_mode::kFirst;
  if (driver_start(access, stream)) return true;
  if (at_first) sys_err("FMREC", __LINE__, "fm_rdnxt() - initial positioning failed");
  if (access->status == kFmKeyNotFound || access->status == 0) access->status = kFmNotFound;
  return false;
}

// The end of a read-next that stops on the record it read: a hold taken on
// it is given back and the stream is unpositioned.
bool stop(arb* access, STRM* stream, bool read_ok, uint16_t caller_mode) {
  if (read_ok && (caller_mode & arb_mode::kHold)) driver_call(access, stream, &fms_vector::fms_release);
  stream->state = kStrmOpen;
  access->status = kFmNotFound;
  return false;
}

}  // namespace

bool fm_rdnxt(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  if (stream->state == kStrmOpen) {
    access->status = kFmNotPositioned;
    return false;
  }
  if (stream->state == kStrmStartPending && !position_again(access, stream)) return false;

  WorkBlock position;
  const uint16_t mode = access->mode;
  if ((mode & arb_mode::kByPosition) && !copy_position(access, position, "fm_rdnxt")) return false;
  stream->state = kStrmOpen;
  NotedRequest caller(access);
  const fscb* scopes = access->owner->scopes;
  const bool probing = ((mode & arb_mode::kKeyEqual) || scopes) && !(scopes && scopes->type == kFscbQuery);
  if (probing) {
    access->lock_wait = 0;
    access->mode = static_cast<uint16_t>(mode | arb_mode::kRefuseHeld);
  }
  for (;;) {
    access->record_length = 0;
    const bool ok = driver_call(access, stream, &fms_vector::fms_rdnxt);
    if (!ok && !lock_status(access->status)) {
      // A record the driver found damaged (its system-error line names it)
      // costs only itself: the stream stays positioned, and the driver
      // decides whether the next read-next goes on past it.
      if (access->status == kFmOtherError) stream->state = kStrmPositioned;
      return false;
    }
    pad_record(access, stream);
    if (mode & arb_mode::kKeyEqual) {
      if (!access->key) {
        sys_err("FMREC", __LINE__, "fm_rdnxt() - key-equal reading without a key");
        return stop(access, stream, ok, mode);
      }
      if (fm_key_cmp(access) != 0) return stop(access, stream, ok, mode);
    }
    bool pass_over = false;
    if (scopes) {
      switch (chk_pos(access, 1)) {
        case kScopeOutside: return stop(access, stream, ok, mode);
        case kScopePassOver: pass_over = true; break;
        case kScopeInside: break;
        default:
          sys_err("FMREC", __LINE__, "fm_rdnxt() - bad chk_pos status");
          return false;
      }
    }
    if (!pass_over && (mode & arb_mode::kByPosition) && !same_position(access, position)) pass_over = true;
    if (pass_over) {
      // Test the next record without taking holds over; a record that could
      // not be read for a lock is not tried again.
      access->mode = static_cast<uint16_t>((access->mode & ~arb_mode::kSkipHeld) | arb_mode::kRefuseHeld |
                                           (ok ? 0 : arb_mode::kSkipHeld));
      continue;
    }
    access->mode = mode;
    access->lock_wait = caller.lock_wait();
    if (ok) {
      stream->state = kStrmPositioned;
      return true;
    }
    if (access->status == kFmLocked) {
      if (caller.lock_wait() == kWaitForever) continue;
      stream->state = kStrmPositioned;
      return false;
    }
    // Held by another access block of this process: read it again with the
    // caller's mode, which takes it over, unless the caller refuses that.
    if (mode & arb_mode::kRefuseHeld) {
      stream->state = kStrmPositioned;
      return false;
    }
  }
}

bool fm_start(arb* access) {
  STRM* stream = ready_stream(access);
  if (!stream) return false;
  const uint16_t mode = access->mode;
  if (access->owner->scopes) stream->key_number = access->key_number;
  fscb* scope = positioning_scope(access);
  if (!scope) {
    const bool ok = driver_start(access, stream);
    stream->state = ok ? kStrmPositioned : kStrmOpen;
    return ok;
  }
  const bool key_range = scope->type == kFscbKeyRange;
  const bool must_find = mode & arb_mode::kStartMustFind;
  NotedRequest caller(access);
  bool ok;
  if (mode & arb_mode::kFirst) {
    const uint16_t kept = mode & kKeptBits;
    if (key_range && scope->range.low) {
      access->key = scope->range.low;
      access->key_length = scope->range.low_length;
      access->mode = static_cast<uint16_t>(kept | scope->range.flags | arb_mode::kStartMustFind |
                                           arb_mode::kKeyFromBuffer);
    } else if (!key_range) {
      RangeKey range;
      if (bld_range_key(access, scope, range, access->key_number) != 0) {
        access->key = range.key;
        access->key_length = range.length;
        access->mode = static_cast<uint16_t>(kept | arb_mode::kStartMustFind | arb_mode::kKeyFromBuffer);
      }
    }
    ok = driver_start(access, stream);
    caller.put_back();
    if (ok) {
      stream->state = kStrmPositioned;
      return true;
    }
    if (key_range || access->status == kFmKeyNotFound || access->status == kFmNotFound) {
      // Nothing in the scope yet: the next read-next positions again.
      stream->state = kStrmStartPending;
      return !must_find;
    }
    stream->state = kStrmOpen;
    return false;
  }
  switch (verify_pos_req(access, scope)) {
    case kScopeOutside:
      return !must_find;
    case kScopeInside:
      ok = driver_start(access, stream);
      break;
    case kScopePassOver:
      access->mode = key_range ? static_cast<uint16_t>(scope->range.flags | arb_mode::kKeyFromBuffer)
                               : static_cast<uint16_t>(arb_mode::kKeyFromBuffer | arb_mode::kKeyEqual);
      ok = driver_start(access, stream);
      caller.put_back();
      break;
    default:
      sys_err("FMREC", __LINE__, "fm_start() - bad position verification");
      return false;
  }
  stream->state = ok ? kStrmPositioned : kStrmOpen;
  return ok;
}

}  // namespace vorn
