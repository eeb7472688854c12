// The frame, image, characteristic, item and child steps of the process
// build: the process's FRAME, IMAGE, ROW, CHR, ITEM and CHILD design records
// turned into the compiled frames ("FR"), images ("IM") with their text
// lines, character records ("CR"), items ("IT") with their lookups ("DL"),
// and children ("CL") of compiled/compiled_records.h, each owner's statements
// compiled on the way.
//
// Numbering: frames get ids 1, 2, ... in the order written, images ids 1,
// 2, ... (an image refused still uses its id), children numbers 1, 2, ...,
// items numbers 1, 2, .... Children, images and items name their frame and
// image by these ids.
//
// Design faults become compile errors (context/compile_errors.h) of the
// design record's kind; broken work files are internal errors. The steps
// run in the build's order: frames, images (characteristics and items
// inside), then children.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "compiler/context/compile_context.h"

namespace vorn {

// Compile errors of these steps.
constexpr uint32_t kMsgFrameKind = 101920;       // frame kind 0 or above 3
constexpr uint32_t kMsgFrameClass = 100850;      // frame class not 0-11, 13, 14
constexpr uint32_t kMsgFramePlacement = 101930;  // placement byte above 4
constexpr uint32_t kMsgFrameHeading = 101940;    // heading byte above 2
constexpr uint32_t kMsgPlacementAfterFlag = 102220;
constexpr uint32_t kMsgImagePlacement = 102000;  // image outside its frame, or of no sound size
constexpr uint32_t kMsgChrOverlap = 101950;      // characteristics overlap on a row, or leave the row
constexpr uint32_t kMsgItemBeyondImage = 101900;
constexpr uint32_t kMsgItemOverlap = 101890;     // over another item or the image's text
constexpr uint32_t kMsgLookupNotKey = 102900;    // a lookup's key field is no key of its file
constexpr uint32_t kMsgNoLookup = 103340;        // no open lookup on the file
constexpr uint32_t kMsgNoStartKey = 102130;      // starting-value field in no primary-key segment

// The frame classes the build adds.
constexpr uint8_t kFramePageHeading = 10;
constexpr uint8_t kFrameColumnHeading = 11;
constexpr uint8_t kFrameReportProcess = 13;

// A position in the code when an owner has none.
constexpr uint32_t kNoCodeRef = 0xFFFF;

using FrameRecord = std::array<uint8_t, kCfrm.size>;
using ImageRecord = std::array<uint8_t, kCimg.size>;
using ChildRecord = std::array<uint8_t, kCchld.size>;

// The steps. pc_frm and pc_img answer false when a design check or a
// statement compile failed (pc_img also when any compile error exists by its
// end); pc_chld when a child's statements failed or a child was refused.
bool pc_frm(pc& p);
bool pc_img(pc& p);
bool pc_chld(pc& p);
// Inside pc_img: the characteristics, then the items.
void pc_chr(pc& p);
void pcitm(pc& p);

// Whether the control block asks for the standard page-heading frame and
// child, and for the column-heading ones.
bool pc_page_heading_wanted(const pc& p);
bool pc_column_heading_wanted(const pc& p);

// A 4-character number of a design record (an access code, an element's
// codes): -1 when blank or not made of digits.
int32_t four_digit_number(std::string_view text);

// Lookups of what the earlier steps wrote.
std::optional<FrameRecord> pc_find_cfrm(pc& p, uint8_t frame_class, uint32_t frame_no);
std::optional<FrameRecord> pc_find_cfrm_id(pc& p, uint32_t frame_id);
std::optional<ImageRecord> pc_find_cimg(pc& p, const FrameRecord* frame, uint8_t image_no);
std::optional<ChildRecord> pc_find_cchld(pc& p, const FrameRecord* frame, const ImageRecord* image,
                                         uint32_t child_no, uint8_t option);

// Writes a changed record back over the one that key key_number (the
// key_length bytes at key) finds. Reported as `failure` of module "PC" when
// it cannot.
bool pc_rewrite(arb* file, uint8_t key_number, const uint8_t* key, uint16_t key_length, const uint8_t* record,
                uint16_t size, const char* failure);
// The same for the record whose key 0 is its 4 bytes at key_offset (the
// id of a compiled frame, image or child).
bool pc_rewrite_by_id(arb* file, const uint8_t* record, uint16_t size, uint16_t key_offset, const char* failure);

// The statements of one owner: the STMT records from the first key_length
// bytes of low (the STMT key) on; with high, up to that key (event points
// bounded by its last byte). Compiled with the owner number given; entries
// receives the code positions of event points first..first + count - 1 as
// {u16 block, u16 offset} words (no code: block 65535). True when there were
// none or they compiled; sets *uses_alternate when the code of event point
// 21 or 25 names "ALTERNATE IMAGE NUMBER".
struct OwnerScope {
  std::array<uint8_t, 52> low{};
  uint16_t low_length = 0;
  std::array<uint8_t, 52> high{};
  uint16_t high_length = 0;  // 0: every statement that begins with low
};
bool pc_cmpl_owner(pc& p, const OwnerScope& scope, uint32_t owner, uint8_t first, uint8_t count, uint32_t* entries,
                   bool* uses_alternate = nullptr);
// The same for the statements of a statement file of the build's own (the
// generated item statements), read from the first low_length bytes of low.
bool pc_cmpl_file(pc& p, arb* file, const uint8_t* low, uint16_t low_length, uint32_t owner, uint8_t first,
                  uint8_t count, uint32_t* entries, bool* uses_alternate = nullptr);
// A scope whose key is {process type and name, frame class, frame number,
// image, option, two blanks, child number}, the process's type and name
// from its PROCESS record.
OwnerScope owner_scope(const pc& p, uint8_t frame_class, uint32_t frame_no, uint8_t image_no, uint8_t option,
                       uint32_t child_no);
// The same scope bounded to event points from..to.
OwnerScope owner_scope_between(OwnerScope scope, uint8_t from, uint8_t to);

}  // namespace vorn
