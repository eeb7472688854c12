// The walk beside the reads in file order: records being added, damaged
// records, and where the reads went on.
#include "files/utilities/record_walk.h"

#include <cstdio>

#include "files/descriptors/descriptor_cache.h"

namespace vorn {

namespace {

const char* head_fault_text(datafile::RecordHeadFault fault) {
  switch (fault) {
    case datafile::RecordHeadFault::unknown_flags: return "its flags byte holds unknown bits";
    case datafile::RecordHeadFault::zero_length: return "its length is 0";
    case datafile::RecordHeadFault::past_end: return "its length runs past the last record";
    case datafile::RecordHeadFault::other_seek: return "its header names another seek";
    case datafile::RecordHeadFault::not_record_length: return "its length is not the file's record length";
    case datafile::RecordHeadFault::none: break;
  }
  return "it cannot be read";
}

}  // namespace

RecordWalk::RecordWalk(const brf_file* file, const std::string& base, bool loud)
    : file_(file),
      base_(base),
      fixed_((file->header.flags & datafile::kHdrFlagFixed) ? file->header.record_length : 0),
      loud_(loud) {
  int64_t broken = 0;
  chain_known_ = !file->bare && brf_free_blocks(file, &free_blocks_, &broken);
}

bool RecordWalk::read_at(int64_t seek) {
  if (file_->bare) return true;
  pass_to(seek, false);
  uint8_t head[datafile::kRecordHeaderLen] = {};
  const datafile::RecordHeadFault fault = read_head(seek, head);
  next_ = seek + datafile::kRecordOverhead + get_u16(head, datafile::kRecLength);
  if (fault == datafile::RecordHeadFault::none) return true;
  report_damage(seek, next_ - seek, head_fault_text(fault));
  return false;
}

void RecordWalk::at_end() {
  if (!file_->bare) pass_to(file_->header.end_of_file, false);
}

void RecordWalk::skipped(int64_t resume) {
  pass_to(resume, true);
  const int64_t seek = next_;
  // A damaged header on the way, whose length the walk stepped by, can carry
  // it past the place the reads go on from: what lies before that place was
  // named with that header; the walk goes on where the reads do.
  if (seek >= resume) {
    next_ = resume;
    return;
  }
  uint8_t head[datafile::kRecordHeaderLen] = {};
  const datafile::RecordHeadFault fault = read_head(seek, head);
  report_damage(seek, resume - seek,
                fault == datafile::RecordHeadFault::none ? "its data or trailer does not match its header"
                                                         : head_fault_text(fault));
  next_ = resume;
}

void RecordWalk::failed(uint16_t status) const {
  if (loud_)
    std::fprintf(stderr, "\"%s\": the records cannot be read past seek %jd (status %d)\n", base_.c_str(),
               static_cast<intmax_t>(next_), status);
}

datafile::RecordHeadFault RecordWalk::read_head(int64_t seek, uint8_t* head) const {
  const bool read = fd_pread(file_->slot, head, datafile::kRecordHeaderLen, seek) ==
                    static_cast<ByteCount>(datafile::kRecordHeaderLen);
  if (!read) return datafile::RecordHeadFault::past_end;
  return datafile::record_head_fault(head, seek, file_->header.end_of_file, fixed_);
}

// Steps over the records from the last one read up to limit, as the reads
// do, naming those marked as being added and those whose header does not
// hold together; with stop_at_live, stops at the first live one (the one
// the reads stopped at). A header without a length to step by stops the
// walk: the reads stop there too.
void RecordWalk::pass_to(int64_t limit, bool stop_at_live) {
  uint8_t head[datafile::kRecordHeaderLen] = {};
  while (next_ < limit) {
    const datafile::RecordHeadFault fault = read_head(next_, head);
    if (fault == datafile::RecordHeadFault::zero_length || fault == datafile::RecordHeadFault::past_end) return;
    const uint8_t flags = get_u8(head, datafile::kRecFlags);
    const bool live = !(flags & (datafile::kRecDeleted | datafile::kRecNotLive));
    if (stop_at_live && live) return;
    const int64_t length = datafile::kRecordOverhead + get_u16(head, datafile::kRecLength);
    if (fault != datafile::RecordHeadFault::none) {
      report_damage(next_, length, head_fault_text(fault));
    } else if (being_added(next_, head)) {
      ++unfinished_;
      if (loud_)
        std::fprintf(stderr, "\"%s\": record %u at seek %jd is still marked as being added; it was left out\n",
                   base_.c_str(), get_u32(head, datafile::kRecNumber), static_cast<intmax_t>(next_));
    }
    next_ += length;
  }
}

// A free-record block of a fixed-length file with records of 496 bytes or
// more has the length of a record: only the chain of blocks tells it from a
// record being added. Where the chain is broken, the length has to do.
bool RecordWalk::being_added(int64_t seek, const uint8_t* head) const {
  if (!chain_known_) return datafile::record_being_added(head, fixed_);
  return get_u8(head, datafile::kRecFlags) == datafile::kRecNotLive && !free_blocks_.count(seek);
}

void RecordWalk::report_damage(int64_t seek, int64_t bytes, const char* what) {
  damaged_.push_back({seek, bytes, what});
  if (loud_)
    std::fprintf(stderr, "\"%s\": damaged record at seek %jd, %jd bytes left out: %s\n", base_.c_str(),
               static_cast<intmax_t>(seek), static_cast<intmax_t>(bytes), what);
}

}  // namespace vorn
