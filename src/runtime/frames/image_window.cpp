// The window of an image visit: made on the first visit, re-attached on
// the next ones, taken off when another image of the frame comes or the
// user goes back. The frame-table entry remembers which image's window is
// attached for the frame.
#include "core/control_block.h"
#include "core/error_report.h"
#include "core/recovery_levels.h"
#include "runtime/frames/image_run.h"
#include "runtime/process/process_types.h"
#include "terminal/window_manager/windows.h"

namespace vorn {

namespace {
constexpr const char* kModule = "FP.C";
}

wm_attach_block image_window_description(const uint8_t* cimg) {
  const ImageView image{cimg};
  wm_attach_block b;
  b.row = image.row();
  b.column = image.column();
  b.rows = image.rows();
  b.columns = image.columns();
  return b;
}

// Takes an image's window off its surface and forgets it; the frame no
// longer has an attached image. A failed detach is an internal error.
void ImageRun::detach_window(ImageEntry& image, const char* failure) {
  if (image.window && !wm_detach(image.window, true)) sys_err(kModule, __LINE__, "%s", failure);
  image.window = nullptr;
  frame_entry_->attached_image = 0;
}

void ImageRun::attach_window() {
  if (scrolled_frame()) return attach_scrolled_window();
  FrameEntry& frame = *frame_entry_;
  if (frame.attached_image != 0 && frame.attached_image != image_number_) {
    if (frame.attached_image < p_.tables.images.size())
      detach_window(p_.tables.images[frame.attached_image], "exec_img() - wm_detach failed");
    frame.attached_image = 0;
  }
  if (frame.attached_image == 0 || !image_->window) {
    frame.attached_image = static_cast<uint16_t>(image_number_);
    wm_attach_block b = image_window_description(image_->record.data());
    if (p_.proc_type() == kProcMenu || frame_.type() == kFrameTypeSelection) {
      if (!wm_attach(&b, p_.show.back, ctl.family_level)) {
        err_report(b.status, "exec_img() - wm_attach failed", kModule, __LINE__);
        frame.attached_image = 0;
        level_jump(result::kStop);
      }
      image_->window = b.window;
    } else {
      image_->window = type_of(p_).image_window(p_, b, image_->window, frame_number(), image_number_);
    }
    window_ = image_->window;
    return;
  }
  window_ = image_->window;
  srf* surface = view_.on_first_surface() ? p_.show.front : p_.show.back;
  if (!wm_reattach(window_, surface, view_.row(), view_.column())) {
    err_report(window_->status, "wm_reattach failed", kModule, __LINE__);
    level_jump(result::kStop);
  }
  reattached_ = true;
  wm_actv(window_);
}

void ImageRun::attach_scrolled_window() {
  window_ = type_of(p_).scrolled_window(p_, image_->record.data());
  if (!window_) level_jump(result::kStop);
  wm_actv(window_);
}

}  // namespace vorn
