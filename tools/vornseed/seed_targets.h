// The files a seed source may fill: for each, the record layout its blocks
// are read against, the fields a record must give, and the description
// (`fdb`) of the file, built by the engine's own builder from the header's
// parameters.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/file_description.h"
#include "core/record_layout.h"
#include "core/system_files.h"

namespace vorn::seed {

// Parameters a header may give besides "file".
struct TargetArgs {
  std::string language;  // MESSAGE: the language code
  std::string appl;      // design files: the application whose design it is
  std::string ver;       // design files: its version
};

// A file description with the key arrays it points into. Not copyable: the
// `fdb` holds pointers to its own arrays.
struct FileDescription {
  fdb fd;
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  FileDescription() = default;
  FileDescription(const FileDescription&) = delete;
  FileDescription& operator=(const FileDescription&) = delete;
  // The file's identity as one text ("appl ver name db targ_appl targ_ver"),
  // used to tell whether two sources fill the same file.
  std::string identity() const;
  // How the file is named in the tool's report, e.g. "MESSAGE (0LA 00)".
  std::string label() const;
};

// How a target's description is built: a system file (no parameters), a
// MESSAGE file (a language), or a design file (an application and version).
using SystemBuilder = bool (*)(fdb&, KeyArray, SegArray);
using DesignBuilder = bool (*)(fdb&, KeyArray, SegArray, std::string_view, std::string_view);
enum class TargetParams { none, language, design };

struct SeedTarget {
  std::string_view file;  // as written after "file ="
  const RecordLayout* layout;
  TargetParams params;
  std::vector<std::string_view> required;  // fields every record must give
  SystemBuilder system = nullptr;          // for TargetParams::none
  DesignBuilder design = nullptr;          // for TargetParams::design
  // Rules of the file's own beyond the layout: empty text when the image
  // passes, else what is wrong with it.
  std::string (*check)(const std::vector<uint8_t>& image) = nullptr;
  // The records are statements written as display lines (seed_statements.h).
  bool statements = false;
  // The records are keymaps written as the keys of a keyboard (seed_keymaps.h).
  bool keymaps = false;
  // A field whose given value is not what is stored (a USER password, kept
  // scrambled), and the step that turns the laid-in image into the stored
  // one: empty text on success, else what is wrong with the value. The
  // step runs for every record, given the field or not.
  std::string_view stored_field = {};
  std::string (*store)(std::vector<uint8_t>& image) = nullptr;
  // Values the record's empty form holds besides blanks and zeros (an
  // IMAGE reaches to its frame's edge and has its cursors unset), laid in
  // before the header's defaults.
  void (*preset)(std::vector<uint8_t>& image) = nullptr;
  // The records are the text lines of an image, one block per image
  // (seed_rows.h).
  bool rows = false;
};

// The target named by a header's "file", or null.
const SeedTarget* find_target(std::string_view file);
// The names of all targets, for an error message.
std::string target_names();

// Checks the header's parameters for the target and builds the file's
// description. Empty text on success, else what is wrong.
std::string describe_target(const SeedTarget& t, const TargetArgs& args, FileDescription& out);

// Identity parts (an application, a version, a database, a file name) are
// path components of the data root: a code of 1 to `width` upper-case
// letters and digits, so that none leaves its directory or makes a name no
// open would find. Empty text when `v` is one, else what is wrong.
std::string check_code(std::string_view what, const std::string& v, size_t width);

// The layout of a block that sits inside a field of a record (a print
// settings block, a locale area, the image key of ROW, ITEM and CHR), or
// null when the field is not such a block.
const RecordLayout* nested_layout(const RecordLayout& rec, const FieldLayout& field);
// A block that is the head of the record's key (the image key): its fields
// may be named on their own ("proc_name" for "image_key.proc_name").
bool is_key_block(const RecordLayout& rec, const FieldLayout& field);

}  // namespace vorn::seed
