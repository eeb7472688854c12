// The run-time services among the internal functions.
#include "interpreter/internal_functions.h"
#include "runtime/services/application_services.h"
#include "runtime/services/engine_routines.h"
#include "runtime/services/file_services.h"
#include "runtime/services/runtime_services.h"

namespace vorn {

// Hands each row of a fixed table to ii_set_internal_function, which ties the name to its routine.
// A service declared in a header is not installed by this function until it has a row here. The
// names are held without the leading "," that a CALL writes.
void register_runtime_services() {
  struct Entry {
    std::string_view name;
    InternalFunction routine;
  };
  // The names are views of string literals, which last for the whole run, so a view of one never
  // dangles. RT_ rows name the routine itself, while the PL_, UT_ and MM_ rows go through call_
  // functions; each must fit InternalFunction.
  static constexpr Entry kEntries[] = {
      {"RT_GETENV", RT_GETENV},
      {"RT_VERSION", RT_VERSION},
      {"RT_GET_STATS", RT_GET_STATS},
      {"RT_SET_VORN", RT_SET_VORN},
      {"RT_SET_UID", RT_SET_UID},
      {"RT_SLEEP", RT_SLEEP},
      {"RT_SET_TIMEOUT", RT_SET_TIMEOUT},
      {"RT_SCREEN_SIZE", RT_SCREEN_SIZE},
      {"RT_WIDE_SCREEN", RT_WIDE_SCREEN},
      {"RT_PAN", RT_PAN},
      {"RT_VPAN", RT_VPAN},
      {"RT_GET_AP", RT_GET_AP},
      {"RT_GET_VER", RT_GET_VER},
      {"RT_GET_PROC_NAM", RT_GET_PROC_NAM},
      {"RT_GET_PROC_TYPE", RT_GET_PROC_TYPE},
      {"RT_GET_FRM_CLASS", RT_GET_FRM_CLASS},
      {"RT_GET_FRM_SNO", RT_GET_FRM_SNO},
      {"RT_GET_ALT_IMG_NO", RT_GET_ALT_IMG_NO},
      {"RT_POPULATE_STACK", RT_POPULATE_STACK},
      {"RT_GET_ITM_SIZE", RT_GET_ITM_SIZE},
      {"RT_OPEN_STREAM", RT_OPEN_STREAM},
      {"RT_WRITE_STREAM", RT_WRITE_STREAM},
      {"RT_READ_STREAM", RT_READ_STREAM},
      {"RT_CLOSE_STREAM", RT_CLOSE_STREAM},
      {"RT_SECR_BITS", RT_SECR_BITS},
      {"RT_SLCT_AP", RT_SLCT_AP},
      {"RT_SLCT_DB", RT_SLCT_DB},
      {"RT_CHANGE_PHASE", RT_CHANGE_PHASE},
      {"RT_ACT_LOG", RT_ACT_LOG},
      {"RT_CREATE", RT_CREATE},
      {"RT_SCRATCH", RT_SCRATCH},
      {"RT_GET_PATH", RT_GET_PATH},
      {"PL_BLD", call_pl_bld},
      {"PL_SCRATCH", call_pl_scratch},
      {"PL_GEN_NAM", call_pl_gen_nam},
      {"UT_GET_PASS", call_ut_get_pass},
      {"UT_SET_PASS", call_ut_set_pass},
      {"MM_ALLOC_INFO", call_mm_alloc_info},
  };
  for (const Entry& e : kEntries) ii_set_internal_function(e.name, e.routine);
}

}  // namespace vorn
