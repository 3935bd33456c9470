/*
 * Exercises dialogs built from a JSON template: their controls, commands, keys, messages, timers
 * and modal runs. The fixture writes the template into a temporary folder and points the resource
 * lookup there, and SampleDialog builds itself from it when Create or DoModal is called. Tests
 * then send Qt events straight to the widgets or post messages, and read the results from the
 * counters and lists that SampleDialog or the test's handlers fill. Posted messages and timers
 * need the event loop to run, which the tests do through the qttest helpers.
 */
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QThread>
#include <QTimer>
#include <QTreeWidget>
#include <atomic>
#include <thread>
#include <vector>

#include "platform/qt/dialog.h"
#include "platform/qt/resources.h"
#include "platform/qt/standard_controls.h"
#include "tests/platform_qt/qt_test_support.h"
#include "tests/support/temp_folder.h"

namespace {

using platform::Dialog;
using platform::Window;
namespace notify = platform::notify;

// Must agree with the file name 9001.json that SetUp writes, since the dialog finds its template
// by this number.
constexpr int kTemplate = 9001;

// A place holds x, y, width and height in dialog units, not pixels. The "group" style opens a
// group that runs until the next control with that style, so 1010 to 1012 form one and 1020 begins
// another.
const char* kTemplateJson = R"({
  "title": "Sample", "size": [100, 50], "style": ["frameless"],
  "controls": [
    {"id": 1001, "kind": "button", "place": [10, 8, 40, 14], "caption": "Go"},
    {"id": 1002, "kind": "static", "place": [0, 0, 20, 8], "caption": "hidden", "style": ["hidden"]},
    {"id": 1010, "kind": "radio", "place": [0, 20, 20, 8], "caption": "A", "style": ["group"]},
    {"id": 1011, "kind": "radio", "place": [0, 28, 20, 8], "caption": "B"},
    {"id": 1012, "kind": "radio", "place": [0, 36, 20, 8], "caption": "C"},
    {"id": 1020, "kind": "combobox", "place": [50, 20, 40, 60], "style": ["group"]},
    {"id": 1030, "kind": "list", "place": [50, 30, 40, 20]},
    {"id": 1040, "kind": "edit", "place": [0, 44, 30, 8], "caption": "path", "style": ["disabled"]},
    {"id": 1041, "kind": "edit", "place": [40, 44, 30, 8], "style": ["password"]},
    {"id": 1042, "kind": "edit", "place": [70, 44, 30, 8], "style": ["number"]},
    {"id": 1050, "kind": "datetime", "place": [0, 52, 200, 14]}
  ]
})";

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        qttest::WriteFile(folder_ / "dialogs" / "9001.json", kTemplateJson);
        platform::SetResourceOverrideFolder(folder_.path());
    }
    // The override is set outside the fixture and would outlast it, so it is cleared here to keep
    // later tests from looking into this test's folder.
    void TearDown() override { platform::SetResourceOverrideFolder({}); }

    testsupport::TempFolder folder_;
};

// Keeps a record of the calls the dialog makes to its overridable methods, so that tests can check
// how often and in which order they came.
class SampleDialog : public Dialog {
public:
    // Binding comes before Create, so that the controls made for 1020 and 1030 are reached through
    // the members combo and list.
    explicit SampleDialog(Window* parent = nullptr, int id = kTemplate) : Dialog(id, parent) {
        Bind(1020, combo);
        Bind(1030, list);
    }
    bool OnInitDialog() override {
        // Becomes true only if the window and its bound control both exist when this method runs,
        // which is what makes filling the combo box here possible.
        initialised = IsCreated() && combo.IsCreated();
        combo.AddString("first");
        combo.AddString("second");
        return true;
    }
    // The count comes on top of the normal behaviour: the call to the base is still needed for a
    // cancelled dialog to hide.
    void OnCancel() override {
        ++cancels;
        Dialog::OnCancel();
    }
    // Returning true consumes the key. F6 and Space end here, while others go on to the focused
    // control and the dialog's usual key handling.
    bool PreTranslateKey(int key, Qt::KeyboardModifiers) override {
        keysSeen.push_back(key);
        return key == Qt::Key_F6 || key == Qt::Key_Space;
    }
    void OnTimer(int id) override { ticks.push_back(id); }

    platform::ComboBox combo;
    platform::ListCtrl list;
    bool initialised = false;
    int cancels = 0;
    std::vector<int> keysSeen;
    std::vector<int> ticks;
};

