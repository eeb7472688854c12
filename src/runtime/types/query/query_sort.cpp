#include "runtime/types/query/query_sort.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/bytes.h"
#include "platform/environment.h"

namespace vorn {

namespace {

constexpr uint32_t kRunHeaderLength = 12;
constexpr size_t kRunBlockBytes = 64 * 1024;
constexpr int kInputFiles = kMergeFiles - 1;

}  // namespace

size_t query_run_memory() {
  const char* text = env_text(EnvVar::run_mem);
  if (!text) return kDefaultRunMemory;
  size_t value = 0;
  const char* end = text + std::strlen(text);
  auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value == 0) return kDefaultRunMemory;
  return value;
}

std::string SortFiles::name(uint32_t number) const {
  char text[16];
  std::snprintf(text, sizeof text, "%08X", number);
  return directory + "/" + text;
}

// One merge file with its run counts: real runs and runs counting the empty
// dummies the cascade pattern asks for.
struct QuerySort::MergeFile {
  WorkFile file;
  uint32_t real_runs = 0;
  uint32_t runs = 0;
  bool active = false;
};

QuerySort::QuerySort(SortShape shape, size_t run_memory, SortFiles files)
    : shape_(std::move(shape)),
      order_(shape_.key_length, shape_.key_length + shape_.position_length),
      files_(std::move(files)) {
  entry_length_ = shape_.key_length + shape_.position_length;
  record_length_ = std::max(entry_length_, kRunHeaderLength);
  // A run of fewer than two entries could never merge down: two at least.
  capacity_ = std::max<size_t>(2, run_memory / std::max<uint32_t>(entry_length_, 1));
}

QuerySort::~QuerySort() { remove_merge_files(); }

bool QuerySort::fail(const std::string& what) {
  if (error_.empty()) error_ = what;
  remove_merge_files();
  return false;
}

void QuerySort::remove_merge_files() {
  for (auto& file : merge_) file->file.remove();
  merge_.clear();
}

bool QuerySort::add(const uint8_t* key, const uint8_t* position) {
  if (!error_.empty()) return false;
  if (run_count_ == capacity_) {
    if (!external_ && !start_external()) return false;
    if (!distribute_run()) return false;
  }
  // The run's storage grows with what it holds: a large run memory costs
  // nothing for a small result.
  size_t needed = (run_count_ + 1) * entry_length_;
  if (needed > run_.size()) run_.resize(std::min(capacity_ * entry_length_, std::max(needed, 2 * run_.size())));
  uint8_t* entry = run_.data() + run_count_ * entry_length_;
  std::memcpy(entry, key, shape_.key_length);
  std::memcpy(entry + shape_.key_length, position, shape_.position_length);
  ++run_count_;
  return true;
}

void QuerySort::sort_run() {
  const uint8_t* base = run_.data();
  uint32_t width = entry_length_;
  run_order_.resize(run_count_);
  for (uint32_t i = 0; i < run_count_; ++i) run_order_[i] = {order_.prefix(base + size_t{i} * width), i};
  // Keys end in the sequence element, so no two are equal and the order is
  // that of a stable sort on the fields.
  if (shape_.key_length <= 8) return radix_sort_run();
  std::sort(run_order_.begin(), run_order_.end(), [&](const RankedEntry& a, const RankedEntry& b) {
    return order_.less(a.prefix, base + size_t{a.entry} * width, b.prefix, base + size_t{b.entry} * width);
  });
}

