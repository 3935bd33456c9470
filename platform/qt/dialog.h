// Dialogs built from templates: member objects that exist before their window, controls bound to template ids,
// commands and notifications routed to handlers, modal and modeless runs.
//
//   class SourceDialog : public platform::Dialog {
//   public:
//       explicit SourceDialog(platform::Window* owner) : Dialog(155, owner) {
//           Bind(1010, driveCombo_);
//           HandleCommand(1049, [this] { OnBrowse(); });
//           HandleNotify(1005, platform::notify::kDoubleClick, [this] { OnOpenRecording(); });
//           HandleMessage(kMyMessage, [this](uintptr_t w, intptr_t l) { return OnMine(w, l); });
//       }
//       bool OnInitDialog() override { ...; SetTimer(1, 1000); return true; }
//       void OnTimer(int id) override { ... }
//   private:
//       platform::ComboBox driveCombo_;
//   };
#pragma once

#include <QPainter>
#include <QPoint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "platform/qt/dialog_template.h"
#include "platform/qt/window.h"
#include "platform/qt/window_constants.h"

namespace platform {

class DialogWidget;

// What a top-level window tells the window manager of its size limits.
struct MinMaxInfo {
    QSize minTrackSize;  // the smallest size the user may drag the window to; empty: no limit
};

class Dialog : public Window {
public:
    Dialog(int templateId, Window* parent);
    ~Dialog() override;

    int TemplateId() const { return templateId_; }
    // Creates the window modeless; false when the template is missing. Shown when the template says so.
    bool Create();
    // Runs the dialog modally and destroys its window afterwards; the EndDialog result, -1 without a template.
    int DoModal();
    // Ends a modal run with the result, or hides a modeless dialog.
    void EndDialog(int result);
    // Called once the controls exist, before the window is shown.
    virtual bool OnInitDialog() { return true; }
    virtual void OnOK() { EndDialog(kIdOk); }
    virtual void OnCancel() { EndDialog(kIdCancel); }
    // Destroys the window (and its controls); derived dialogs tear down their own work first.
    virtual void DestroyWindow() { Destroy(); }

    // Binds a member control to a template id; call before the window is created.
    void Bind(int controlId, Window& control);
    // The control of that id; a window that was never created when the template has no such control.
    Window& Item(int controlId);

    void HandleCommand(int controlId, std::function<void()> handler);
    void HandleNotify(int controlId, int code, std::function<void()> handler);
    // Runs the command as a click of that control would (OK and Cancel fall back to OnOK and OnCancel).
    void SendCommand(int controlId);
    void OnChildNotify(int controlId, int code) override;

    // Checks `checked` and clears the other buttons with ids from first to last.
    void CheckRadioButton(int first, int last, int checked);
    // Every control of the template, in template order.
    std::vector<Window*> Controls() const;
    // The controls of the template group that holds this control, in template order (itself included);
    // hidden and disabled controls are left out.
    std::vector<Window*> GroupOf(int controlId);

    // Makes the window a child of its parent's window (true) or a top-level window owned by it (false).
    void SetChildStyle(bool child);
    // Puts a top-level dialog over the window that owns it: centred on it, inside it as far as its size allows,
    // and right of the part its owner keeps in sight (KeptInSight) where the window has room. A dialog made from a
    // template with a frame gets its place so at every show.
    void PlaceOverOwner();
    // The part of this window, in its own coordinates, that the dialogs it owns leave in sight where they can
    // (the buttons that close them); they go right of it.
    virtual QRect KeptInSight() const { return {}; }
    // Accepts files dropped on the window: OnDropFiles receives their paths. A template with the style
    // "acceptfiles" makes its window accept them from the start.
    void AcceptFiles(bool accept);
    // Moves the window with the mouse until the button is released, as a caption drag would; the press may
    // have been on another window (a panel dragging its owner).
    void BeginWindowDrag(QPoint globalPress);

    // Keys before any control sees them; true consumes the key.
    virtual bool PreTranslateKey(int /*key*/, Qt::KeyboardModifiers /*modifiers*/) { return false; }
    virtual void OnDropFiles(const std::vector<std::filesystem::path>& /*files*/) {}
    // Asked each time a top-level window is shown; the limits apply to the user's resizing only, never to Move.
    virtual void OnGetMinMaxInfo(MinMaxInfo& /*info*/) {}

    // Painting and the mouse on the dialog's own background. OnEraseBackground returns false to get the
    // default background; sizes are of the client area.
    virtual bool OnEraseBackground(QPainter& /*painter*/) { return false; }
    virtual void OnPaint(QPainter& /*painter*/) {}
    virtual void OnSize(int /*type*/, int /*width*/, int /*height*/) {}
    virtual void OnLButtonDown(QPoint /*point*/) {}
    virtual void OnLButtonUp(QPoint /*point*/) {}
    virtual void OnLButtonDblClk(QPoint /*point*/) {}
    virtual void OnMouseMove(QPoint /*point*/, Qt::MouseButtons /*buttons*/) {}
    // The wheel over the dialog or over a child that leaves it unhandled; false hands it on to the parent.
    virtual bool OnMouseWheel(int /*delta*/, QPoint /*screenPoint*/) { return false; }
    // The minimised window is being restored.
    virtual void OnQueryOpen() {}

    // The template the window was made from, or nullptr before creation.
    const DialogTemplate* Template() const { return template_ ? &*template_ : nullptr; }

private:
    friend class DialogWidget;
    struct Control {
        ControlTemplate layout;
        Window* window;
    };

    bool MakeWindow(bool modal);
    // Made from a template of a top-level window with a frame (not a child, not a frameless panel).
    bool IsFramedDialog() const;
    void CreateControls(QWidget* dialogWidget);
    void RouteSignals(Window& control, ControlKind kind);
    void CheckRadioInGroup(int controlId);

    int templateId_;
    Window* owner_;
    int result_ = kIdCancel;
    bool modal_ = false;
    std::optional<DialogTemplate> template_;
    std::map<int, Window*> bound_;
    std::vector<Control> controls_;                   // template order
    std::vector<std::unique_ptr<Window>> ownedItems_; // controls no member was bound to
    Window missingItem_;
    std::map<std::pair<int, int>, std::function<void()>> notifyHandlers_;
};

}  // namespace platform