TEST_F(DialogTest, BuildsControlsAtTheirConvertedPlacesWithTheirCaptions) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    EXPECT_TRUE(dialog.initialised);
    // 6 x 13 base units: x * 6 / 4 and y * 13 / 8, rounded.
    EXPECT_EQ(dialog.ClientRect().size(), QSize(150, 81));
    // From the place [10, 8, 40, 14]: 10 * 6 / 4 = 15, 8 * 13 / 8 = 13, 40 * 6 / 4 = 60, and 14 *
    // 13 / 8 = 22.75, which rounds to 23.
    EXPECT_EQ(dialog.Item(1001).Rect(), QRect(15, 13, 60, 23));
    EXPECT_EQ(dialog.Item(1001).Text(), "Go");
    EXPECT_EQ(dialog.Item(1040).Text(), "path");
    EXPECT_FALSE(dialog.Item(1002).IsVisible());
    EXPECT_TRUE(dialog.Item(1001).IsVisible());
    EXPECT_FALSE(dialog.Item(1040).IsEnabled());
    // For a bound id, Item gives back the bound member itself and not a second object for the same
    // control.
    EXPECT_EQ(&dialog.Item(1020), &dialog.combo);
    EXPECT_EQ(dialog.combo.GetCount(), 2);
    // An id that the template lacks still yields an object, one that is not created, so callers
    // test IsCreated and not a null pointer.
    EXPECT_FALSE(dialog.Item(4242).IsCreated());
    EXPECT_TRUE(dialog.Widget()->windowFlags() & Qt::FramelessWindowHint);
}

TEST_F(DialogTest, PasswordEditHidesItsTextAndTakesNoMoreThanItsLimit) {
    SampleDialog dialog;
    platform::Edit password;
    dialog.Bind(1041, password);
    ASSERT_TRUE(dialog.Create());
    auto* edit = dialog.Widget()->findChild<QLineEdit*>("1041");  // every control is named by its id
    ASSERT_EQ(edit, password.Widget());
    EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.Widget()->findChild<QLineEdit*>("1040")->echoMode(), QLineEdit::Normal);
    password.SetLimitText(3);
    for (QChar typed : QString("abcd")) {
        // The key code can be 0 because a line edit inserts the text carried by the event.
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
        QApplication::sendEvent(edit, &key);
    }
    // The fourth key meets a full field and is dropped, so "abcd" leaves "abc".
    EXPECT_EQ(password.Text(), "abc");
}

TEST_F(DialogTest, NumberEditTakesOnlyDigits) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    auto* edit = dialog.Widget()->findChild<QLineEdit*>("1042");
    for (QChar typed : QString("1a-2 .3")) {
        QKeyEvent key(QEvent::KeyPress, 0, Qt::NoModifier, QString(typed));
        QApplication::sendEvent(edit, &key);
    }
    // Characters are judged one at a time: the letter, the minus sign, the blank and the point are
    // dropped, and the digits around them still join up.
    EXPECT_EQ(edit->text(), "123");
}

// A click in a field of a date-time picker picks the field whole, so that digits typed next replace it.
TEST_F(DialogTest, AClickInADateTimeFieldPicksItForTheDigitsTypedNext) {
    SampleDialog dialog;
    platform::DateTimeCtrl picker;
    dialog.Bind(1050, picker);
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);  // the picker lays its text out when shown
    picker.SetFormat("yyyy-MM-dd HH:mm:ss");
    const QDateTime shown(QDate(2024, 3, 5), QTime(10, 20, 30));
    // The text of the picker is held by a line edit inside its widget, and the clicks and keys
    // must be sent to that inner widget.
    QLineEdit* text = picker.Widget()->findChild<QLineEdit*>();
    ASSERT_NE(text, nullptr);
    // The first point of the text whose click puts the caret before that character.
    const auto pointAt = [&](int character) {
        // The search steps one pixel at a time along the middle of the text and gives up at the
        // right edge, so it ends even if no point reaches the character.
        QPoint point(0, text->height() / 2);
        while (point.x() < text->width() && text->cursorPositionAt(point) < character) point.rx()++;
        return point;
    };
    const auto type = [&](const QString& typed) {
        for (QChar character : typed) {
            // The codes Key_0 to Key_9 follow one another, so adding the digit's value gives its
            // key. This holds for digits only, as digitValue is -1 for other characters.
            QKeyEvent key(QEvent::KeyPress, Qt::Key_0 + character.digitValue(), Qt::NoModifier, QString(character));
            QApplication::sendEvent(text, &key);
        }
    };
    struct Case {
        const char* name;
        int character;  // clicked before it: 15 lies within the minutes, 18 within the seconds
        const char* typed;
        const char* time;
    };
    // In "2024-03-05 10:20:30" the minutes are characters 14 and 15 and the seconds 17 and 18, so
    // a caret before 15 or 18 stands between the two digits of its field.
    const Case cases[] = {{"minutes", 15, "45", "10:45:30"}, {"seconds", 18, "07", "10:20:07"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts again from 10:20:30, so the seconds case does not inherit the 45
        // minutes typed before it.
        picker.SetTime(shown);
        const QPoint point = pointAt(c.character);
        qttest::Press(text, point);
        qttest::Release(text, point);
        type(c.typed);
        EXPECT_EQ(picker.GetTime().time().toString("HH:mm:ss"), c.time);
        EXPECT_EQ(picker.GetTime().date(), shown.date());
    }
}

