/*
 * Lets the converter slots, which are handed a whole block, run converters that work on a view.
 * Each slot function goes through on_block, which finds the stored value's address, builds the
 * view over it and runs the converter. The view copies the block's lengths, shape and modes but
 * points at its type area, so only the status has to be carried back.
 */
#include "conversions/alpha_field.h"

#include "conversions/alpha_conversion.h"
#include "conversions/logic_conversion.h"

namespace vorn {

namespace {

// Runs a converter on the block's view and leaves its status in the block.
template <typename View>
bool on_block(cnv& block, View (*view)(cnv&, uint8_t*), bool (*convert)(View&)) {
  View f = view(block, cv_data_addr(block));
  const bool ok = convert(f);
  // Copied on failure as well as success. The view started with the block's status, so a converter
  // that sets none leaves the earlier one standing.
  block.status = f.status;
  return ok;
}

bool block_alp_itoe(cnv& block) { return on_block(block, alpha_view, alp_itoe); }
bool block_alp_etoi(cnv& block) { return on_block(block, alpha_view, alp_etoi); }
bool block_log_itoe(cnv& block) { return on_block(block, logic_view, cv_log_itoe); }
bool block_log_etoi(cnv& block) { return on_block(block, logic_view, cv_log_etoi); }

}  // namespace

alpha_field alpha_view(cnv& block, uint8_t* data) {
  alpha_field f;
  // Points into the block, so the view must not outlive it.
  f.area = &block.alpha;
  f.data = data;
  f.stored_len = block.stored_len;
  f.address_mode = block.address_mode;
  f.display = block.display;
  f.rows = block.rows;
  f.columns = block.columns;
  f.stride = block.row_stride;
  f.token_text_flag = block.token_text;
  f.status = block.status;
  return f;
}

logic_field logic_view(cnv& block, uint8_t* data) {
  logic_field f;
  f.area = &block.logic;
  f.data = data;
  f.stored_len = block.stored_len;
  f.null_value = block.null_value;
  f.address_mode = block.address_mode;
  f.display = block.display;
  f.display_size = block.display_size;
  f.blank_allowed = block.blank_allowed;
  f.status = block.status;
  return f;
}

void install_alpha_logic_converters() {
  alpha_logic_converters.alp_itoe = block_alp_itoe;
  alpha_logic_converters.alp_etoi = block_alp_etoi;
  alpha_logic_converters.cv_log_itoe = block_log_itoe;
  alpha_logic_converters.cv_log_etoi = block_log_etoi;
}

}  // namespace vorn
