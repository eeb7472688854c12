#include "interpreter/process_messages.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/bytes.h"
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/message_record.h"
#include "core/system_files.h"
#include "files/front/file_manager.h"
#include "files/front/record_access.h"
#include "session/messages.h"

namespace vorn {

namespace {
constexpr size_t kLineWidth = 80;
static_assert(kLineWidth <= kProcessMessageText, "a line fits a process's message file");
// The ELEMENT file is read as the process build and the run time's other
// design-file readers read theirs: a system file (no structure checks, no
// directory entry needed), for reading, shared with every other open.
constexpr uint32_t kElementOpenOptions = fm_option::kSystemOwn;
constexpr uint8_t kReadOnly = 1, kShareAll = 15;

// Filed after the messages already there: the sequence key of a message
// list takes no duplicates, so a fixed key would lose every message after
// the first.
bool write_message(pcb* process, uint16_t kind, std::string_view text) {
  if (!process->message_file) return false;
  const std::vector<uint8_t> record = encode_message_record(la_next_key(process->message_file), kind, text);
  return write_from(process->message_file, record.data(), static_cast<uint16_t>(record.size()));
}

}  // namespace

void add_wrn_err(pcb* process, std::string_view text, uint16_t kind) {
  if (!process) return;
  process->message_flags |= kMessageAdded;
  const bool warning = kind == kMessageWarning;
  if (warning) ++process->warning_count;
  else ++process->error_count;
  const int label = warning ? kLabelWarning : kLabelError;
  const uint16_t label_length = ctl.label_lens[warning ? 1 : 2];
  std::string line(ctl.labels[label], std::min<size_t>(label_length, sizeof ctl.labels[label]));
  line += " - ";
  line += text;
  line.resize(std::min(line.size(), kLineWidth));
  while (!line.empty() && line.back() == ' ') line.pop_back();

  if (!write_message(process, kind, line)) sys_err("II", __LINE__, "add_wrn_err() - message write failed");
}

bool add_message(pcb* process, std::string_view text) {
  if (!process || !process->message_file) return true;
  return write_message(process, kMessagePlain, text.substr(0, kProcessMessageText));
}

arb* ii_open_element(std::string_view application, std::string_view version) {
  std::array<kdb, kMaxSysKeys> keys{};
  std::array<key_seg, kMaxSysSegs> segs{};
  fdb fd;
  if (!fd_element(fd, keys, segs, application, mc_is_sys_ap(application) ? "00" : version)) return nullptr;
  if (!fm_open(fd, ctl.family_level, kElementOpenOptions, kReadOnly, kShareAll)) return nullptr;
  return fd.arb;
}

}  // namespace vorn
