// The file instructions (550-581) before their handlers are part of the
// build: each runs the missing-instruction path, as an opcode without a
// handler always did, so compiled file statements stop the event point
// with the "Missing II function" report instead of doing nothing. The file
// record and file management handlers take the place of this file.
#include "interpreter/instruction_handlers.h"
#include "interpreter/interpreter.h"

namespace vorn::handlers {

#define VORN_FILE_HANDLER_SEAM(name) \
  void name(ep_ctx& ctx, ii_blk& blk) { ii_missing_op(ctx, blk); }
VORN_FILE_HANDLER_SEAM(beg_at)
VORN_FILE_HANDLER_SEAM(end_at)
VORN_FILE_HANDLER_SEAM(read_next)
VORN_FILE_HANDLER_SEAM(beg_read)
VORN_FILE_HANDLER_SEAM(read_loop)
VORN_FILE_HANDLER_SEAM(end_read)
VORN_FILE_HANDLER_SEAM(read_rec)
VORN_FILE_HANDLER_SEAM(write_rec)
VORN_FILE_HANDLER_SEAM(rewrite_rec)
VORN_FILE_HANDLER_SEAM(delete_rec)
VORN_FILE_HANDLER_SEAM(create_file)
VORN_FILE_HANDLER_SEAM(scratch_file)
VORN_FILE_HANDLER_SEAM(open_file)
VORN_FILE_HANDLER_SEAM(close_file)
VORN_FILE_HANDLER_SEAM(if_exist)
VORN_FILE_HANDLER_SEAM(scan)
#undef VORN_FILE_HANDLER_SEAM

}  // namespace vorn::handlers