TEST_F(DialogTest, RoutesCommandsAndNotificationsToTheirHandlers) {
    SampleDialog dialog;
    std::vector<std::pair<int, int>> heard;
    // The handlers outlive this call, so id and code are captured by value, while heard is shared
    // by reference. One common list lets the comparison at the end check the order as well as the
    // calls.
    auto record = [&](int id, int code) { return [&heard, id, code] { heard.emplace_back(id, code); }; };
    dialog.HandleCommand(1001, record(1001, notify::kClicked));
    dialog.HandleNotify(1020, notify::kSelChange, record(1020, notify::kSelChange));
    dialog.HandleNotify(1020, notify::kDropDown, record(1020, notify::kDropDown));
    dialog.HandleNotify(1030, notify::kDoubleClick, record(1030, notify::kDoubleClick));
    ASSERT_TRUE(dialog.Create());

    static_cast<QPushButton*>(dialog.Item(1001).Widget())->click();
    auto* combo = static_cast<QComboBox*>(dialog.combo.Widget());
    // Opening the list gives the drop-down notice. Closing it without a choice must add nothing to
    // the list.
    combo->showPopup();
    combo->hidePopup();
    // Qt sends activated when the user picks an entry, so emitting it stands for such a choice.
    emit combo->activated(1);
    dialog.combo.SetCurSel(0);  // the program's own selection is no user choice
    platform::ListCtrl& list = dialog.list;
    list.InsertColumn(0, "Name", 50);
    list.InsertItem(0, "row");
    auto* tree = static_cast<QTreeWidget*>(list.Widget());
    // The row inserted above is needed here, because topLevelItem(0) is null in an empty tree.
    emit tree->itemDoubleClicked(tree->topLevelItem(0), 0);

    const std::vector<std::pair<int, int>> expected = {{1001, notify::kClicked},
                                                       {1020, notify::kDropDown},
                                                       {1020, notify::kSelChange},
                                                       {1030, notify::kDoubleClick}};
    EXPECT_EQ(heard, expected);
}

TEST_F(DialogTest, RadioButtonsAreExclusiveWithinTheirGroupOnly) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    // The cast is unchecked and relies on the template declaring 1010 to 1012 as radio buttons.
    auto radio = [&](int id) { return static_cast<QRadioButton*>(dialog.Item(id).Widget()); };
    radio(1011)->click();
    radio(1010)->click();
    EXPECT_TRUE(radio(1010)->isChecked());
    EXPECT_FALSE(radio(1011)->isChecked());
    radio(1010)->click();  // clicking the checked one keeps it checked
    EXPECT_TRUE(radio(1010)->isChecked());
    dialog.CheckRadioButton(1010, 1012, 1012);
    EXPECT_FALSE(radio(1010)->isChecked());
    EXPECT_TRUE(radio(1012)->isChecked());

    std::vector<int> group;
    // Asked for the middle button, which has no "group" style itself, GroupOf must reach back to
    // 1010 and stop before 1020.
    for (Window* member : dialog.GroupOf(1011)) group.push_back(member->ControlId());
    EXPECT_EQ(group, (std::vector<int>{1010, 1011, 1012}));
}

TEST_F(DialogTest, EscapeAndCloseCancelAndOkFallsBackToOnOk) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(dialog.Widget(), &escape);
    EXPECT_EQ(dialog.cancels, 1);
    EXPECT_FALSE(dialog.IsVisible());  // a modeless dialog hides

    dialog.Show(true);
    // No handler is registered for this command, so it falls to the dialog's own OK handling,
    // which hides the dialog without passing through OnCancel.
    dialog.SendCommand(platform::kIdOk);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_EQ(dialog.cancels, 1);
}

