/*
 * Loads an image's design from the row, item and characteristic files of an application and writes
 * it back as a whole. DesignFile wraps one open file, and Replacement swaps one file's records for
 * new ones while counting its progress. write_design reads the old records of all files before it
 * changes any, then applies one Replacement per file and undoes those already begun when one
 * fails. This undo works from copies in memory.
 */
#include "editors/image/design_files.h"

#include <cstring>
#include <vector>

#include "compiled/em_files.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/file_description.h"
#include "core/system_files.h"
#include "editors/statement_dictionary.h"
#include "files/driver_interface/access_block.h"
#include "files/front/file_close.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "files/front/record_operations.h"
#include "files/status/file_status.h"

namespace vorn::image_editor {

namespace {

constexpr const char* kModule = "IE";
constexpr uint16_t kRowTextAt = 44;

using DesignBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
using Record = std::vector<uint8_t>;

// One design file of the edited application, open while the object lives.
class DesignFile {
 public:
  // Three outcomes are possible: open, missing, or failed with an error reported. After a failure
  // neither access_ nor missing_ is set, which is how usable() tells it from a missing file.
  DesignFile(DesignBuilder build, std::string_view appl, std::string_view ver, const char* open_error) {
    if (!appl_id_is_safe(appl) || !build(d_.fd, KeyArray(d_.keys), SegArray(d_.segs), appl, ver)) {
      err_report(kFmFileNotFound, open_error, kModule, __LINE__);
      return;
    }
    // Design files are opened as the seed writes them: without directory
    // entries and stored structures.
    if (fm_open(d_.fd, ctl.cur_level, fm_option::kSystemOwn, 15, 15)) {
      access_ = d_.fd.arb;
    } else if (d_.fd.status == kFmFileNotFound) {
      // An application whose images have no records of this kind yet.
      missing_ = true;
    } else {
      err_report(d_.fd.status, open_error, kModule, __LINE__);
    }
  }
  ~DesignFile() {
    if (access_) fm_close_or_report(access_, 0, kModule, __LINE__);
  }
  // A copy would close the same access block a second time in its destructor.
  DesignFile(const DesignFile&) = delete;
  DesignFile& operator=(const DesignFile&) = delete;

  arb* access() const { return access_; }
  // Open, or known not to exist.
  bool usable() const { return access_ || missing_; }

  // Every record of the image, in key order; false (reported) on a read
  // failure other than the end of the image's records.
  bool read_image(const ImageKey& key, uint16_t size, std::vector<Record>& out, const char* read_error) {
    // A file that does not exist yet counts as one without records, so a new application loads as
    // an empty design.
    if (missing_) return true;
    if (!start_at(access_, 0, key.data(), kImageKeyUsed)) return report_unless_end(read_error);
    Record r(size);
    uint16_t length = 0;
    while (read_next_into(access_, r.data(), size, &length)) {
      // The read runs on into the next image's records; the first key that differs in its used
      // part ends the list.
      if (std::memcmp(r.data(), key.data(), kImageKeyUsed) != 0) return true;
      // Records are kept at the length read, which may be less than size, so callers must check
      // before using later fields.
      out.emplace_back(r.begin(), r.begin() + length);
    }
    return report_unless_end(read_error);
  }

  // The one record whose key the record image holds; false when there is
  // none (or the file is missing), with the status left in the arb.
  bool read_one(Record& r) {
    // The buffer serves as both key and result: on success the stored record overwrites what the
    // caller put there.
    return access_ && read_by_record_key(access_, 0, r.data(), static_cast<uint16_t>(r.size()));
  }

  bool remove(const Record& r) {
    // The read overwrites its buffer, so it works on a copy and leaves the caller's record intact
    // for an undo. It holds the record because the delete that follows acts on the one just read.
    Record key_image = r;
    return read_by_record_key(access_, 0, key_image.data(), static_cast<uint16_t>(key_image.size()),
                              arb_mode::kHold) &&
           fm_del(access_);
  }
  // A write-back that has records for a file the application does not
  // have yet creates it.
  bool create_if_missing(const char* create_error) {
    if (!missing_) return true;
    if (!fm_create(d_.fd, ctl.cur_level, 0, fm_option::kSystemOwn | fm_option::kKeepOpen, 15, 15)) {
      err_report(d_.fd.status, create_error, kModule, __LINE__);
      return false;
    }
    // kKeepOpen leaves the new file open, so it can be written through this access block at once.
    access_ = d_.fd.arb;
    missing_ = false;
    return true;
  }

  bool write(const Record& r) {
    if (!access_) return false;
    return write_from(access_, r.data(), static_cast<uint16_t>(r.size()));
  }

