/*
 * Keeps the stack of recovery levels in ctl. level_enter arms the next level, level_jump throws a
 * LevelJump aimed at the current one, level_catch records its code, and level_leave releases the
 * level and steps back out. Values queued by ut_save_reset are written back by ut_reset_level
 * during that release. Each successful level_enter needs its level_leave, or the level stays
 * armed.
 */
#include "core/recovery_levels.h"

#include <cstdio>
#include <cstring>

#include "core/core_hooks.h"
#include "core/error_report.h"
#include "core/exit_codes.h"
#include "core/object_handles.h"
#include "core/pool_memory.h"

namespace vorn {

namespace {

// One saved memory area of a level's restore list.
struct RestoreEntry {
  void* target;
  void* copy;
  uint8_t length;
  ListLink link;
};

Pool* reset_pool() { return mm_get_pool(" RESET POOL", ctl.sys_level); }

}  // namespace

void ut_level_hook(uint32_t) {}
void bi_depth_hook(uint32_t) {}

void level_jump(uint32_t code) {
  if (code == 0) code = kJumpCancel;  // 0 marks a first pass and is never a jump code
  const uint32_t level = ctl.cur_level;
  // An unarmed level has no protected call waiting to catch the exception, so the program ends
  // here instead of throwing.
  if (level < 2 || level > kLastLevel || !ctl.levels[level].armed) {
    std::fprintf(stderr, "vorn: recovery jump with code %u at level %u, where no recovery point is set; ending\n",
                 code, level);
    exit_with_code(code == 1 ? 1 : code);
  }
  throw LevelJump(code, level);
}

bool level_enter() {
  // Refused before anything in ctl is changed, so no level_leave is due after a false return.
  if (ctl.cur_level >= static_cast<uint32_t>(kLastLevel)) {
    sys_err("OS", __LINE__, "protected_call() - recovery levels exhausted at level %u", ctl.cur_level);
    return false;
  }
  ++ctl.cur_level;
  level_rec& rec = ctl.levels[ctl.cur_level];
  rec.armed = 1;
  rec.saved_family_level = ctl.family_level;
  rec.saved_surface_level = ctl.surface_level;
  ctl.level_result = 0;
  return true;
}

bool level_catch(const LevelJump& jump, uint32_t level) {
  ctl.level_result = jump.code();
  // With a target of 2, the call at level 3 gets false, releases itself and rethrows; the call at
  // level 2 then gets true and stops the unwinding.
  return jump.target_level() >= level;
}

uint32_t level_leave(LevelHook hook, uint32_t level) {
  // Kept aside because a protected call made during the release would overwrite level_result.
  const uint32_t result = ctl.level_result;
  // Set first so that the decrement below ends at level - 1 even if a deeper level was still
  // current.
  ctl.cur_level = level;
  level_rec& rec = ctl.levels[level];
  if (hook) hook(level);
  // Played back before mm_free_level, while targets in this level's pools still exist.
  ut_reset_level(&rec);
  if (core_hooks.wm_release) core_hooks.wm_release(level);
  if (core_hooks.pb_release) core_hooks.pb_release(level);
  if (core_hooks.fm_clr_scope) core_hooks.fm_clr_scope(level);
  oh_release_level(level);
  mm_free_level(level);
  ctl.family_level = rec.saved_family_level;
  ctl.surface_level = rec.saved_surface_level;
  rec.armed = 0;
  --ctl.cur_level;
  ctl.level_result = result;
  return result;
}

void ut_save_reset(uint32_t level, void* target, const void* source, uint8_t length) {
  if (level == 0 || level > static_cast<uint32_t>(kLastLevel)) {
    sys_err("UT", __LINE__, "ut_save_reset() - bad level %u", level);
    return;
  }
  Pool* pool = reset_pool();
  auto* entry = static_cast<RestoreEntry*>(mm_alloc(pool, sizeof(RestoreEntry)));
  void* copy = length ? mm_alloc(pool, length) : nullptr;
  if (!entry || (length && !copy)) return;
  if (length) std::memcpy(copy, source, length);
  entry->target = target;
  entry->copy = copy;
  entry->length = length;
  entry->link = {};
  ut_add_to_lst(entry, &entry->link, &ctl.levels[level].restore_list);
}

void ut_reset_level(level_rec* rec) {
  while (void* e = rec->restore_list.first) {
    auto* entry = static_cast<RestoreEntry*>(e);
    if (entry->length) std::memcpy(entry->target, entry->copy, entry->length);
    // The link lies inside the entry, so it is unhooked before the entry is freed; the loop then
    // reads the new head.
    ut_remove_from_lst(entry, &entry->link, &rec->restore_list);
    if (entry->copy) mm_free(entry->copy);
    mm_free(entry);
  }
}

}  // namespace vorn
