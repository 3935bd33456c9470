// Numbers shared with the dialog code: dialog results, notification codes and message-box flags.
// The values are those the dialog code was written against, so that tables of ids and codes read the same.
#pragma once

#include <cstdint>

namespace platform {

// Dialog results and the ids of the OK and Cancel buttons.
inline constexpr int kIdOk = 1;
inline constexpr int kIdCancel = 2;
inline constexpr int kIdYes = 6;
inline constexpr int kIdNo = 7;

// Check state of owner-drawn buttons, as messages to the button.
inline constexpr uint32_t kBmGetCheck = 0x00F0;
inline constexpr uint32_t kBmSetCheck = 0x00F1;

// Notification codes that controls send their dialog, handled with Dialog::OnNotify.
namespace notify {
inline constexpr int kClicked = 0;           // button click: a command
inline constexpr int kSelChange = 1;         // drop-down list selection made by the user
inline constexpr int kDropDown = 7;          // drop-down list about to open
inline constexpr int kEditChange = 0x300;    // edit text changed by the user
inline constexpr int kClick = -2;            // list click
inline constexpr int kDoubleClick = -3;      // list double click
inline constexpr int kRightClick = -5;       // list right click
inline constexpr int kColumnClick = -108;    // list header column click
inline constexpr int kItemChanged = -101;    // list row checked, selected or deselected
inline constexpr int kTabSelChange = -551;   // tab chosen by the user
inline constexpr int kDateTimeChange = -759; // date-time picker changed by the user
inline constexpr int kSliderMoved = 0x114;   // standard slider moved by the user
}  // namespace notify

// Message-box buttons and icons; combine one of each.
namespace mb {
inline constexpr unsigned kOk = 0x0;
inline constexpr unsigned kOkCancel = 0x1;
inline constexpr unsigned kYesNo = 0x4;
inline constexpr unsigned kIconStop = 0x10;
inline constexpr unsigned kIconQuestion = 0x20;
inline constexpr unsigned kIconExclamation = 0x30;
inline constexpr unsigned kIconInformation = 0x40;
inline constexpr unsigned kDefaultButton2 = 0x100;  // the second button (No, Cancel) is the default
inline constexpr unsigned kButtonMask = 0xF;
inline constexpr unsigned kIconMask = 0xF0;
}  // namespace mb

}  // namespace platform