// A key of eight bytes or fewer is its prefix: the run is sorted by it a
// byte at a time from the last, each pass stable, and a byte every key of
// the run shares (the masked bytes, the sequence's high bytes) costs one
// count and no pass.
void QuerySort::radix_sort_run() {
  spare_order_.resize(run_order_.size());
  for (uint32_t shift = 8 * (8 - shape_.key_length); shift < 64; shift += 8) {
    std::array<uint32_t, 256> start{};
    for (const RankedEntry& ranked : run_order_) ++start[(ranked.prefix >> shift) & 0xFF];
    if (std::find(start.begin(), start.end(), run_order_.size()) != start.end()) continue;
    uint32_t at = 0;
    for (uint32_t& bucket : start) at += std::exchange(bucket, at);
    for (const RankedEntry& ranked : run_order_) spare_order_[start[(ranked.prefix >> shift) & 0xFF]++] = ranked;
    run_order_.swap(spare_order_);
  }
}

bool QuerySort::start_external() {
  external_ = true;
  pointers_ = std::make_unique<PointerFile>(shape_.position_length);
  if (!pointers_->use_disk(files_.name(files_.query_id))) return fail("can't create work file");
  for (int n = 0; n < kMergeFiles; ++n) {
    merge_.push_back(std::make_unique<MergeFile>());
    if (!merge_.back()->file.create(files_.name(files_.query_id + 1 + n))) return fail("can't create work file");
  }
  targets_.fill(0);
  targets_[0] = 1;
  current_file_ = 0;
  return true;
}

// The next file to take a run: the one furthest below its target (the lowest
// number on a tie); when all have met their targets, the targets rise to the
// next cascade level first.
int QuerySort::next_file() const {
  int best = -1;
  int64_t best_gap = 0;
  for (int n = 0; n < kInputFiles; ++n) {
    int64_t gap = int64_t{targets_[n]} - merge_[n]->real_runs;
    if (gap > best_gap) best = n, best_gap = gap;
  }
  return best;
}

void QuerySort::raise_targets() {
  targets_[4] = merge_[0]->real_runs;
  for (int i = 3; i >= 0; --i) targets_[i] = merge_[4 - i]->real_runs + targets_[i + 1];
}

bool QuerySort::distribute_run() {
  sort_run();
  MergeFile& file = *merge_[current_file_];
  // The header and the entries in key order, zero padded to the record
  // length, go to the file in blocks of many records, not a write each; a
  // block stays small whatever the run memory.
  const size_t block_records = std::max<size_t>(1, kRunBlockBytes / record_length_);
  run_records_.assign(std::min<size_t>(run_count_ + 1, block_records) * record_length_, 0);
  put_u32(run_records_.data(), 0, static_cast<uint32_t>(run_count_));
  put_u32(run_records_.data(), 4, file.real_runs + 1);
  put_u32(run_records_.data(), 8, kRunMark);
  size_t in_block = 1;
  for (const RankedEntry& ranked : run_order_) {
    if (in_block == block_records) {
      if (!file.file.write(run_records_.data(), in_block * record_length_)) return fail("bad merge write");
      std::fill(run_records_.begin(), run_records_.end(), 0);
      in_block = 0;
    }
    std::memcpy(run_records_.data() + in_block++ * record_length_, run_.data() + size_t{ranked.entry} * entry_length_,
                entry_length_);
  }
  if (!file.file.write(run_records_.data(), in_block * record_length_)) return fail("bad merge write");
  ++file.real_runs;
  run_count_ = 0;
  int next = next_file();
  if (next < 0) {
    raise_targets();
    next = next_file();
  }
  current_file_ = next < 0 ? 0 : next;
  return true;
}

uint16_t sort_break_level(const SortShape& shape, const uint8_t* previous, const uint8_t* current) {
  uint16_t no_break = static_cast<uint16_t>(shape.levels + 1);
  for (uint32_t i = 0; i < shape.key_length; ++i) {
    if (previous[i] == current[i]) continue;
    uint8_t level = shape.byte_levels[i];
    return level == 0 ? no_break : level;
  }
  return no_break;
}

uint16_t QuerySort::break_level(const uint8_t* previous, const uint8_t* current) const {
  return sort_break_level(shape_, previous, current);
}

