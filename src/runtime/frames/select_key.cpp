/*
 * Changes the key number in the PCF's access block, either directly or after a service process has
 * let the user choose. fp_select_key collects the offered key numbers, writes their texts to the
 * ENTRY work file, runs the request and reads the answer from the same file. The vector of key
 * numbers ties the two halves together: its order is the order of the lines, so the chosen line
 * leads back to a key. Both ways end in take_key, which decides whether the key may change.
 */
#include "runtime/frames/select_key.h"

#include <array>
#include <cstring>

#include "compiled/compiled_records.h"
#include "core/error_report.h"
#include "runtime/frames/frame_records.h"
#include "runtime/files/primary_file_access.h"
#include "runtime/frames/service_records.h"
#include "runtime/frames/service_requests.h"
#include "runtime/frames/service_work_files.h"
#include "runtime/process/system_areas.h"

namespace vorn {

namespace {

constexpr const char* kModule = "FP.C";
constexpr std::string_view kQueryLine = "Query";

bool blank(const uint8_t* text, size_t length) {
  for (size_t i = 0; i < length; ++i)
    if (text[i] != ' ') return false;
  return true;
}

// A PCF that is not found counts as 0 keys, so fp_select_key stops at its first test.
uint8_t pcf_key_count(const ProcessControl& p) {
  const PcfFile file(p);
  return file.found ? file.cfi[cfi_fdb_field("key_count").offset] : 0;
}

bool names_saved_sort(const ProcessControl& p) {
  return !blank(p.request + kInvocReq.field("sort_appl").offset, kInvocReq.field("sort_appl").length);
}

// Makes key_no the PCF's key: true when it changed. Only the modes a new
// key restarts take one.
bool take_key(ProcessControl& p, uint8_t key_no) {
  // Choosing the key already in use reports no change, so the caller does not restart the mode.
  if (!p.pcf_access || p.pcf_access->key_number == key_no) return false;
  const uint8_t selected = FrameAreas(p).selected_mode();
  if (selected != input_mode::kDelete && selected != input_mode::kInquire && selected != input_mode::kChange) {
    sys_err(kModule, __LINE__, "shouldn't be here");
    return false;
  }
  p.pcf_access->key_number = key_no;
  return true;
}

// Lines are filled without gaps: for paths {0, 2, 5} the text of key 5 goes to index 2 and "Query"
// to index 3. With all 17 paths "Query" takes index 17, the last of the 18.
std::array<uint8_t, kEntryRecord.size> entry_with_paths(const ProcessControl& p, const std::vector<uint8_t>& paths) {
  std::array<uint8_t, kEntryRecord.size> entry;
  entry.fill(' ');
  const FieldLayout& lines = kEntryRecord.field("paths");
  const FieldLayout& texts = kEmControl.field("primary_key_texts");
  for (size_t i = 0; i < paths.size(); ++i)
    std::memcpy(entry.data() + lines.at(i).offset, p.em->control + texts.at(paths[i]).offset, lines.length);
  if (names_saved_sort(p)) put_text(entry.data(), lines.at(paths.size()), kQueryLine);
  return entry;
}

}  // namespace

std::vector<uint8_t> selectable_paths(const ProcessControl& p) {
  std::vector<uint8_t> paths;
  if (!p.em || !p.em->control) return paths;
  const FieldLayout& texts = kEmControl.field("primary_key_texts");
  const FieldLayout& flags = kEmControl.field("primary_key_flags");
  for (uint8_t k = 0; k < kMaxAccessPaths; ++k) {
    // Paths after the first blank text are not offered, whatever their flags say.
    if (blank(p.em->control + texts.at(k).offset, texts.length)) break;
    if (p.em->control[flags.at(k).offset] == 1) paths.push_back(k);
  }
  return paths;
}

bool fp_select_key(ProcessControl& p) {
  if (pcf_key_count(p) < 2) return false;
  const std::vector<uint8_t> paths = selectable_paths(p);
  if (paths.empty()) return false;
  if (paths.size() == 1) return take_key(p, paths[0]);
  const std::array<uint8_t, kEntryRecord.size> entry = entry_with_paths(p, paths);
  if (!write_single_record(WorkFile::entry, entry.data())) return false;
  Request request = service_request(ServiceRequest::select_access_path);
  if (!run_service_request(p, request, false).readable) return false;
  std::array<uint8_t, kEntryRecord.size> answer;
  if (!read_single_record(WorkFile::entry, answer.data())) return false;
  const uint8_t line = answer[kEntryRecord.field("choice").offset];
  if (line == 0 || line > paths.size()) return false;
  return take_key(p, paths[line - 1]);
}

}  // namespace vorn
