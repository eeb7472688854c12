// Where seeded records go.
//
// The seed run hands every file to a sink: first its description (once per
// file, whatever number of sources fill it), then its records in source
// order. The run checks everything into a MemorySink first and writes into a
// data root only when that passed, so a data root never gets half a seed
// because of a typing error in data/.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "files/record_file/record_batch.h"
#include "vornseed/seed_key_values.h"

namespace vorn::seed {

class SeedSink {
 public:
  virtual ~SeedSink() = default;
  // Creates the described file empty (replacing one that exists) and makes
  // it the file the following records go to. The description and the key
  // arrays it points into live until the next create_file.
  virtual bool create_file(const fdb& fd, std::string& error) = 0;
  // The same for a data file of an application, made as the engine makes
  // one: its structure is kept beside it (the STRUCT file) and its stamp
  // in its directory entry, so that the engine opens it as its own.
  virtual bool create_data_file(const fdb& fd, std::string& error) = 0;
  // The same for a data file kept as a table of an SQL server, which every
  // root naming the data source shares: a table that is there already is
  // kept with its rows (made false: another root, or an earlier seed, made
  // it and its rows are the site's); this root still gets the file's
  // structure and directory stamp.
  virtual bool create_shared_table(const fdb& fd, bool& made, std::string& error) = 0;
  // Writes one record image into the current file. `origin` says where in
  // the sources the record comes from ("data/messages/00.msg:12"), for
  // messages about it.
  virtual bool write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) = 0;
  // A record write_records could not write: its place and why.
  struct Refusal {
    size_t record;
    std::string error;
  };
  // Writes the records of one source in their order as write_record does,
  // record i from line lines[i] of the source at `path`: each one that
  // cannot be written is named in refused, and the others are written.
  virtual void write_records(const RecordBatch& records, std::string_view path,
                             std::span<const uint32_t> lines, std::vector<Refusal>& refused);
  // Closes the current file; the next record needs a create_file first.
  // (The dictionary compile opens files of its own meanwhile.)
  virtual bool end_file(std::string& error) = 0;
  // Ends the run: flushes and closes what is open.
  virtual bool finish(std::string& error) = 0;
  // While on, a file created with create_file that is there already keeps
  // its records, and the new ones are added to them; a new record replaces
  // the one of its key 0 (seeding an application into a root that holds
  // others). A file of a single record is replaced still. Off by default.
  virtual void keep_old_records(bool) {}
  // Whether the described data file is there already (a root seeded
  // before); a sink that holds no root answers false.
  virtual bool holds(const fdb&) const { return false; }
};

// A sink that keeps the files in memory and applies the rules a real file
// would: the record length of the file (exact for fixed-length records, at
// most it for variable ones) and one record per key value on every key that
// does not allow duplicates.
class MemorySink : public SeedSink {
 public:
  struct Key {
    bool dup;
    std::vector<key_seg> segs;
  };
  // Where a record comes from: a text of `File::sources`, and the line in
  // it (0: the text says it all).
  struct Origin {
    uint32_t source;
    uint32_t line;
  };
  struct File {
    std::string appl, ver, name, db, targ_appl, targ_ver;  // blank-padded
    uint16_t rec_len = 0;
    bool var_len = false;
    uint8_t org = 0;
    std::vector<Key> keys;
    std::vector<std::vector<uint8_t>> records;
    // The texts the origins name: the path of a source written in one
    // batch, kept once for all its records, or an origin given whole.
    std::vector<std::string> sources;
    std::vector<Origin> origins;  // of each record
    std::vector<KeyValueIndex> key_values;  // per key (used on those that allow no duplicates): value -> record index
    // Where record i comes from ("data/messages/00.msg:12").
    std::string origin(size_t i) const;
  };

  // A sink that only checks the records keeps their key values and
  // origins, which its messages need, and not the records: files() then
  // holds none.
  enum class Keeps { records, checks_only };
  explicit MemorySink(Keeps keeps = Keeps::records) : keep_records_(keeps == Keeps::records) {}

  bool create_file(const fdb& fd, std::string& error) override;
  bool create_data_file(const fdb& fd, std::string& error) override { return create_file(fd, error); }
  bool create_shared_table(const fdb& fd, bool& made, std::string& error) override {
    made = true;
    return create_file(fd, error);
  }
  bool write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) override;
  void write_records(const RecordBatch& records, std::string_view path,
                     std::span<const uint32_t> lines, std::vector<Refusal>& refused) override;
  bool end_file(std::string&) override {
    cur_ = nullptr;
    return true;
  }
  bool finish(std::string& error) override { return end_file(error); }

  const std::vector<File>& files() const { return files_; }
  // The file of that owner, version and name (first such), or null.
  const File* find(const std::string& appl, const std::string& ver, const std::string& name) const;

 private:
  bool add(std::span<const uint8_t> rec, Origin origin, std::string& error);

  std::vector<File> files_;
  File* cur_ = nullptr;
  std::vector<std::string> values_;  // the key values of the record being added
  bool keep_records_;
};

// A sink that writes through the running file manager: each file is
// scratched when it exists, created at the system level and kept open
// until the next file or the end of the run.
class FileManagerSink : public SeedSink {
 public:
  ~FileManagerSink() override;
  bool create_file(const fdb& fd, std::string& error) override;
  bool create_data_file(const fdb& fd, std::string& error) override;
  bool create_shared_table(const fdb& fd, bool& made, std::string& error) override;
  bool write_record(std::span<const uint8_t> rec, const std::string& origin, std::string& error) override;
  // Into a native data file just made: all in one load.
  void write_records(const RecordBatch& records, std::string_view path,
                     std::span<const uint32_t> lines, std::vector<Refusal>& refused) override;
  bool end_file(std::string& error) override;
  bool finish(std::string& error) override { return end_file(error); }
  void keep_old_records(bool keep) override { keep_old_ = keep; }
  bool holds(const fdb& fd) const override;

 private:
  bool create(const fdb& fd, uint32_t options, std::string& error);
  void take_description(const fdb& fd);
  bool create_open(std::string& error);

  bool keep_old_ = false;
  bool empty_data_file_ = false;  // the current file is a native data file made empty by this run
  bool merging_ = false;  // the current file is the one that was there
  fdb fd_;
  std::vector<kdb> keys_;
  std::vector<std::vector<key_seg>> segs_;
  arb* current_ = nullptr;
};

// Starts the engine on the data root at `root` (created when missing):
// the control block, the system services and the file manager, VORNPATH
// pointing at it, the native driver behind the file manager. False with the
// reason in `error`.
bool start_engine_on(const std::string& root, std::string& error);

// start_engine_on with the SQL driver behind the file manager too (its
// tables' columns from the dictionary), then a FileManagerSink into the
// data root. Null, with the reason in `error`, when the engine cannot start
// on it.
std::unique_ptr<SeedSink> open_data_root_sink(const std::string& root, std::string& error);

}  // namespace vorn::seed
