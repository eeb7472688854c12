// Seams a test installs, put back when the test ends.
//
// The engine's seams (its hook tables and the setters that install one
// routine) are process-wide. ctest runs every test in a process of its own,
// but a test binary run whole runs them all in one: a seam a test leaves
// behind changes what the tests after it see. A test or fixture that
// installs a seam does it through one of these guards.
#pragma once

#include <type_traits>
#include <utility>

namespace vorn::test {

// Keeps a global's value (a hook table, a flag) and puts it back when the
// guard goes; the test may change the global as it likes meanwhile.
template <typename T>
class SavedGlobal {
 public:
  explicit SavedGlobal(T& global) : global_(global), saved_(global) {}
  // Keeps the value and installs another at once.
  SavedGlobal(T& global, std::type_identity_t<T> value) : SavedGlobal(global) { global_ = std::move(value); }
  ~SavedGlobal() { global_ = std::move(saved_); }
  SavedGlobal(const SavedGlobal&) = delete;
  SavedGlobal& operator=(const SavedGlobal&) = delete;

 private:
  T& global_;
  T saved_;
};

// Installs a seam through its setter, which gives back the seam it
// replaces, and installs that one again when the guard goes.
template <typename Seam, typename Arg>
class InstalledSeam {
 public:
  InstalledSeam(Seam (*setter)(Arg), std::type_identity_t<Seam> seam) : setter_(setter), previous_(setter(seam)) {}
  ~InstalledSeam() { setter_(previous_); }
  InstalledSeam(const InstalledSeam&) = delete;
  InstalledSeam& operator=(const InstalledSeam&) = delete;

 private:
  Seam (*setter_)(Arg);
  Seam previous_;
};

}  // namespace vorn::test
