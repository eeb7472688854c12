/*
 * Holds the current process's request image; a null request leaves it unchanged.
 */
#include "core/process_request.h"

#include <cstring>

namespace vorn {

uint8_t cur_proc[kInvocReqSize];

void os_set_cur_proc(const uint8_t* request) {
  if (request) std::memcpy(cur_proc, request, kInvocReqSize);
}

}  // namespace vorn
