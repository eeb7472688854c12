/*
 * Holds the run's one window cache, built on first use.
 */
#include "runtime/process/window_cache.h"

namespace vorn {

WindowCache& window_cache() {
  static WindowCache c;
  return c;
}

void ip_forget_windows() { window_cache() = WindowCache{}; }

}  // namespace vorn
