// What one restructure of a data file works with: the file's
// identification, the dictionary files of its owner, its STRUCT file, and
// the memory design files of the old definition (application "0DO",
// version "00", loaded from the STRUCT file) and of the new one ("0DN",
// copied from the dictionary).
//
// One context lives for one call; every file it opened is closed when it
// goes (the memory files removed), so that no failure path leaves a file
// open behind the caller.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "core/system_files.h"
#include "dictionary/dictionary_context.h"

namespace vorn {

struct arb;

// Outcomes of a restructure (message numbers).
constexpr uint32_t kMsgRestructFailed = 200860;    // a record cannot be read, or the run failed
constexpr uint32_t kMsgNotCompiled = 200300;       // the file's dictionary is not compiled
constexpr uint32_t kMsgMustConvert = 200630;       // the records must be converted
constexpr uint32_t kMsgStructUnchanged = 104230;   // stamps equal: nothing changed
constexpr uint32_t kMsgStructRenewed = 104240;     // changed without touching the records
constexpr uint32_t kMsgRestructStopped = 104250;   // the generated process was stopped
constexpr uint32_t kMsgRestructDone = 104260;      // converted and replaced
constexpr uint32_t kMsgFileMade = 104265;          // not there: made empty from the dictionary
constexpr uint32_t kMsgOldCopyOpen = 104210;       // the old copy cannot be opened
constexpr uint32_t kMsgNewCopyCreate = 104220;     // the new copy cannot be created
constexpr uint32_t kMsgNewRecordWrite = 300490;    // a new record cannot be written
// The dictionary's files that cannot be opened, by file.
constexpr uint32_t kMsgNoBitmap = 104000, kMsgNoElement = 104050, kMsgNoFileFile = 104070,
                   kMsgNoInitial = 104100, kMsgNoStruct = 104200;

// The identification of a file: the first 28 bytes of its description.
class FileIdent {
 public:
  explicit FileIdent(std::span<const uint8_t, kFdbIdentitySize> id);
  std::span<const uint8_t, kFdbIdentitySize> bytes() const { return bytes_; }
  std::string_view owner() const { return text(4, 3); }
  std::string_view version() const { return text(7, 2); }
  std::string_view name() const { return text(9, 8); }
  std::string_view database() const { return text(17, 3); }
  std::string_view target_appl() const { return text(20, 3); }
  std::string_view target_ver() const { return text(23, 2); }
  const uint8_t* name_bytes() const { return bytes_.data() + 9; }
  // A design file (owner "0AD") is described by the dictionary that defines
  // the design files themselves.
  bool design_file() const { return owner() == "0AD"; }
  std::string_view dictionary_appl() const { return design_file() ? "0AD" : owner(); }
  std::string_view dictionary_ver() const;

 private:
  std::string_view text(size_t at, size_t n) const { return {reinterpret_cast<const char*>(bytes_.data()) + at, n}; }
  std::array<uint8_t, kFdbIdentitySize> bytes_;
};

// An open file of the context with the description its keys point into.
struct ContextFile {
  SysFileDesc d;
  arb* access = nullptr;
  uint16_t close_mode = 0;  // memory files are removed when closed
};

enum class Slot : uint8_t {
  element, file, initial, structure, bitmap,              // the dictionary's and the STRUCT file
  old_element, old_file, old_initial, old_token,          // "0DO"
  new_element, new_file, new_initial, new_token,          // "0DN"
  count
};

class RestructureContext {
 public:
  explicit RestructureContext(std::span<const uint8_t, kFdbIdentitySize> id) : ident(id) {}
  ~RestructureContext();
  RestructureContext(const RestructureContext&) = delete;
  RestructureContext& operator=(const RestructureContext&) = delete;

  arb* at(Slot s) const { return files_[static_cast<size_t>(s)] ? files_[static_cast<size_t>(s)]->access : nullptr; }
  // Opens one dictionary file of the owner (family level). Status on failure.
  uint32_t open_dictionary(Slot s, DesignFileBuilder build);
  // Opens the file's STRUCT file (family level). Status on failure.
  uint32_t open_structure();
  // Creates a memory design file of appl ("0DO" or "0DN"), version "00", at
  // the family level. Status on failure.
  uint32_t create_memory(Slot s, DesignFileBuilder build, std::string_view appl);
  // Closes the file of a slot (a memory file is removed), when open.
  void close(Slot s);
  // Closes the STRUCT file and removes it.
  void remove_structure();

  FileIdent ident;
  // The FILE record of the dictionary, as the comparison read it.
  std::array<uint8_t, 304> file_record{};
  // The old definition's FILE copy.
  std::array<uint8_t, 304> old_file_record{};

 private:
  std::array<std::unique_ptr<ContextFile>, static_cast<size_t>(Slot::count)> files_;
  ContextFile& fresh(Slot s);
};

// Every record of a file in the order of key_number, restricted to keys that
// begin with prefix (prefix_length 0: all), each cut to its length.
std::vector<std::vector<uint8_t>> read_all(arb* file, uint8_t key_number, const uint8_t* prefix,
                                           uint16_t prefix_length, uint16_t record_size);

}  // namespace vorn
