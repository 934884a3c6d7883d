#pragma once
// The Win32 DialogHost: one per dialog window, made by the dialog shell when
// a dialog runs modally and kept until DialogBoxParam returns. Every call is
// made on the window's thread. Unknown control ids are ignored by setters
// and read as empty/false/0, as the interface promises.
//
// clientCanvas() draws through a GetDC device context that the host keeps
// until the window is destroyed, so the reference stays valid for the life
// of the window.

#include <windows.h>

#include <map>
#include <memory>
#include <string>

#include "platform/Dialog.h"
#include "platform/DialogHost.h"
#include "platform/win32/CustomControlWindow.h"
#include "platform/win32/GdiCanvas.h"

namespace platform::win32 {

// Posted by the shell to maximise a window again (see restoredBeforeShown).
constexpr UINT kReapplyMaximizedMessage = WM_APP + 0x51;

class Win32Host : public DialogHost {
public:
    explicit Win32Host(HWND window);
    ~Win32Host() override;
    Win32Host(const Win32Host&) = delete;
    Win32Host& operator=(const Win32Host&) = delete;

    HWND hwnd() const { return window_; }
    // Called by the shell on WM_DESTROY: drops the client DC while the
    // window still exists.
    void releaseWindowResources();
    // A modal dialog asked to be maximised during its initialisation is
    // shown "normal" by some dialog managers (Wine's) when the message queue
    // first runs empty, which would shrink it back to its template size after
    // it has drawn itself full size. Until that first restore has passed, the
    // shell keeps the window's place (holdsMaximizedPlace, on
    // WM_WINDOWPOSCHANGING), and on the restore's WM_SIZE
    // (restoredBeforeShown gives true once) maximises it again.
    // Both hold only briefly after the request: where the dialog manager
    // leaves the maximised window alone (Windows), nothing is held later.
    bool holdsMaximizedPlace() const;
    bool restoredBeforeShown(WPARAM sizeType);

    void* windowHandle() const override;
    std::string applicationName() const override;
    std::string loadString(int id) const override;
    void setCaption(const std::string& caption) override;
    Size clientSize() const override;
    void endDialog(int result) override;
    void exitProcess(int code) override;
    void appendSystemMenuItem(int command, const std::string& text) override;
    void setWindowIcon(int iconId) override;
    void showMaximized() override;
    void placeWindow(int x, int y, int width, int height, bool topMost) override;
    void setLayeredAlpha(std::uint8_t alpha) override;
    Canvas& clientCanvas() override;
    void invalidate() override;

    void setText(int id, const std::string& text) override;
    std::string getText(int id) const override;
    void setTextLimit(int id, int characters) override;
    void setChecked(int id, bool checked) override;
    bool isChecked(int id) const override;
    void enable(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void show(int id, bool visible) override;
    bool isVisible(int id) const override;
    void moveControl(int id, const Rect& pixels) override;
    Rect controlRect(int id) const override;
    void setFocus(int id) override;
    void createButton(int id, const std::string& text, const Rect& pixels, bool visible) override;

    void listSetup(int id, Color background, Color text, bool fullRowSelect, int iconId,
                   int iconSize) override;
    void listAddColumn(int id, int column, const std::string& title, int width) override;
    void listDeleteAll(int id) override;
    int listInsertRow(int id, int row, const std::string& text, int image) override;
    void listSetCell(int id, int row, int column, const std::string& text) override;
    std::string listCell(int id, int row, int column) const override;
    void listSetRowData(int id, int row, std::intptr_t data) override;
    std::intptr_t listRowData(int id, int row) const override;
    int listRowCount(int id) const override;
    int listSelectionMark(int id) const override;
    void listSelectRow(int id, int row) override;
    void listSetIconImages(int id, int iconId, int width, int height) override;

    void setIpAddress(int id, std::uint32_t address) override;
    std::uint32_t ipAddress(int id) const override;
    void richAppend(int id, const std::string& text, Color color) override;
    void richClear(int id) override;
    void setRange(int id, int minimum, int maximum) override;
    void setPos(int id, int position) override;
    int pos(int id) const override;

    void attachCustomControl(int id, CustomControl* control) override;
    void redrawControl(int id, bool erase) override;

    int messageBox(const std::string& text, const std::string& caption, unsigned flags) override;
    bool openFileDialog(const std::string& filter, const std::string& defaultExt,
                        std::string& path) override;
    bool saveFileDialog(const std::string& filter, const std::string& defaultExt,
                        std::string& path) override;
    bool saveFileDialogTitled(const std::string& title, const std::string& filter,
                              const std::string& defaultExt, std::string& path) override;
    void setTimer(int id, unsigned milliseconds) override;
    void killTimer(int id) override;
    void pause(unsigned milliseconds) override;
    int runModal(Dialog& child) override;

    // Shared by both file dialogs; title empty means the system's default.
    bool fileDialog(bool save, const std::string& title, const std::string& filter,
                    const std::string& defaultExt, std::string& path);

private:
    HWND control(int id) const;

    HWND window_;
    bool maximizeRequestedBeforeShown_ = false;
    ULONGLONG maximizeRequestedAt_ = 0;
    HDC clientDc_ = nullptr;
    std::unique_ptr<GdiCanvas> clientCanvas_;
    // Custom controls attached to this dialog's control windows, by id.
    std::map<int, std::unique_ptr<CustomControlWindow>> customControls_;
};

// "Name|*.ext|Other|*.*||" becomes the NUL-separated, double-NUL-ended list
// the common file dialogs take.
std::string fileDialogFilter(const std::string& pipeSeparated);

// Class name of a window ("" when there is none), for telling controls apart.
std::string windowClassName(HWND window);

// Runs dialog modally from its template in the program's resources, owned by
// owner (null for the main dialog). Returns the dialog's result, -1 when the
// template could not be opened.
int runModalDialog(Dialog& dialog, HWND owner);

}  // namespace platform::win32
