/*
 * Puts the bootstrap import's entry into the start-up seams, its result narrowed to a byte.
 */
#include "core/startup_seams.h"
#include "dictionary/bootstrap/bootstrap_import.h"

namespace vorn {

namespace {

uint8_t run_bootstrap() { return static_cast<uint8_t>(bs_main()); }

}  // namespace

void install_bootstrap_import() { startup_seams.bs_main = run_bootstrap; }

}  // namespace vorn
