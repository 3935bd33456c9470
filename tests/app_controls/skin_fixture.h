// A dialog template and small skin bitmaps written to a temporary resource folder for each test.
#pragma once

#include <QPainter>
#include <vector>

#include "app/controls/label.h"
#include "app/controls/skin_messages.h"
#include "app/controls/vx_skin_button.h"
#include "app/controls/vx_skin_dialog.h"
#include "app/controls/vx_skin_sld_button.h"
#include "platform/qt/resources.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/temp_folder.h"

namespace skintest {

// Has to match the file name dialogs/9100.json that SetUp writes, since the dialog is created from
// that template.
constexpr int kTemplate = 9100;
enum Bitmap {
    kStrip = 50001,        // four 10 x 8 frames: red, green, blue, grey
    kMaskedStrip = 50002,  // five frames, the mask's left half white
    kOddStrip = 50003,     // 42 pixels wide
    kThumb = 50004,        // 4 x 6, white
    kThumbWide = 50005,    // 6 x 6, yellow
    kBackground = 50006,   // 40 x 30, cyan with a magenta pixel at (33, 22)
};

// Listed in frame order, so one pixel of a drawn button tells which frame of the strip was used.
inline const QColor kFrameColours[4] = {Qt::red, Qt::green, Qt::blue, Qt::gray};

inline QImage Solid(int width, int height, QColor colour) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Meant for 4 or 5 frames. A new QImage has uninitialised pixels, and only the four coloured
// frames and, for exactly 5, the mask are painted.
inline QImage Strip(int frames) {
    QImage strip(10 * frames, 8, QImage::Format_RGB32);
    QPainter painter(&strip);
    for (int i = 0; i < 4; ++i) painter.fillRect(10 * i, 0, 10, 8, kFrameColours[i]);
    if (frames == 5) {
        // The mask is the fifth frame, so it starts at 4 * 10 = 40: columns 40 to 44 are white and
        // 45 to 49 black.
        painter.fillRect(40, 0, 5, 8, Qt::white);
        painter.fillRect(45, 0, 5, 8, Qt::black);
    }
    return strip;
}

struct Posted {
    uint32_t message;
    uintptr_t wParam;
    intptr_t lParam;
    bool operator==(const Posted&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Posted.
// The switch back to std::dec matters because std::hex stays in force on the stream.
inline void PrintTo(const Posted& p, std::ostream* out) {
    *out << std::hex << p.message << std::dec << "(" << p.wParam << ", " << p.lParam << ")";
}

// Every control kind of the skin on one dialog, with the slider messages it receives kept in order.
class SkinDialog : public CVxSkinDialog {
public:
    SkinDialog() : CVxSkinDialog(kTemplate, nullptr) {
        // The ids are those of the template in SkinFixture::SetUp and must change together with
        // it. Id 8 is in the template but has no member here.
        Bind(1, push);
        Bind(2, check);
        Bind(3, radios[0]);
        Bind(4, radios[1]);
        Bind(5, radios[2]);
        Bind(6, slider);
        Bind(7, range);
        Bind(9, label);
        for (uint32_t message : {WM_SKIN_SLIDER_PRESS, WM_SKIN_SLIDER_RELEASE, WM_SKIN_SLIDER_DRAG}) {
            // The message is captured by value because the loop variable is gone when the handler
            // runs. The captured this ties the handlers to this object's address.
            HandleMessage(message, [this, message](uintptr_t wParam, intptr_t lParam) {
                posted.push_back({message, wParam, lParam});
                return intptr_t{0};
            });
        }
    }
    // The slider messages delivered so far; the list is emptied.
    std::vector<Posted> TakePosted() {
        // Messages may still wait in the event queue, and without this they would turn up in the
        // list of a later call.
        qttest::ProcessPending();
        return std::exchange(posted, {});
    }

    CVxSkinButton push, check;
    CVxSkinButton radios[3];
    CVxSkinSldButton slider;
    CVxSkinSldButton2 range;
    CLabel label;
    std::vector<Posted> posted;
};

class SkinFixture : public ::testing::Test {
protected:
    // A derived fixture must call this before it creates its dialog, because the template and the
    // bitmaps are looked up in the folder set at the end.
    void SetUp() override {
        qttest::WriteFile(folder_ / "dialogs" / "9100.json", R"({
          "title": "Skin", "size": [200, 100], "style": ["frameless"],
          "controls": [
            {"id": 1, "kind": "button", "place": [0, 0, 20, 10]},
            {"id": 2, "kind": "checkbox", "place": [30, 0, 20, 10]},
            {"id": 3, "kind": "radio", "place": [60, 0, 20, 10], "style": ["group"]},
            {"id": 4, "kind": "radio", "place": [90, 0, 20, 10]},
            {"id": 5, "kind": "radio", "place": [120, 0, 20, 10]},
            {"id": 6, "kind": "button", "place": [0, 20, 20, 10], "style": ["group"]},
            {"id": 7, "kind": "button", "place": [0, 40, 20, 10]},
            {"id": 8, "kind": "button", "place": [0, 60, 20, 10]},
            {"id": 9, "kind": "static", "place": [100, 40, 60, 20], "caption": "WWWW"}
          ]
        })");
        qttest::WriteBitmap(folder_.path(), kStrip, Strip(4));
        qttest::WriteBitmap(folder_.path(), kMaskedStrip, Strip(5));
        // 42 does not divide by four: frames of 10 pixels leave 2 over.
        qttest::WriteBitmap(folder_.path(), kOddStrip, Solid(42, 8, Qt::red));
        qttest::WriteBitmap(folder_.path(), kThumb, Solid(4, 6, Qt::white));
        qttest::WriteBitmap(folder_.path(), kThumbWide, Solid(6, 6, Qt::yellow));
        QImage background = Solid(40, 30, Qt::cyan);
        background.setPixel(33, 22, qRgb(255, 0, 255));
        qttest::WriteBitmap(folder_.path(), kBackground, background);
        platform::SetResourceOverrideFolder(folder_.path());
    }
    // The override outlasts the fixture object, so it is replaced here while folder_ still exists.
    void TearDown() override { platform::SetResourceOverrideFolder({}); }

    testsupport::TempFolder folder_;
};

}  // namespace skintest
