#pragma once
// Portable base of every dialog class: the handler entry points that a
// message map would give. The shell (or a test's fake host) calls them on the
// dialog's thread. No exception may leave a handler: the shell catches and
// reports, but a handler that cannot do its work should say so itself.

#include <cstdint>
#include <string>

#include "platform/Canvas.h"
#include "platform/DialogHost.h"

namespace platform {

class Dialog {
public:
    explicit Dialog(int templateId) : templateId_(templateId) {}
    virtual ~Dialog() = default;
    Dialog(const Dialog&) = delete;
    Dialog& operator=(const Dialog&) = delete;

    int templateId() const { return templateId_; }
    void attachHost(DialogHost* host) { host_ = host; }
    bool hasHost() const { return host_ != nullptr; }
    DialogHost& host() const { return *host_; }

    // Return false when the handler set the focus itself.
    virtual bool OnInitDialog() { return true; }
    // Buttons, menu items, Enter (default button) and Escape (kIdCancel).
    // The default ends the dialog on kIdOk and kIdCancel.
    virtual void OnCommand(int id, int code);
    virtual void OnNotify(int /*id*/, int /*code*/, int /*item*/) {}
    virtual void OnTimer(int /*id*/) {}
    virtual void OnHScroll(int /*id*/, int /*code*/, int /*position*/) {}
    virtual void OnSize(int /*cx*/, int /*cy*/) {}
    // Notifications 0x502..0x506 of the device library.
    virtual void OnLibraryMessage(unsigned /*message*/, std::uintptr_t /*wparam*/) {}
    // System menu commands; true when handled.
    virtual bool OnSysCommand(int /*command*/) { return false; }
    virtual void OnLButtonDown(int /*x*/, int /*y*/, unsigned /*keys*/) {}
    virtual void OnMouseMove(int /*x*/, int /*y*/, unsigned /*keys*/) {}
    virtual void OnLButtonUp(int /*x*/, int /*y*/, unsigned /*keys*/) {}
    // A paint request; the default draws nothing over the background.
    virtual void OnPaint(Canvas& /*canvas*/) {}
    // True when the dialog should draw its icon while minimised.
    virtual bool PaintsIconWhenMinimized() const { return false; }
    virtual void OnDestroy() {}

private:
    int templateId_;
    DialogHost* host_ = nullptr;
};

// Runs the program's main dialog modally after enabling the common controls;
// returns the process exit code.
int runDialogApplication(Dialog& mainDialog);

// The fixed upper-case letter that, ending a dialog program's application
// name, shows its operator features. Case-sensitive.
constexpr char kExpertLetter = 'X';
bool endsInExpertLetter(const std::string& applicationName);

}  // namespace platform
