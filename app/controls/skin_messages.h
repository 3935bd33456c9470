// Messages of the skinned controls to their windows.
#pragma once

#include <cstdint>

// Posted to the other buttons of a radio group when one of them is checked; wParam and lParam 0.
inline constexpr uint32_t WM_SKIN_RADIO_CLEAR = 0x500;
// Posted by the skinned sliders to their parent: wParam the slider identifier, lParam the value.
inline constexpr uint32_t WM_SKIN_SLIDER_PRESS = 0xC00;
inline constexpr uint32_t WM_SKIN_SLIDER_RELEASE = 0xC01;
inline constexpr uint32_t WM_SKIN_SLIDER_DRAG = 0xC02;
// Posted by a bitmap slider to its parent when the user moved it: wParam the control id, lParam the position.
inline constexpr uint32_t WM_BITMAP_SLIDER_POS = 0xC03;
// Notification code of a label click when the label notifies its parent instead of opening its link.
inline constexpr int kLabelLinkNotify = 0x8200;