TEST_F(DialogTest, ChildDialogLeavesEscapeToTheDialogThatHoldsIt) {
    SampleDialog container;
    ASSERT_TRUE(container.Create());
    container.Show(true);
    SampleDialog page(&container);
    ASSERT_TRUE(page.Create());
    // With the child style the page becomes a widget inside the container and not a window of its
    // own, as the parent check below confirms.
    page.SetChildStyle(true);
    page.Show(true);
    ASSERT_EQ(page.Widget()->parentWidget(), container.Widget());

    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // The key starts at a button in the page and travels up through the parents. The page must let
    // it pass, so that only the container counts a cancel.
    QApplication::sendEvent(page.Item(1001).Widget(), &escape);
    EXPECT_EQ(page.cancels, 0);
    EXPECT_TRUE(page.IsVisible());
    EXPECT_EQ(container.cancels, 1);
}

TEST_F(DialogTest, PreTranslateSeesEachKeyOnceBeforeTheFocusedControl) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.Show(true);
    QWidget* button = dialog.Item(1001).Widget();
    button->setFocus();
    int clicks = 0;
    dialog.HandleCommand(1001, [&] { ++clicks; });
    for (int key : {Qt::Key_F6, Qt::Key_J, Qt::Key_Escape}) {
        QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier);
        QApplication::sendEvent(button, &press);
    }
    // Qt hands a key that a widget ignores on to its parent, so the same press can visit several
    // widgets. The list proves that the hook still ran just once for each.
    EXPECT_EQ(dialog.keysSeen, (std::vector<int>{Qt::Key_F6, Qt::Key_J, Qt::Key_Escape}));
    EXPECT_EQ(dialog.cancels, 1);  // keys the hook leaves go on as usual

    // A consumed space never presses the focused button.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(button, &space);
    // A push button goes down when Space is pressed and clicks when it is released, so both events
    // are needed for a count of 0 to prove anything.
    QKeyEvent spaceUp(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier);
    QApplication::sendEvent(button, &spaceUp);
    EXPECT_EQ(clicks, 0);
}

TEST_F(DialogTest, ModalRunEndsWithTheResultAndDestroysTheWindow) {
    SampleDialog dialog;
    dialog.HandleCommand(1001, [&] { dialog.EndDialog(platform::kIdOk); });
    // DoModal does not return until the dialog ends, so the click is queued beforehand. The zero
    // timer fires once the modal loop runs, when the button already exists.
    QTimer::singleShot(0, [&] { static_cast<QPushButton*>(dialog.Item(1001).Widget())->click(); });
    EXPECT_EQ(dialog.DoModal(), platform::kIdOk);
    EXPECT_FALSE(dialog.IsCreated());
}

TEST_F(DialogTest, MessagePostedFromAWorkerArrivesOnTheUserInterfaceThread) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    std::atomic<bool> delivered{false};
    QThread* handledOn = nullptr;
    std::pair<uintptr_t, intptr_t> parameters;
    dialog.HandleMessage(0x8001, [&](uintptr_t wParam, intptr_t lParam) {
        handledOn = QThread::currentThread();
        parameters = {wParam, lParam};
        delivered = true;
        return intptr_t{0};
    });
    std::thread worker([&] { dialog.Post(0x8001, 7, -1); });
    // This thread handles no events while it joins, so the join can only finish because Post
    // returns without waiting for the handler.
    worker.join();
    EXPECT_FALSE(delivered);  // nothing runs until the user-interface thread takes it
    ASSERT_TRUE(qttest::ProcessUntil([&] { return delivered.load(); }));
    EXPECT_EQ(handledOn, QApplication::instance()->thread());
    EXPECT_EQ(parameters, (std::pair<uintptr_t, intptr_t>{7, -1}));

    std::atomic<bool> ranTask{false};
    // The task is posted through a bound control, not the dialog. The flag becomes true only on
    // the user-interface thread; if the task ran elsewhere, the wait below would fail after its
    // 2000 ms.
    std::thread taskWorker([&] { dialog.combo.PostTask([&] { ranTask = QThread::currentThread() == qApp->thread(); }); });
    taskWorker.join();
    EXPECT_TRUE(qttest::ProcessUntil([&] { return ranTask.load(); }));
}

TEST_F(DialogTest, MessagesPostedBeforeTheWindowGoesAreDropped) {
    int handled = 0;
    {
        SampleDialog dialog;
        ASSERT_TRUE(dialog.Create());
        dialog.HandleMessage(0x8002, [&](uintptr_t, intptr_t) { return intptr_t{++handled}; });
        // This message is still queued when the window is destroyed, and the next one is posted
        // when there is no window left. Neither may reach the handler.
        dialog.Post(0x8002, 0, 0);
        dialog.DestroyWindow();
        dialog.Post(0x8002, 0, 0);
    }
    // Events are processed only after the dialog object is gone, so a message that was still
    // delivered would call into a destroyed object.
    qttest::ProcessPending();
    EXPECT_EQ(handled, 0);
}

