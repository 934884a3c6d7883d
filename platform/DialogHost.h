#pragma once
// What a dialog class may ask of its window, keyed by control id. The Win32
// shell implements it with plain Win32 calls; tests use a fake host that
// records control state. Every call is made on the dialog's own thread.
//
// Unknown control ids are ignored by setters and read as empty/false/0.

#include <cstdint>
#include <string>

#include "platform/Canvas.h"
#include "platform/CustomControl.h"

namespace platform {

class Dialog;

// Values are those of the Win32 message box, so the shell passes them through.
enum MessageBoxFlags : unsigned {
    kMbOk = 0x0,
    kMbOkCancel = 0x1,
    kMbYesNo = 0x4,
    kMbIconError = 0x10,
    kMbIconQuestion = 0x20,
    kMbIconWarning = 0x30,
    kMbIconInformation = 0x40,
};

// Dialog and message box results (Win32 values).
enum DialogResult : int {
    kIdOk = 1,
    kIdCancel = 2,
    kIdYes = 6,
    kIdNo = 7,
};

// List-view notification codes passed to Dialog::OnNotify (Win32 values).
constexpr int kNotifyClick = -2;       // NM_CLICK; item is the row hit, -1 for none
constexpr int kNotifyDoubleClick = -3; // NM_DBLCLK

// Key state bits passed with mouse input (Win32 MK_ values).
constexpr unsigned kMkLButton = 0x0001;
constexpr unsigned kMkRButton = 0x0002;
constexpr unsigned kMkShift = 0x0004;
constexpr unsigned kMkControl = 0x0008;
constexpr unsigned kMkMButton = 0x0010;

class DialogHost {
public:
    virtual ~DialogHost() = default;

    // --- the window itself ---
    virtual void* windowHandle() const = 0;       // HWND, for the device library
    virtual std::string applicationName() const = 0;  // executable name without extension
    virtual std::string loadString(int id) const = 0;  // string table; "" when absent
    virtual void setCaption(const std::string& caption) = 0;
    virtual Size clientSize() const = 0;          // pixels
    virtual void endDialog(int result) = 0;
    virtual void exitProcess(int code) = 0;       // ends the program at once
    virtual void appendSystemMenuItem(int command, const std::string& text) = 0;  // with separator
    // Big and small window icons from the program's icon resource. Hosts
    // without icons may ignore it.
    virtual void setWindowIcon(int /*iconId*/) {}
    virtual void showMaximized() = 0;
    // Places the window in desktop pixels; topMost keeps it above others.
    virtual void placeWindow(int x, int y, int width, int height, bool topMost) = 0;
    virtual void setLayeredAlpha(std::uint8_t alpha) = 0;  // constant opacity
    // Draws on the client area now (not only on a paint request).
    virtual Canvas& clientCanvas() = 0;
    virtual void invalidate() = 0;

    // --- controls ---
    virtual void setText(int id, const std::string& text) = 0;
    virtual std::string getText(int id) const = 0;
    virtual void setTextLimit(int id, int characters) = 0;
    virtual void setChecked(int id, bool checked) = 0;
    virtual bool isChecked(int id) const = 0;
    virtual void enable(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) const = 0;
    virtual void show(int id, bool visible) = 0;
    virtual bool isVisible(int id) const = 0;
    virtual void moveControl(int id, const Rect& pixels) = 0;
    // Where the control sits in the dialog's client area, in pixels; an
    // empty rectangle for unknown ids (and on hosts that do not place
    // controls).
    virtual Rect controlRect(int /*id*/) const { return Rect{}; }
    virtual void setFocus(int id) = 0;
    // A push button made at run time, in client pixels.
    virtual void createButton(int id, const std::string& text, const Rect& pixels,
                              bool visible) = 0;

    // --- list view (report style) ---
    virtual void listSetup(int id, Color background, Color text, bool fullRowSelect,
                           int iconId, int iconSize) = 0;
    virtual void listAddColumn(int id, int column, const std::string& title, int width) = 0;
    virtual void listDeleteAll(int id) = 0;
    virtual int listInsertRow(int id, int row, const std::string& text, int image) = 0;
    virtual void listSetCell(int id, int row, int column, const std::string& text) = 0;
    virtual std::string listCell(int id, int row, int column) const = 0;
    virtual void listSetRowData(int id, int row, std::intptr_t data) = 0;
    virtual std::intptr_t listRowData(int id, int row) const = 0;
    virtual int listRowCount(int id) const = 0;
    virtual int listSelectionMark(int id) const = 0;  // -1 when none
    // Makes the row the selection mark, selects and focuses it.
    virtual void listSelectRow(int id, int row) = 0;
    // Gives an icon-view list its normal image list: the program's icon
    // resource iconId as the first image, width x height pixels each.
    virtual void listSetIconImages(int /*id*/, int /*iconId*/, int /*width*/, int /*height*/) {}

    // --- other common controls ---
    virtual void setIpAddress(int id, std::uint32_t address) = 0;  // first octet high
    virtual std::uint32_t ipAddress(int id) const = 0;
    virtual void richAppend(int id, const std::string& text, Color color) = 0;
    virtual void richClear(int id) = 0;
    virtual void setRange(int id, int minimum, int maximum) = 0;  // track and progress bars
    virtual void setPos(int id, int position) = 0;
    virtual int pos(int id) const = 0;

    // --- custom controls (see CustomControl.h) ---
    // Routes the paint, size and erase requests of the template's control
    // window `id` to control; null detaches. Attaching replaces (and
    // detaches) an object attached before. Unknown ids are ignored.
    virtual void attachCustomControl(int /*id*/, CustomControl* /*control*/) {}
    // Asks the control window for a repaint of its whole client area, with
    // or without the class background painted first.
    virtual void redrawControl(int /*id*/, bool /*erase*/) {}

    // --- interaction ---
    virtual int messageBox(const std::string& text, const std::string& caption,
                           unsigned flags) = 0;
    // filter: Win32 style "Name|*.ext|" pairs. False when cancelled.
    virtual bool openFileDialog(const std::string& filter, const std::string& defaultExt,
                                std::string& path) = 0;
    virtual bool saveFileDialog(const std::string& filter, const std::string& defaultExt,
                                std::string& path) = 0;
    // saveFileDialog with a title of its own on the dialog. Hosts that show
    // no titles (a test's fake host) answer as the untitled dialog would.
    virtual bool saveFileDialogTitled(const std::string& /*title*/, const std::string& filter,
                                      const std::string& defaultExt, std::string& path) {
        return saveFileDialog(filter, defaultExt, path);
    }
    virtual void setTimer(int id, unsigned milliseconds) = 0;
    virtual void killTimer(int id) = 0;
    // Blocks the dialog's thread; messages sent from this thread still arrive.
    virtual void pause(unsigned milliseconds) = 0;
    // Runs a child dialog modally, owned by this one; returns its result.
    virtual int runModal(Dialog& child) = 0;
};

}  // namespace platform
