/*
 * Runs a query process's event point code on a separate control block and hands back the selection
 * byte or tag that code leaves. load() takes over the shared compiled process by pointing it at
 * the new block; run() and judge() then execute code there, and the destructor hands the compiled
 * process back before freeing the block.
 */
#include "runtime/types/query/query_event_points.h"

#include <algorithm>
#include <cstring>

#include "compiler/loader/process_loader.h"
#include "core/bytes.h"
#include "core/control_block.h"
#include "core/event_points.h"
#include "runtime/process/data_areas.h"
#include "runtime/process/file_opening.h"
#include "runtime/process/process_phases.h"
#include "runtime/process/process_types.h"
#include "runtime/types/query/query_session_files.h"
#include "runtime/types/query/query_session_scopes.h"
#include "runtime/frames/service_requests.h"
#include "runtime/process/system_areas.h"

namespace vorn {

std::unique_ptr<QueryEventPoints> QueryEventPoints::load(std::string_view application, std::string_view version,
                                                         std::string_view process, const QuerySession* session) {
  ProcessControl* p = pcb_new();
  Request r = request_from_template(application, version, kProcQuery, process, kInvocSubprocess);
  std::memcpy(p->request, r.data(), std::min(r.size(), sizeof p->request));
  // From here the wrapper owns the block, so the null returns below free it through the
  // destructor.
  std::unique_ptr<QueryEventPoints> points(new QueryEventPoints(p));
  if (!pl_get(p, true) || !p->em) return nullptr;
  if (!points->has(kQueryPreSelect) && !points->has(kQueryPostSelect) && !points->has(kQueryPreExecute) &&
      !points->has(kQueryPostExecute))
    return nullptr;
  pi_init_data(*p, ctl.family_level, ctl.surface_level);
  if (session) {
    restore_session_areas(*p, *session);
    // The code runs under the profile the user defined the query with.
    take_session_profile(*p, *session);
  }
  // A compiled process is shared: whoever had its data areas before gets
  // them back when the selection ends.
  EM& em = *p->em;
  // Owner and slots are saved before point_em_at redirects the process. Slot 0 counts too: a
  // slot_count of 5 saves 6 pointers.
  points->previous_owner_ = em.owner;
  if (em.tables.slots) points->previous_slots_.assign(em.tables.slots, em.tables.slots + em.tables.slot_count + 1);
  point_em_at(*p);
  points->record_area_ = pcf_record_area(*p, &points->record_length_);
  return points;
}

QueryEventPoints::~QueryEventPoints() {
  // Restores only while this block is still the owner, so a later owner's slots are not
  // overwritten. If no slots were saved, the size test skips the copy.
  if (p_->em && p_->em->owner == p_) {
    EM& em = *p_->em;
    if (em.tables.slots && previous_slots_.size() == size_t{em.tables.slot_count} + 1)
      std::copy(previous_slots_.begin(), previous_slots_.end(), em.tables.slots);
    em.owner = previous_owner_;
  }
  if (p_->data_areas) pi_free_data(*p_, 1);
  pcb_free(p_);
}

bool QueryEventPoints::has(uint16_t point) const {
  const uint8_t* control = p_->em ? p_->em->control : nullptr;
  // A negative offset means the control record holds no code reference for this point.
  const int32_t at = process_ep_offset(point);
  return control && at >= 0 && code_ref_record(get_u32(control, static_cast<size_t>(at))) != kNoCode;
}

void QueryEventPoints::run(uint16_t point) {
  if (!has(point)) return;
  ep_ctx ctx;
  mc_exec_ep_t56(p_, point, &ctx);
}

char QueryEventPoints::judge(uint16_t point, const uint8_t* record, size_t length) {
  if (!has(point)) return ' ';
  // Asking for 64 bytes keeps byte 63 inside the area.
  uint8_t* screen = system_area(*p_, sysarea::kScreen, kQuerySelectByte + 1);
  if (!screen) return ' ';
  // The smaller length wins, so a long record cannot overrun the area.
  if (record_area_) std::memcpy(record_area_, record, std::min<size_t>(length, record_length_));
  // Blanked for each record, or a decision left by the previous one would carry over.
  screen[kQuerySelectByte] = ' ';
  ep_ctx ctx;
  mc_exec_ep_t56(p_, point, &ctx);
  return static_cast<char>(screen[kQuerySelectByte]);
}

std::array<char, 4> QueryEventPoints::query_tag() const {
  constexpr uint32_t kProcessCodeArea = 17;
  std::array<char, 4> tag{' ', ' ', ' ', ' '};
  if (const uint8_t* area = p_->area(kProcessCodeArea)) std::memcpy(tag.data(), area, tag.size());
  return tag;
}

}  // namespace vorn