TEST_F(DialogTest, TimersTickUntilKilled) {
    SampleDialog dialog;
    ASSERT_TRUE(dialog.Create());
    dialog.SetTimer(3, 5);
    EXPECT_EQ(dialog.TimerInterval(3), 5);
    // Waiting for two ticks shows that the timer repeats and does not fire just once.
    ASSERT_TRUE(qttest::ProcessUntil([&] { return dialog.ticks.size() >= 2; }));
    EXPECT_EQ(dialog.ticks.front(), 3);
    dialog.KillTimer(3);
    EXPECT_EQ(dialog.TimerInterval(3), std::nullopt);
    const size_t ticks = dialog.ticks.size();
    // The pause spans four intervals of 5 ms, so a timer that was still running would have a tick
    // due when the events are processed.
    QThread::msleep(20);
    qttest::ProcessPending();
    EXPECT_EQ(dialog.ticks.size(), ticks);
}

// Calls before Create must have no effect and must not be saved up for later, so the queries at
// the end still give their empty answers.
TEST_F(DialogTest, NeverCreatedWindowIgnoresEveryCall) {
    SampleDialog dialog;
    int handled = 0;
    dialog.HandleMessage(0x8003, [&](uintptr_t, intptr_t) { return intptr_t{++handled}; });
    dialog.Show(true);
    dialog.Enable(false);
    dialog.SetText("x");
    dialog.Move(QRect(1, 2, 3, 4));
    dialog.Invalidate();
    dialog.SetFocus();
    dialog.SetRegion(QRegion(0, 0, 5, 5));
    dialog.SetTimer(1, 10);
    dialog.KillTimer(1);
    dialog.Post(0x8003, 0, 0);
    dialog.PostTask([&] { ++handled; });
    // The registered handler would return 1, so an answer of 0 shows that it was not called.
    EXPECT_EQ(dialog.Send(0x8003, 0, 0), 0);
    dialog.EndDialog(platform::kIdOk);
    dialog.CheckRadioButton(1010, 1012, 1011);
    dialog.SetChildStyle(true);
    dialog.BeginWindowDrag(QPoint(1, 1));
    dialog.SendCommand(1001);
    dialog.Item(1001).SetText("y");
    dialog.combo.AddString("z");
    // Gives the posted message and task their chance to run, without which a handled count of 0
    // would prove nothing.
    qttest::ProcessPending();

    EXPECT_EQ(handled, 0);
    EXPECT_FALSE(dialog.IsVisible());
    EXPECT_TRUE(dialog.Text().isEmpty());
    EXPECT_TRUE(dialog.Rect().isNull());
    EXPECT_EQ(dialog.TimerInterval(1), std::nullopt);
    EXPECT_TRUE(dialog.GroupOf(1010).empty());
    EXPECT_EQ(dialog.combo.GetCount(), 0);
    EXPECT_EQ(dialog.combo.GetCurSel(), -1);
}

TEST_F(DialogTest, MissingTemplateCreatesNothing) {
    SampleDialog dialog(nullptr, 9999);
    EXPECT_FALSE(dialog.Create());
    // With no window to run, DoModal returns at once, and -1 tells this failure from the id of a
    // button.
    EXPECT_EQ(dialog.DoModal(), -1);
    EXPECT_FALSE(dialog.IsCreated());
}

TEST(DialogTemplate, RefusesMalformedTemplates) {
    // After the first, which is no JSON at all, each text breaks one rule: a size of one number,
    // an unknown kind, a place of three numbers, a negative width, a font of 0 points.
    const char* malformed[] = {
        "not json",
        R"({"size": [10]})",
        R"({"size": [10, 10], "controls": [{"id": 1, "kind": "spinner", "place": [0, 0, 1, 1]}]})",
        R"({"size": [10, 10], "controls": [{"id": 1, "kind": "button", "place": [0, 0, 1]}]})",
        R"({"size": [10, 10], "controls": [{"id": 1, "kind": "button", "place": [0, 0, -4, 1]}]})",
        R"({"size": [10, 10], "font": {"points": 0}})",
    };
    for (const char* json : malformed) EXPECT_FALSE(platform::ParseDialogTemplate(json)) << json;
    // A size alone is enough for a template, so the refusals above come from the broken parts and
    // not from missing ones.
    EXPECT_TRUE(platform::ParseDialogTemplate(R"({"size": [10, 10]})"));
}

}  // namespace
