// Helpers every test uses: a fresh control block, a temporary data root,
// capture of internal-error reports, and a file's bytes. A program linked
// with them also gives every test the environment variables the tests
// before it started with (test_env.cpp).
#pragma once

#include <string>
#include <vector>

#include "core/error_report.h"
#include "support/env_settings.h"

namespace vorn::test {

// A temporary directory, removed with its contents at the end of the test;
// VORNPATH points at it while it lives.
class TempDataRoot {
 public:
  TempDataRoot();
  ~TempDataRoot();
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// The bytes of a file, empty when it cannot be read.
std::string file_text(const std::string& path);

// Collects every internal-error report made while it lives.
class CapturedReports {
 public:
  CapturedReports();
  ~CapturedReports();
  const std::vector<SysErrReport>& all() const { return reports_; }
  std::vector<std::string> texts() const;
  size_t count() const { return reports_.size(); }
  bool contains(const std::string& text) const;
  void clear() { reports_.clear(); }

 private:
  std::vector<SysErrReport> reports_;
  SysErrSink previous_;
};

// A control block as os_init leaves it, without starting services, the pool
// memory started afresh, error reporting as before the first screen, and
// neither the message layer nor the window manager started.
void fresh_engine();

}  // namespace vorn::test
