/*
 * Checks the label inside a shown dialog: gradient fill, flashing, and clicks on links. The flash
 * tests call OnTimer themselves instead of waiting, so each change of phase happens at a known
 * point. A link click ends either in prompts_, which lists the addresses opened, or in the notify
 * handler of the parent.
 */
#include <QTimer>

#include "platform/qt/user_prompts.h"
#include "platform/qt/window_constants.h"
#include "tests/app_controls/skin_fixture.h"

namespace skintest {
namespace {

class LabelTest : public SkinFixture {
protected:
    void SetUp() override {
        SkinFixture::SetUp();
        ASSERT_TRUE(dialog_.Create());
        dialog_.Show(true);
        platform::SetPrompts(&prompts_);
    }
    void TearDown() override {
        // The prompts object is a member of the fixture, so the global pointer to it is cleared
        // before the fixture is destroyed.
        platform::SetPrompts(nullptr);
        SkinFixture::TearDown();
    }
    int DarkPixels() {
        const QImage shot = qttest::Render(dialog_.label.Widget());
        int dark = 0;
        for (int y = 0; y < shot.height(); ++y) {
            for (int x = 0; x < shot.width(); ++x) dark += qGray(shot.pixel(x, y)) < 128;
        }
        return dark;
    }

    SkinDialog dialog_;
    qttest::FakePrompts prompts_;
};

TEST_F(LabelTest, GradientRunsInBandsOfAtMostAHundred) {
    CLabel& label = dialog_.label;
    label.SetText("").SetBkColor(Qt::black, Qt::red, 1);
    // A gradient has no single background brush to offer.
    EXPECT_EQ(label.BackgroundBrush(), std::nullopt);

    label.Move(QRect(0, 100, 400, 20));
    QImage shot = qttest::Render(label.Widget());
    // 100 bands of 4 pixels; red steps by 255 * 256 / 100 = 652 in 8.8 fixed point.
    for (int band : {0, 1, 37, 99}) {
        // Band 99 gives 99 * 652 = 64548, and shifted right by 8 that is 252, so the last band
        // stops just short of full red.
        const QRgb expected = qRgb((band * 652) >> 8, 0, 0);
        EXPECT_EQ(shot.pixel(4 * band, 10), expected) << band;
        EXPECT_EQ(shot.pixel(4 * band + 3, 10), expected) << band;
    }

    // 50 pixels are fewer than 100 bands, so each pixel becomes a band of its own and red steps by
    // 255 * 256 / 50 = 1305.
    label.Move(QRect(0, 100, 50, 20));
    shot = qttest::Render(label.Widget());
    for (int x : {0, 1, 25, 49}) EXPECT_EQ(shot.pixel(x, 10), qRgb((x * 1305) >> 8, 0, 0)) << x;
}

TEST_F(LabelTest, FlashingTextHidesItselfInTheOffPhase) {
    CLabel& label = dialog_.label;
    label.SetText("WWWW").SetBkColor(Qt::white).SetTextColor(Qt::black).SetFontSize(14).FlashText(1);
    EXPECT_EQ(label.TimerInterval(CLabel::kFlashTimer), 500);
    // Flashing starts in the off phase, so the text is hidden until the first tick.
    EXPECT_EQ(DarkPixels(), 0);
    label.OnTimer(CLabel::kFlashTimer);
    EXPECT_GT(DarkPixels(), 0);
    label.OnTimer(CLabel::kFlashTimer);
    EXPECT_EQ(DarkPixels(), 0);

    // The text is hidden at this point. Turning flashing off has to bring it back as well as stop
    // the timer.
    label.FlashText(0);
    EXPECT_EQ(label.TimerInterval(CLabel::kFlashTimer), std::nullopt);
    EXPECT_GT(DarkPixels(), 0);
}

TEST_F(LabelTest, FlashingBackgroundRepaintsWithoutChangingTheLook) {
    CLabel& label = dialog_.label;
    label.SetText("WWWW").SetBkColor(Qt::white).SetTextColor(Qt::black).FlashBackground(1);
    EXPECT_EQ(label.TimerInterval(CLabel::kFlashTimer), 500);
    const QImage before = qttest::Render(label.Widget());
    label.OnTimer(CLabel::kFlashTimer);
    // The phase shows that the tick was handled; equal pictures alone could also mean that it was
    // ignored.
    EXPECT_EQ(label.FlashPhase(), 1);
    EXPECT_EQ(qttest::Render(label.Widget()), before);
}

TEST_F(LabelTest, LinkClicksOpenOnlyWebAndMailAddressesOrNotifyTheParent) {
    CLabel& label = dialog_.label;
    int notices = 0;
    dialog_.HandleNotify(9, kLabelLinkNotify, [&] { ++notices; });
    struct Case {
        int mode;  // 0 none, 1 link, 2 mail link
        int notify;
        const char* linkText;
        const char* text;
        std::vector<QString> opened;
        int notices;
    };
    // An empty link text falls back to the label's own text, and a mail link takes its address
    // from that text even when a link text is set. A non-zero notify sends the click to the parent
    // and opens nothing.
    const Case cases[] = {
        {1, 0, "https://example.org/help", "Help", {"https://example.org/help"}, 0},
        {1, 0, "", "http://example.org", {"http://example.org"}, 0},
        {1, 0, "", "file:///etc/passwd", {}, 0},
        {1, 0, "/usr/bin/xterm", "Help", {}, 0},
        {2, 0, "https://example.org", "support@example.org", {"mailto:support@example.org"}, 0},
        {1, 5, "https://example.org", "Help", {}, 1},
        {0, 0, "https://example.org", "Help", {}, 0},
    };
    for (const Case& c : cases) {
        prompts_.opened.clear();
        notices = 0;
        // The cases share one label, so each begins with the link switched off.
        label.SetLink(0, 0).SetLinkText(c.linkText).SetText(c.text);
        if (c.mode == 1) label.SetLink(1, c.notify);
        if (c.mode == 2) label.SetMailLink(1, c.notify);
        qttest::Press(label.Widget(), {3, 3});
        EXPECT_EQ(prompts_.opened, c.opened) << c.text;
        EXPECT_EQ(notices, c.notices) << c.text;
    }
}

}  // namespace
}  // namespace skintest