 private:
  bool report_unless_end(const char* read_error) {
    // Absence covers both an image without records and the end of the file, and neither is an
    // error here.
    if (fm_absent(access_->status)) return true;
    err_report(access_->status, read_error, kModule, __LINE__);
    return false;
  }

  SysFileDesc d_{};
  arb* access_ = nullptr;
  bool missing_ = false;
};

// Replaces one file's records of the image, and can put the old ones back.
class Replacement {
 public:
  // The file is held by reference, so the DesignFile must outlive this object. Both record lists
  // are moved in and owned here.
  Replacement(DesignFile& file, std::vector<Record> old_records, std::vector<Record> new_records)
      : file_(file), old_(std::move(old_records)), new_(std::move(new_records)) {}

  bool apply(const char* delete_error, const char* write_error) {
    // The file is created only when there is something to write, so an empty design leaves a
    // missing file missing.
    if (!new_.empty() && !file_.create_if_missing(write_error)) return false;
    // Deletes come first because a new record often has the key of an old one. The counters are
    // members and grow only after a success, so a failure on the third write leaves written_ at 2.
    for (; deleted_ < old_.size(); ++deleted_)
      if (!file_.remove(old_[deleted_])) return fail(delete_error);
    for (; written_ < new_.size(); ++written_)
      if (!file_.write(new_[written_])) return fail(write_error);
    return true;
  }
  // Takes out what was written and writes back what was deleted.
  void undo() {
    // New records must go before old ones return, again because their keys may be equal. Only the
    // counted steps are reversed, and the reset turns a second call into a no-op.
    for (size_t i = 0; i < written_; ++i) file_.remove(new_[i]);
    for (size_t i = 0; i < deleted_; ++i) file_.write(old_[i]);
    written_ = deleted_ = 0;
  }

 private:
  bool fail(const char* text) {
    err_report(file_.access() ? file_.access()->status : kFmFileNotFound, text, kModule, __LINE__);
    return false;
  }

