/*
 * Keeps one window cache for the whole program, made on first use and forgotten by assigning an
 * empty one over it.
 */
#include "runtime/frames/window_cache.h"

#include "runtime/types/input/input_windows.h"

namespace vorn {

WindowCache& window_cache() {
  static WindowCache c;
  return c;
}

void ip_forget_windows() { window_cache() = WindowCache{}; }

}  // namespace vorn
