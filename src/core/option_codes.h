// The codes of the user's actions as the TOKEN file's domain "OPT" gives them
// (session/option_tokens.h looks names and codes up), the one list every
// part of the engine compares option codes with. The options 0-99 are the
// design's own; 257-305 are actions, 320-325 scroll a repeating area.
#pragma once

#include <cstdint>

namespace vorn {

constexpr uint16_t kOptScan = 257;
constexpr uint16_t kOptSelectKey = 259;
constexpr uint16_t kOptPrevImage = 260;
constexpr uint16_t kOptNextRecord = 261;
constexpr uint16_t kOptRedisplay = 262;     // the window manager redraws the item
constexpr uint16_t kOptSplit = 263;         // the window manager splits the text at the cursor
constexpr uint16_t kOptEndParagraph = 264;  // the window manager ends the paragraph at the cursor
constexpr uint16_t kOptAddMode = 265;
constexpr uint16_t kOptDeleteMode = 266;
constexpr uint16_t kOptInquireMode = 267;
constexpr uint16_t kOptChangeMode = 268;
constexpr uint16_t kOptSetAttribs = 271;
constexpr uint16_t kOptDirectProc1 = 272;
constexpr uint16_t kOptDirectProc2 = 273;
constexpr uint16_t kOptEnd = 274;
constexpr uint16_t kOptHelpOnItem = 276;
constexpr uint16_t kOptPrintScreen = 277;
constexpr uint16_t kOptCancel = 278;
constexpr uint16_t kOptShowMessages = 279;  // never reaches a process: the window manager shows them
constexpr uint16_t kOptHelpOnOption = 280;
constexpr uint16_t kOptEnter = 304;
constexpr uint16_t kOptAckDelete = 305;
constexpr uint16_t kOptScrollFirst = 320;
constexpr uint16_t kOptScrollLast = 321;
constexpr uint16_t kOptScrollPrevious = 322;
constexpr uint16_t kOptScrollNext = 323;
constexpr uint16_t kOptScrollUp = 324;
constexpr uint16_t kOptScrollDown = 325;
constexpr uint16_t kOptPullText = 329;  // the window manager closes up the text after the cursor

// The scrolling codes are one block: first, last, previous, next, up, down.
constexpr bool is_scroll_option(uint32_t code) { return code >= kOptScrollFirst && code <= kOptScrollDown; }

// What a name that is not an option gives: CANCEL's code.
constexpr uint32_t kUnknownOptionCode = kOptCancel;

}  // namespace vorn
