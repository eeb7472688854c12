#include "support/test_env.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "core/control_block.h"
#include "core/error_window.h"
#include "core/pool_memory.h"

namespace vorn::test {

std::string read_text_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TempDataRoot::TempDataRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "vorn-test-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  setenv("VORNPATH", path_.c_str(), 1);
}

TempDataRoot::~TempDataRoot() {
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  unsetenv("VORNPATH");
}

CapturedReports::CapturedReports() {
  previous_ = set_sys_err_sink([this](const SysErrReport& r) { reports_.push_back(r); });
}

CapturedReports::~CapturedReports() { set_sys_err_sink(std::move(previous_)); }

std::vector<std::string> CapturedReports::texts() const {
  std::vector<std::string> out;
  for (const auto& r : reports_) out.push_back(r.text);
  return out;
}

bool CapturedReports::contains(const std::string& text) const {
  for (const auto& r : reports_)
    if (r.text == text) return true;
  return false;
}

void fresh_engine() {
  ctl_fill_defaults();
  reset_error_reporting();
  set_error_window_host(nullptr);
  mm_init();
}

}  // namespace vorn::test