namespace {

// Writes pointer records from entries in key order: each record learns the
// level after it from its successor; the last closes every group (0).
class PointerWriter {
 public:
  PointerWriter(PointerFile& out, uint32_t key_length, uint32_t entry_length)
      : out_(out), key_length_(key_length), previous_(entry_length) {}

  template <typename BreakLevel>
  bool add(const uint8_t* entry, BreakLevel level_between) {
    if (have_previous_) {
      uint16_t level = level_between(previous_.data(), entry);
      if (!out_.append(before_, level, previous_.data() + key_length_)) return false;
      before_ = level;
    }
    std::memcpy(previous_.data(), entry, previous_.size());
    have_previous_ = true;
    return true;
  }

  bool end() { return !have_previous_ || out_.append(before_, 0, previous_.data() + key_length_); }

 private:
  PointerFile& out_;
  uint32_t key_length_;
  std::vector<uint8_t> previous_;
  bool have_previous_ = false;
  uint16_t before_ = 0;
};

}  // namespace

bool QuerySort::write_pointers_from_run(PointerFile& out) {
  sort_run();
  PointerWriter writer(out, shape_.key_length, entry_length_);
  auto level = [this](const uint8_t* a, const uint8_t* b) { return break_level(a, b); };
  for (const RankedEntry& ranked : run_order_)
    if (!writer.add(run_.data() + size_t{ranked.entry} * entry_length_, level)) return fail("bad pointer write");
  return writer.end() || fail("bad pointer write");
}

std::unique_ptr<PointerFile> QuerySort::finish() {
  if (!error_.empty()) return nullptr;
  if (!external_ && run_count_ < capacity_) {
    auto out = std::make_unique<PointerFile>(shape_.position_length);
    if (!write_pointers_from_run(*out) || !out->finish()) return nullptr;
    return out;
  }
  // A first run that filled up goes to the merge files like any other.
  if (!external_ && !start_external()) return nullptr;
  // The last run, however short (even empty), ends the distribution; the
  // files still below their targets hold that many dummy runs.
  if (!distribute_run()) return nullptr;
  for (int n = 0; n < kInputFiles; ++n) merge_[n]->runs = std::max(targets_[n], merge_[n]->real_runs);
  if (!merge_runs(*pointers_) || !pointers_->finish()) {
    pointers_->remove();
    return nullptr;
  }
  remove_merge_files();
  return std::move(pointers_);
}

bool QuerySort::take_run(MergeFile& file, uint32_t* entries) {
  *entries = 0;
  --file.runs;
  if (file.real_runs == 0) return true;  // a dummy run: empty
  --file.real_runs;
  std::vector<uint8_t> header(record_length_);
  if (!file.file.read(header.data(), header.size())) return fail("work file read failed");
  if (get_u32(header.data(), 8) != kRunMark) return fail("merge file not positioned at SOR");
  *entries = get_u32(header.data(), 0);
  return true;
}

bool QuerySort::merge_runs(PointerFile& out) {
  int output = kMergeFiles - 1;
  while (true) {
    uint32_t total = 0;
    for (int n = 0; n < kMergeFiles; ++n) {
      MergeFile& file = *merge_[n];
      if (file.real_runs > 0 && !file.file.rewind()) return fail("bad start");
      file.active = n != output;
      total += file.runs;
    }
    if (total <= kInputFiles) return merge_final(out);
    if (!merge_pass(output)) return false;
  }
}

bool QuerySort::merge_pass(int& output) {
  while (std::any_of(merge_.begin(), merge_.end(), [](const auto& f) { return f->active; })) {
    auto spent = std::find_if(merge_.begin(), merge_.end(), [](const auto& f) { return f->active && f->runs == 0; });
    if (spent != merge_.end()) {
      // The first input to run dry takes the output's place; the output so far
      // keeps its runs for the next pass.
      if (merge_[output]->active) return fail("dst arb should be inactive");
      (*spent)->active = false;
      if (!(*spent)->file.recreate()) return fail("can't create work file");
      output = static_cast<int>(spent - merge_.begin());
      continue;
    }
    if (!merge_phy(output)) return false;
  }
  return true;
}

