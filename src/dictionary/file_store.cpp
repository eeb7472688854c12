// dd_cmpl_file (the request names a file: skip test, compile, structure
// stamp, store) and dd_store_file.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/design_records.h"
#include "core/error_report.h"
#include "dictionary/dictionary_compile.h"
#include "dictionary/file_compile.h"
#include "files/front/file_manager.h"
#include "files/status/file_status.h"
#include "platform/environment.h"

namespace vorn {

namespace {

const FieldLayout& R(const char* name) { return kFile.field(name); }
const FieldLayout& E(const char* name) { return kDelem.field(name); }

// One design file name and the time part of its stamp; the day part is always put as 0.
struct FixedStamp {
  const char* name;
  uint32_t time;
};
// Names are padded with blanks to eight bytes, because the lookup compares exactly eight. A time
// of 0 cannot be used in this table, as it means that no entry was found.
const FixedStamp kFixedStamps[] = {
    {"BITMAP  ", 1}, {"INITIAL ", 1},
    {"CHILD   ", 2}, {"CHR     ", 2}, {"ELEMENT ", 2}, {"FILE    ", 2}, {"FRAME   ", 2}, {"ITEM    ", 2},
    {"PARAM   ", 2}, {"PROCESS ", 2}, {"RECORD  ", 2}, {"ROW     ", 2}, {"STMT    ", 2},
    {"DOCUMENT", 3}, {"DOMAIN  ", 3}, {"FIELD   ", 3}, {"IMAGE   ", 3}, {"SELECT  ", 3}, {"SORT    ", 3},
    {"TOKEN   ", 3},
};

// The file is unchanged since its last compile: its first element carries
// the FILE record's compile stamp. A SUMMARY run compiles every time.
bool up_to_date(dd_ctx& ctx, const uint8_t* file, bool* failed) {
  const uint32_t stamp = R("compile_stamp").offset;
  if (stamp_is_none(file, stamp)) return false;
  bool same = false;
  // The callback returns false at once, so only the first element is looked at. A file without
  // elements leaves same false and is compiled.
  const uint32_t end = dd_scan(ctx.element, 2, file, 8, kElement.size, false, "bad file read",
                               [&](const ScannedRecord& r) {
                                 same = std::memcmp(r.bytes + E("compile_stamp").offset, file + stamp, 8) == 0;
                                 return false;
                               });
  // Reaching the end of the file's elements is no error. Any other status sets failed, which makes
  // the caller give up the file instead of compiling it.
  if (end != 0 && end != kFmNotFound) {
    err_report(end, "bad file read", "DD1", __LINE__);
    *failed = true;
    return false;
  }
  return same && !env_value(EnvVar::summary_file);
}

// Must run before the file is stored: same_structure compares with the stored structure, which the
// store replaces.
void set_structure_stamp(dd_ctx& ctx, uint8_t* file) {
  const uint32_t stamp = R("struct_stamp").offset;
  // Disk files of this application take the fixed stamp by name, with day 0. One whose name is not
  // in the table keeps the stamp already in the record.
  if (std::memcmp(ctx.appl, "0AD", 3) == 0 && file[R("storage_kind").offset] == kDiskFile) {
    if (const uint32_t fixed = fixed_structure_stamp(file)) put_stamp(file, stamp, 0, fixed);
    return;
  }
  // Only a real earlier stamp can be kept. With day 0, with kNoStamp or with no comparison part
  // installed, the file gets the present time.
  const uint32_t day = get_u32(file, stamp);
  const bool keep = day != 0 && day != kNoStamp && file_compile_parts.same_structure &&
                    file_compile_parts.same_structure(ctx, file);
  if (!keep) put_stamp_now(file, stamp);
}

// Reads each element with a hold and deletes it through the scan. Success means that the scan ran
// out of elements; a scan stopped by a failed delete gives false.
bool delete_elements(dd_ctx& ctx, const uint8_t* file) {
  const uint32_t end = dd_scan(ctx.element, 2, file, 8, kElement.size, true, "bad elem constraint",
                               [&](const ScannedRecord& r) {
                                 if (const uint32_t s = dd_delete_held(r.through)) {
                                   err_report(s, "bad del_all", "DD1", __LINE__);
                                   return false;
                                 }
                                 return true;
                               });
  return end == kFmNotFound;
}

// Copies the compiled elements from MELEM to ELEMENT. The old elements must be gone first, so
// dd_store_file calls delete_elements before this.
bool write_elements(dd_ctx& ctx, const uint8_t* file) {
  bool ok = true;
  const uint32_t end = dd_scan(ctx.melem, 0, nullptr, 0, kDelem.size, false, "Bad melem start ",
                               [&](const ScannedRecord& r) {
                                 uint8_t element[kElement.size];
                                 // The stored element is the front part of the compiled one; the
                                 // working fields behind it are left out.
                                 std::memcpy(element, r.bytes, sizeof element);
                                 // A header element holds no data: it owns no area.
                                 if (get_uint(element, E("elem_class")) != 3)
                                   put_uint(element, E("area_code"), get_uint(file, R("record_area")));
                                 // Each element takes the FILE record's compile stamp. This is the
                                 // match that up_to_date looks for on the next run.
                                 std::memcpy(element + E("compile_stamp").offset,
                                             file + R("compile_stamp").offset, 8);
                                 if (const uint32_t s = dd_write(ctx.element, element, sizeof element)) {
                                   err_report(s, "bad element write", "DD1", __LINE__);
                                   ok = false;
                                 }
                                 return ok;
                               });
  return ok && end == kFmNotFound;
}

bool replace_file_record(dd_ctx& ctx, const uint8_t* file) {
  uint8_t old[kFile.size];
  uint32_t status = dd_read(ctx.file, 0, file, 8, old, sizeof old, true);
  // The old record is deleted, then the new one is written. A file compiled for the first time has
  // no old record and goes straight to the write.
  if (status == 0 && (status = dd_delete_held(ctx.file))) {
    err_report(status, "Bad FILE Del ", "DD1", __LINE__);
    return false;
  }
  if ((status = dd_write(ctx.file, file, kFile.size))) {
    err_report(status, "Bad FILE Write", "DD1", __LINE__);
    return false;
  }
  return true;
}

// The RECORD record takes the compiled file's first 140 bytes, its own
// record length excepted.
bool update_record(dd_ctx& ctx, const uint8_t* file) {
  uint8_t record[kRecord.size];
  uint32_t status = dd_read(ctx.record, 0, file, 8, record, sizeof record, true);
  if (status) {
    err_report(status, "Bad record read ", "DD1", __LINE__);
    return false;
  }
  // The record's own length is saved before the copy and put back after it, because it lies within
  // the 140 bytes that are overwritten. The offset from the FILE layout fits, as both records
  // begin alike.
  uint8_t length[2];
  std::memcpy(length, record + R("rec_len").offset, 2);
  std::memcpy(record, file, 140);
  std::memcpy(record + R("rec_len").offset, length, 2);
  if ((status = dd_rewrite(ctx.record, record, sizeof record))) {
    err_report(status, "Bad rewrite ", "DD1", __LINE__);
    return false;
  }
  return true;
}

// The two record images as INITIAL records: pieces of 1000 bytes, the
// initial image's and the null image's alternating.
bool store_images(dd_ctx& ctx, const uint8_t* file) {
  // Old pieces are deleted first, since a shorter record would otherwise leave the last pieces of
  // the longer one behind.
  const uint32_t end = dd_scan(ctx.initial, 0, file, 8, kInitial.size, true, "Bad init attach",
                               [&](const ScannedRecord& r) { return dd_delete_held(r.through) == 0; });
  if (end != kFmNotFound) {
    err_report(end, "Bad init del_all", "DD1", __LINE__);
    return false;
  }
  const uint32_t length = static_cast<uint32_t>(get_uint(file, R("rec_len")));
  uint8_t piece[kInitial.size];
  std::memcpy(piece, file, 8);
  // A record length of 2500 gives pieces 1, 2 and 3 of 1000, 1000 and 500 bytes, each written for
  // both images, so six records in all. A length of 0 writes none.
  for (uint32_t at = 0, number = 1; at < length; at += kInitialPiece, ++number) {
    const uint32_t size = std::min(kInitialPiece, length - at);
    for (const auto& [kind, image] : {std::pair{kImageInitial, ctx.init_image}, std::pair{kImageNull, ctx.null_image}}) {
      put_uint(piece, kInitial.field("kind"), kind);
      put_uint(piece, kInitial.field("piece_no"), number);
      std::memcpy(piece + kInitial.field("data").offset, image + at, size);
      // Only the bytes in use are written, so the last piece is a shorter record and nothing left
      // in the buffer from the piece before it gets stored.
      if (const uint32_t s = dd_write(ctx.initial, piece, static_cast<uint16_t>(kInitial.field("data").offset + size))) {
        err_report(s, "bad INIT file write", "DD1", __LINE__);
        return false;
      }
    }
  }
  return true;
}

// The GROUP work file is emptied after each file.
void empty_groups(dd_ctx& ctx) {
  // The scan is held so that each record can be deleted through it. The depth goes back to 0 with
  // it, so the next file does not start inside a group of this one.
  dd_scan(ctx.group, 0, nullptr, 0, kGroupRecordSize, true, "bad group start",
          [&](const ScannedRecord& r) { return dd_delete_held(r.through) == 0; });
  ctx.group_depth = 0;
}

}  // namespace

uint32_t fixed_structure_stamp(const uint8_t* name8) {
  for (const FixedStamp& f : kFixedStamps)
    if (std::memcmp(name8, f.name, 8) == 0) return f.time;
  return 0;
}

bool dd_store_file(dd_ctx& ctx, uint8_t* file) {
  uint32_t status = 0;
  // Opened at the first file stored and kept in ctx for the following ones. This comes before any
  // delete, so a failed open leaves the stored file as it was.
  if (!ctx.initial && !(ctx.initial = dd_open_design(ctx, fd_initial, ctx.appl_view(), ctx.ver_view(), true, &status))) {
    err_report(status, "Cannot open INITIAL File ", "DD1", __LINE__);
    dd_msg(ctx, 100150, kMsgLevelFile, file);
    return false;
  }
  // The steps run in order and the first failure ends the store; earlier steps are not undone
  // here.
  if (!delete_elements(ctx, file) || !write_elements(ctx, file)) return false;
  if (file_compile_parts.build_images && !store_images(ctx, file)) return false;
  if (!replace_file_record(ctx, file) || !update_record(ctx, file)) return false;
  return !file_compile_parts.append_summary || file_compile_parts.append_summary(ctx, file);
}

void dd_cmpl_file(dd_ctx& ctx) {
  uint8_t record[kRecord.size];
  uint32_t status = dd_read(ctx.record, 0, ctx.name_bytes(), 8, record, sizeof record, false);
  if (status == kFmKeyNotFound) {
    dd_msg(ctx, 100250, kMsgLevelFile, ctx.name_bytes());
    return;
  }
  if (status) {
    err_report(status, "Bad record read ", "DD1", __LINE__);
    return;
  }
  uint8_t file[kFile.size] = {};
  // Read with a hold, so each path that ends without storing must release it.
  status = dd_read(ctx.file, 0, ctx.name_bytes(), 8, file, sizeof file, true);
  if (status == kFmKeyNotFound) {
    // A first compile starts from an all-zero record, whatever the failed read may have left in
    // the buffer.
    std::memset(file, 0, sizeof file);
  } else if (status) {
    err_report(status, "Cannot read FILE", "DD1", __LINE__);
    return;
  } else {
    bool failed = false;
    if (up_to_date(ctx, file, &failed) || failed) {
      dd_release(ctx.file);
      return;
    }
  }
  // The RECORD record replaces the front of the FILE record only. What lies behind it, such as
  // fields from the last compile, stays for cmpl_fi and the stamp step to use.
  std::memcpy(file, record, sizeof record);
  if (cmpl_fi(ctx, file)) {
    set_structure_stamp(ctx, file);
    // A failure was reported and logged where it happened; the groups are
    // emptied either way.
    (void)dd_store_file(ctx, file);
  } else {
    dd_release(ctx.file);
  }
  empty_groups(ctx);
}

}  // namespace vorn