  DesignFile& file_;
  std::vector<Record> old_, new_;
  size_t deleted_ = 0, written_ = 0;
};

bool text_past(const Record& row, size_t from) {
  // Zero bytes count as blank, as they do when load_design copies the text.
  for (size_t i = kRowTextAt + from; i < row.size(); ++i)
    if (row[i] != ' ' && row[i] != 0) return true;
  return false;
}

std::vector<Record> row_records(const ImageDesign& design) {
  std::vector<Record> out;
  for (int32_t r = 1; r <= design.rows(); ++r) {
    // Blank rows are not stored; a row without a record is how a blank one is represented in the
    // file.
    if (design.row_blank(r)) continue;
    Record rec(kRowTextAt + kRowTextWidth, ' ');
    std::memcpy(rec.data(), design.key().data(), kImageKeySize);
    put_u32(rec.data(), kRow.field("row").offset, static_cast<uint32_t>(r));
    std::memcpy(rec.data() + kRowTextAt, design.text(r).data(), kRowTextWidth);
    out.push_back(std::move(rec));
  }
  return out;
}

std::vector<Record> item_records(const ImageDesign& design) {
  std::vector<Record> out;
  // Only the first kItem.size bytes belong to the stored record; whatever else MemItem holds stays
  // in memory.
  for (const auto& [cell, item] : design.items()) out.emplace_back(item.bytes.begin(), item.bytes.begin() + kItem.size);
  return out;
}

std::vector<Record> chr_records(const ImageDesign& design) {
  std::vector<Record> out;
  for (const auto& [cell, chr] : design.chrs()) out.emplace_back(chr.bytes.begin(), chr.bytes.end());
  return out;
}

// The stored IMAGE record of the image, to be replaced by image_record;
// none when the design process edits an image the IMAGE file does not
// hold (its record then stays the design process's to write).
bool image_records(DesignFile& image_file, const uint8_t* image_record, std::vector<Record>& old_records,
                   std::vector<Record>& new_records) {
  // Starting from the new record supplies the key for the read, which then replaces the contents
  // with the stored version.
  Record stored(image_record, image_record + kImage.size);
  if (!image_file.read_one(stored)) {
    if (image_file.access() && !fm_absent(image_file.access()->status)) {
      err_report(image_file.access()->status, "Bad image read ", kModule, __LINE__);
      return false;
    }
    // Both lists stay empty, so the Replacement built from them neither deletes, writes nor
    // creates anything.
    return true;
  }
  old_records.push_back(std::move(stored));
  new_records.emplace_back(image_record, image_record + kImage.size);
  return true;
}

}  // namespace

bool read_image_record(uint8_t* image_record, std::string_view appl, std::string_view ver) {
  DesignFile image_file(fd_image, appl, ver, "Bad image open ");
  // Reading into a copy leaves the caller's record unchanged when the read fails.
  Record r(image_record, image_record + kImage.size);
  if (!image_file.read_one(r)) {
    err_report(image_file.access() ? image_file.access()->status : kFmFileNotFound, "Bad image read ", kModule,
               __LINE__);
    return false;
  }
  std::memcpy(image_record, r.data(), kImage.size);
  return true;
}

LoadOutcome load_design(ImageDesign& design, std::string_view appl, std::string_view ver) {
  LoadOutcome outcome;
  std::vector<Record> rows, items, chrs;
  DesignFile row_file(fd_row, appl, ver, "Bad disk row file open ");
  DesignFile item_file(fd_item, appl, ver, "Bad disk itm file open ");
  DesignFile chr_file(fd_chr, appl, ver, "Bad disk chr file open ");
  // Every early return leaves outcome.read as it was constructed. The design is filled only after
  // all three files were read, so a failed load does not leave it half changed.
  if (!row_file.usable() || !item_file.usable() || !chr_file.usable()) return outcome;
  if (!row_file.read_image(design.key(), kRow.size, rows, "Bad row file read ") ||
      !item_file.read_image(design.key(), kItem.size, items, "Bad itm file read ") ||
      !chr_file.read_image(design.key(), kChr.size, chrs, "Bad chr file read "))
    return outcome;
  outcome.read = true;
  for (const Record& r : rows) {
    // A record too short to reach the text gets row 0 and is refused below. The signed 64-bit type
    // keeps a huge stored number positive, so 0xFFFFFFFF fails the upper limit instead of turning
    // into -1.
    const int64_t row = r.size() >= kRowTextAt ? get_u32(r.data(), kRow.field("row").offset) : 0;
    if (row < 1 || row > design.rows() || text_past(r, kRowTextWidth)) {
      // The design cannot hold this record, and a write-back would delete it from the file, so the
      // image is marked as not editable while the remaining rows still load.
      outcome.editable = false;
      continue;
    }
    std::string& text = design.text(static_cast<int32_t>(row));
    text.assign(kRowTextWidth, ' ');
    // A short record fills only the start of the row; the assign above has blanked the rest.
    for (size_t i = kRowTextAt; i < r.size() && i < kRowTextAt + kRowTextWidth; ++i)
      text[i - kRowTextAt] = r[i] ? static_cast<char>(r[i]) : ' ';
  }
  for (const Record& r : items) {
    MemItem item;
    // The copy is limited to the bytes read, so a short record leaves the tail of the item as
    // constructed.
    std::memcpy(item.bytes.data(), r.data(), std::min<size_t>(r.size(), kItem.size));
    design.items()[{item.row(), item.col()}] = item;
  }
  for (const Record& r : chrs) {
    MemChr chr;
    std::memcpy(chr.bytes.data(), r.data(), std::min<size_t>(r.size(), kChr.size));
    design.chrs()[{chr.row(), chr.col()}] = chr;
  }
  return outcome;
}

bool write_design(const ImageDesign& design, const uint8_t* image_record, std::string_view appl,
                  std::string_view ver) {
  // The files are declared before the steps, which refer to them, and so are closed after the
  // steps are gone.
  DesignFile row_file(fd_row, appl, ver, "Bad row attach ");
  DesignFile item_file(fd_item, appl, ver, "Bad itm attach ");
  DesignFile chr_file(fd_chr, appl, ver, "Bad chr attach ");
  DesignFile image_file(fd_image, appl, ver, "Bad image attach ");
  if (!row_file.usable() || !item_file.usable() || !chr_file.usable() || !image_file.usable()) return false;
  // All old records are in memory before the first delete, so a read failure returns with the
  // files untouched.
  std::vector<Record> old_rows, old_items, old_chrs, old_image, new_image;
  if (!row_file.read_image(design.key(), kRow.size, old_rows, "Bad row start ") ||
      !item_file.read_image(design.key(), kItem.size, old_items, "Bad itm file read ") ||
      !chr_file.read_image(design.key(), kChr.size, old_chrs, "Bad chr file read ") ||
      !image_records(image_file, image_record, old_image, new_image))
    return false;
  Replacement steps[] = {{row_file, std::move(old_rows), row_records(design)},
                         {item_file, std::move(old_items), item_records(design)},
                         {chr_file, std::move(old_chrs), chr_records(design)},
                         {image_file, std::move(old_image), std::move(new_image)}};
  const char* write_errors[] = {"Bad row write ", "Bad itm write ", "Bad chr write ", "Bad image write "};
  for (size_t i = 0; i < std::size(steps); ++i) {
    if (steps[i].apply("Bad del", write_errors[i])) continue;
    // The failed step is included, since it may have deleted or written some of its records before
    // it stopped.
    for (size_t j = 0; j <= i; ++j) steps[j].undo();
    return false;
  }
  return true;
}

}  // namespace vorn::image_editor