bool QuerySort::open_runs(std::vector<RunReader>& readers) {
  readers.clear();
  for (auto& file : merge_) {
    if (!file->active || file->runs == 0) continue;
    RunReader reader;
    reader.source = file.get();
    if (!take_run(*file, &reader.left)) return false;
    reader.rank = static_cast<uint32_t>(readers.size());
    reader.spare.resize(record_length_);
    if (reader.left > 0) readers.push_back(std::move(reader));
  }
  for (auto& reader : readers)
    if (!reader.next(*this)) return fail("work file read failed");
  return true;
}

[[gnu::always_inline]] inline bool QuerySort::RunReader::next(QuerySort& sort) {
  entry = source->file.take(sort.record_length_, spare.data());
  if (!entry) return false;
  prefix = sort.order_.prefix(entry);
  return true;
}

// The reader whose entry goes out first: the lower key, and of equal keys
// the one from the lower file, as a scan of the files in turn would take.
[[gnu::always_inline]] inline bool QuerySort::reader_before(const RunReader& a, const RunReader& b) const {
  if (order_.less(a.prefix, a.entry, b.prefix, b.entry)) return true;
  return a.rank < b.rank && !order_.less(b.prefix, b.entry, a.prefix, a.entry);
}

// The readers from the given one on are in order but for it: it moves back
// to its place among them. A run's entries mostly follow each other, so the
// first reader mostly stays first after one comparison.
[[gnu::always_inline]] inline void QuerySort::place_reader(std::vector<RunReader*>& queue, size_t from) const {
  for (size_t i = from + 1; i < queue.size() && reader_before(*queue[i], *queue[i - 1]); ++i)
    std::swap(queue[i], queue[i - 1]);
}

// Moves the entries of the open runs out in key order, one at a time; the
// queue keeps the readers ordered by their current entries, the lowest first.
template <typename Emit>
bool QuerySort::merge_entries(std::vector<RunReader>& readers, Emit emit) {
  std::vector<RunReader*> queue;
  for (RunReader& reader : readers) queue.push_back(&reader);
  for (size_t n = queue.size(); n-- > 0;) place_reader(queue, n);
  size_t first = 0;
  while (first < queue.size()) {
    RunReader& reader = *queue[first];
    if (!emit(reader.entry)) return false;
    if (--reader.left == 0) {
      ++first;
      continue;
    }
    if (!reader.next(*this)) return fail("work file read failed");
    place_reader(queue, first);
  }
  return true;
}

bool QuerySort::merge_phy(int output) {
  MergeFile& out = *merge_[output];
  std::vector<RunReader> readers;
  if (!open_runs(readers)) return false;
  ++out.runs;
  if (readers.empty()) return true;  // only dummies (or empty runs) met: the output's run is a dummy
  uint32_t total = 0;
  for (const auto& reader : readers) total += reader.left;
  std::vector<uint8_t> header(record_length_, 0);
  put_u32(header.data(), 0, total);
  put_u32(header.data(), 4, out.real_runs + 1);
  put_u32(header.data(), 8, kRunMark);
  if (!out.file.write(header.data(), header.size())) return fail("bad merge write");
  ++out.real_runs;
  return merge_entries(readers, [&](const uint8_t* entry) {
    return out.file.write(entry, record_length_) || fail("bad merge write");
  });
}

bool QuerySort::merge_final(PointerFile& out) {
  std::vector<RunReader> readers;
  if (!open_runs(readers)) return false;
  PointerWriter writer(out, shape_.key_length, entry_length_);
  auto level = [this](const uint8_t* a, const uint8_t* b) { return break_level(a, b); };
  if (!merge_entries(readers, [&](const uint8_t* entry) { return writer.add(entry, level) || fail("bad pointer write"); }))
    return false;
  return writer.end() || fail("bad pointer write");
}

}  // namespace vorn
