// Record scopes of attached access blocks, as the front reaches them
// (files/keys/record_scopes.h builds and frees the chains).
#include "files/status/file_status.h"
#include "files/front/front_blocks.h"
#include "files/front/front_internal.h"
#include "files/keys/record_scopes.h"

namespace vorn {

fscb* make_record_scopes(const scb* chain, pfb* physical, uint32_t& status) {
  fscb* made = create_fscb(chain, physical->key_section, front.pool);
  // create_fscb has reported what was wrong with the chain.
  if (!made) status = kFmKeyUndefined;
  return made;
}

void free_record_scopes(fscb* chain) { free_fscb_chain(chain); }

uint8_t first_scope_kind(const fscb* chain) {
  if (!chain) return 0;
  return chain->type == kFscbKeyRange ? kScopeKindKeyRange : chain->type == kFscbQuery ? kScopeKindQuery : 0;
}

uint8_t first_scope_key(const fscb* chain) { return chain ? chain->range.key_number : 0; }

}  // namespace vorn
