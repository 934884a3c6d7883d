// uidriver: drives the dialogs of another program from outside, for the
// end-to-end tests that run the Windows programs under Wine. Each call does
// one thing, prints what it read, and ends with 0 (done), 1 (failed: no such
// window or control, bad arguments, refused) or 2 (a wait ran out).
//
// Windows are found by their exact caption among the visible top-level
// windows. Every command that needs a window waits for it first, so a script
// may drive a window that is still opening.
//
// The list-view commands read the target's memory through a buffer placed
// in its process; the driver must have the same bitness as the program it
// drives (both come out of the same cross build).

#include <windows.h>

#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
// Also used when the target does not answer a sent message, not only when a window fails to
// appear.
constexpr int kExitTimeout = 2;
constexpr DWORD kDefaultTimeoutMs = 10000;
constexpr DWORD kPollMs = 50;
// Limit for one message to the target, apart from the command's own timeout. A probe that sends
// messages can therefore make a wait run past its deadline by this much per message.
constexpr UINT kSendTimeoutMs = 5000;
constexpr int kMessageBoxTextId = 0xFFFF;
constexpr int kFileNameCombo = 0x47C;
constexpr int kFileNameEdit = 0x480;

// The attribute makes the compiler check the arguments against the format: the format is parameter
// 1, the values start at 2.
void out(const char* format, ...) __attribute__((format(printf, 1, 2)));
void out(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    // Flushed at once, so a script that reads through a pipe sees the text while the driver is
    // still waiting.
    std::fflush(stdout);
}

void err(const char* format, ...) __attribute__((format(printf, 1, 2)));
void err(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::vfprintf(stderr, format, args);
    va_end(args);
    std::fflush(stderr);
}

// A command failure carries its exit code up to main.
struct Failure {
    int code;
};

// Throws rather than exits, so that destructors run on the way to main; RemoteBuffer depends on
// this to free its block in the target.
[[noreturn]] void fail(int code, const char* what) {
    err("uidriver: %s\n", what);
    throw Failure{code};
}

// Counts in 64-bit ticks, which do not wrap after 49.7 days as the 32-bit counter does. A timeout
// of 0 has passed at once.
class Deadline {
public:
    explicit Deadline(DWORD timeoutMs) : end_(GetTickCount64() + timeoutMs) {}
    bool passed() const { return GetTickCount64() >= end_; }

private:
    ULONGLONG end_;
};

// Waits until probe() gives true; pumps this thread's messages meanwhile, so
// callbacks of SendMessageCallback arrive.
bool waitFor(DWORD timeoutMs, const std::function<bool()>& probe) {
    Deadline deadline(timeoutMs);
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
        // The probe comes before the deadline test, so even a timeout of 0 looks once, and a
        // condition met during the last sleep still counts.
        if (probe()) return true;
        if (deadline.passed()) return false;
        Sleep(kPollMs);
    }
}

std::string className(HWND window) {
    char name[128] = {};
    GetClassNameA(window, name, sizeof name);
    return name;
}

// Gives 0 when the window no longer exists.
DWORD processOf(HWND window) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    return pid;
}

// WM_GETTEXT is marshalled across processes by the system; GetWindowText
// is not (it reads only captions of other processes' windows).
std::string windowText(HWND window) {
    // Asks for the length first, then for the text. If the target is hung or slow, the result is
    // an empty string, not a failure.
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &length)) {
        return {};
    }
    // One extra byte holds the terminator. The buffer starts zeroed, so it reads as an empty
    // string if the second message fails.
    std::vector<char> buffer(length + 2, '\0');
    DWORD_PTR copied = 0;
    SendMessageTimeoutA(window, WM_GETTEXT, buffer.size(), reinterpret_cast<LPARAM>(buffer.data()),
                        SMTO_ABORTIFHUNG, kSendTimeoutMs, &copied);
    return std::string(buffer.data(), std::strlen(buffer.data()));
}

// Shared by both enumerations below; the vector's address travels through the LPARAM, and TRUE
// asks for the next window.
BOOL CALLBACK collectWindow(HWND window, LPARAM list) {
    reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
    return TRUE;
}

std::vector<HWND> topLevelWindows() {
    std::vector<HWND> windows;
    EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// EnumChildWindows also goes into the children's children, so controls on nested dialogs are
// included.
std::vector<HWND> descendants(HWND parent) {
    std::vector<HWND> windows;
    EnumChildWindows(parent, collectWindow, reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// The match is exact, including case, and the first hit wins if captions repeat. Reading a caption
// of another process this way sends it no message, so a hung program cannot block the search.
// Captions are compared up to 511 characters.
HWND findCaption(const std::string& caption) {
    for (HWND window : topLevelWindows()) {
        if (!IsWindowVisible(window)) continue;
        char text[512] = {};
        GetWindowTextA(window, text, sizeof text);
        if (caption == text) return window;
    }
    return nullptr;
}

// Prints its own message instead of calling fail, because the caption belongs in it.
HWND waitCaption(const std::string& caption, DWORD timeoutMs) {
    HWND found = nullptr;
    if (!waitFor(timeoutMs, [&] { return (found = findCaption(caption)) != nullptr; })) {
        err("uidriver: no visible window \"%s\"\n", caption.c_str());
        throw Failure{kExitTimeout};
    }
    return found;
}

// GetDlgItem sees direct children only, hence the second search through nested windows. If an id
// occurs at both levels, the direct child wins.
HWND findControl(HWND top, int id) {
    if (HWND direct = GetDlgItem(top, id)) return direct;
    for (HWND child : descendants(top)) {
        if (GetDlgCtrlID(child) == id) return child;
    }
    return nullptr;
}

// Does not wait: once the window is visible, a missing control ends the command at once with exit
// code 1.
HWND requireControl(HWND top, int id) {
    HWND control = findControl(top, id);
    if (!control) {
        err("uidriver: no control %d\n", id);
        throw Failure{kExitFailed};
    }
    return control;
}

// A block of memory inside another process, for messages whose parameters
// point at structures the system does not marshal (list views).
class RemoteBuffer {
public:
    RemoteBuffer(HWND window, std::size_t size) : size_(size) {
        process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE |
                                   PROCESS_QUERY_INFORMATION,
                               FALSE, processOf(window));
        if (!process_) fail(kExitFailed, "cannot open the target process");
        address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (!address_) {
            // The handle must be closed by hand here, since the destructor does not run for an
            // object whose constructor throws.
            CloseHandle(process_);
            fail(kExitFailed, "cannot allocate memory in the target process");
        }
    }
    ~RemoteBuffer() {
        // MEM_RELEASE requires the size 0 and frees the whole reservation.
        VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
        CloseHandle(process_);
    }
    // A copy would release the same block and handle a second time.
    RemoteBuffer(const RemoteBuffer&) = delete;
    RemoteBuffer& operator=(const RemoteBuffer&) = delete;

    // This address has meaning only inside the target process. Put it into messages, but reach the
    // memory through write and read.
    char* address() const { return static_cast<char*>(address_); }
    void write(std::size_t offset, const void* data, std::size_t size) {
        // The range is tested first, so a request that does not fit the block fails before the
        // target's memory is touched.
        if (offset + size > size_ ||
            !WriteProcessMemory(process_, address() + offset, data, size, nullptr)) {
            fail(kExitFailed, "cannot write the target's memory");
        }
    }
    void read(std::size_t offset, void* data, std::size_t size) {
        if (offset + size > size_ ||
            !ReadProcessMemory(process_, address() + offset, data, size, nullptr)) {
            fail(kExitFailed, "cannot read the target's memory");
        }
    }

private:
    HANDLE process_ = nullptr;
    void* address_ = nullptr;
    std::size_t size_;
};

// The reply comes back through result because 0 can be a valid answer; the return value of
// SendMessageTimeoutA tells whether the target answered at all. A missing answer ends the command
// with exit code 2.
LRESULT sendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(window, message, wParam, lParam, SMTO_ABORTIFHUNG, kSendTimeoutMs,
                             &result)) {
        fail(kExitTimeout, "the target does not answer");
    }
    return static_cast<LRESULT>(result);
}

// Includes the terminator, so a longer cell is cut to 1023 characters.
constexpr std::size_t kCellTextSize = 1024;

// The remote block holds the LVITEMA at offset 0 and the text directly behind it. pszText must
// therefore be the target's address of that second part, since the list view writes there from its
// own process.
std::string listCell(HWND list, RemoteBuffer& remote, int row, int column) {
    LVITEMA item{};
    item.mask = LVIF_TEXT;
    item.iItem = row;
    item.iSubItem = column;
    item.pszText = remote.address() + sizeof(LVITEMA);
    item.cchTextMax = kCellTextSize;
    // Clears the first byte of the text area. Without it, a cell the control does not fill in
    // would show the text of the cell read before.
    char empty = '\0';
    remote.write(sizeof(LVITEMA), &empty, 1);
    remote.write(0, &item, sizeof item);
    sendTo(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(remote.address()));
    // One byte longer than what is read, so the text ends in a null whatever the target wrote.
    char text[kCellTextSize + 1] = {};
    remote.read(sizeof(LVITEMA), text, kCellTextSize);
    return text;
}

// --- message boxes and file dialogs ---

bool isDialogClass(HWND window) { return className(window) == "#32770"; }

// A message box: a visible dialog owned by a window of its own process,
// holding only statics and buttons, the text in static 0xFFFF. Dialogs of
// the programs also carry statics with that id (their unnamed labels), but
// they have other controls or no owner.
bool isMessageBox(HWND window) {
    if (!IsWindowVisible(window) || !isDialogClass(window)) return false;
    HWND owner = GetWindow(window, GW_OWNER);
    if (!owner || processOf(owner) != processOf(window)) return false;
    bool hasText = false;
    for (HWND child : descendants(window)) {
        // Window class names do not depend on case, so they are compared without it.
        std::string kind = className(child);
        if (lstrcmpiA(kind.c_str(), "Static") != 0 && lstrcmpiA(kind.c_str(), "Button") != 0) {
            return false;
        }
        if (GetDlgCtrlID(child) == kMessageBoxTextId && lstrcmpiA(kind.c_str(), "Static") == 0) {
            hasText = true;
        }
    }
    return hasText;
}

// Looks at the windows of every process on the desktop, not of one given program; the first match
// is taken.
HWND findMessageBox() {
    for (HWND window : topLevelWindows()) {
        if (isMessageBox(window)) return window;
    }
    return nullptr;
}

HWND waitMessageBox(DWORD timeoutMs) {
    HWND box = nullptr;
    if (!waitFor(timeoutMs, [&] { return (box = findMessageBox()) != nullptr; })) {
        fail(kExitTimeout, "no message box appeared");
    }
    return box;
}

// The combo id may belong to the edit itself or to a combo box with the edit somewhere inside it,
// so both are tried before the plain edit id. A null result is expected for other dialogs:
// findFileDialog uses it to tell them apart.
HWND fileNameBox(HWND dialog) {
    if (HWND combo = findControl(dialog, kFileNameCombo)) {
        if (lstrcmpiA(className(combo).c_str(), "Edit") == 0) return combo;
        for (HWND child : descendants(combo)) {
            if (lstrcmpiA(className(child).c_str(), "Edit") == 0) return child;
        }
    }
    return findControl(dialog, kFileNameEdit);
}

HWND findFileDialog() {
    for (HWND window : topLevelWindows()) {
        if (IsWindowVisible(window) && isDialogClass(window) && fileNameBox(window)) return window;
    }
    return nullptr;
}

// Returns 0 for an unknown name, which is none of the listed ids; cmdMessageBox takes 0 as "press
// nothing".
int buttonId(const std::string& name) {
    struct Named {
        const char* name;
        int id;
    };
    static const Named buttons[] = {{"OK", IDOK},       {"Cancel", IDCANCEL}, {"Abort", IDABORT},
                                    {"Retry", IDRETRY}, {"Ignore", IDIGNORE}, {"Yes", IDYES},
                                    {"No", IDNO}};
    for (const Named& b : buttons) {
        if (lstrcmpiA(b.name, name.c_str()) == 0) return b.id;
    }
    return 0;
}

// Presses a button of a message box or file dialog and waits until the
// window has gone, so the next command sees what the press caused.
void pressAndWaitGone(HWND dialog, int id, DWORD timeoutMs) {
    HWND button = GetDlgItem(dialog, id);
    if (!button) {
        err("uidriver: the box has no button %d\n", id);
        throw Failure{kExitFailed};
    }
    // Posted, not sent: the press may make the program open another modal box, and a sent message
    // would hold the driver until that box closes. The parameters are those a real button
    // notification carries.
    PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
    // Some dialogs are hidden before they are destroyed, so either state counts as gone.
    if (!waitFor(timeoutMs, [&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); })) {
        fail(kExitTimeout, "the box did not close");
    }
}

// --- commands ---

struct Arguments {
    // values[0] is the command name, so a command's own operands start at index 1.
    std::vector<std::string> values;
    std::size_t count() const { return values.size(); }
    // Reports a missing operand where it is first used, so the commands need no count checks of
    // their own. Optional operands are tested with count or read through timeout.
    const std::string& at(std::size_t i) const {
        if (i >= values.size()) fail(kExitFailed, "missing argument (see: uidriver help)");
        return values[i];
    }
    int integer(std::size_t i) const {
        const std::string& text = at(i);
        char* end = nullptr;
        // Base 0 accepts hexadecimal as well, which suits system command ids: "0x10" is 16. A
        // leading zero means octal, so "010" is 8.
        long value = std::strtol(text.c_str(), &end, 0);
        if (text.empty() || *end != '\0') fail(kExitFailed, "expected a number");
        return static_cast<int>(value);
    }
    // i is the place where the command's optional timeout would stand; if the call ends before it,
    // the default applies.
    DWORD timeout(std::size_t i) const {
        return i < values.size() ? static_cast<DWORD>(integer(i)) : kDefaultTimeoutMs;
    }
};

// Adds to the set without clearing it, so the caller passes an empty one.
void visibleTopLevelOf(DWORD pid, std::set<HWND>& windows) {
    for (HWND window : topLevelWindows()) {
        if (IsWindowVisible(window) && processOf(window) == pid) windows.insert(window);
    }
}

// An operator cannot press what is greyed out or hidden, nor anything in a
// window that a modal box or dialog has disabled; neither may a test.
void requireOperable(HWND top, HWND control) {
    // IsWindowEnabled looks at one window's own state and ignores its parents, so the top-level
    // window needs a test of its own. IsWindowVisible does consider the parents: a control on a
    // hidden page counts as hidden.
    if (!IsWindowEnabled(top)) fail(kExitFailed, "the window is disabled (a modal window is open)");
    if (!IsWindowVisible(control)) fail(kExitFailed, "the control is hidden");
    if (!IsWindowEnabled(control)) fail(kExitFailed, "the control is disabled");
}

// Runs on the driver's own thread while waitFor pumps messages. The pointer refers to a local of
// cmdClick, so no messages may be pumped after that function has returned.
void CALLBACK clickHandled(HWND, UINT, ULONG_PTR done, LRESULT) {
    *reinterpret_cast<bool*>(done) = true;
}

int cmdClick(const Arguments& a) {
    // The timeout applies twice: to the wait for the window, and again to the wait for the
    // handler.
    HWND top = waitCaption(a.at(1), a.timeout(3));
    HWND control = requireControl(top, a.integer(2));
    requireOperable(top, control);

    DWORD pid = processOf(top);
    // Taken before the click; a box that opens quickly would otherwise count as an old window and
    // not end the wait.
    std::set<HWND> before;
    visibleTopLevelOf(pid, before);
    // Not a plain SendMessage: a handler that opens a modal box would hold the
    // driver until the box closes. The callback tells when the handler is
    // done; a new window of the program (a box, a child dialog) also ends the
    // wait, since its handler is then waiting for the operator.
    bool done = false;
    // If the message cannot be sent with a callback, the click is posted instead. Nothing then
    // tells when the handler ends, so a fixed pause takes the place of the wait.
    if (!SendMessageCallbackA(control, BM_CLICK, 0, 0, clickHandled,
                              reinterpret_cast<ULONG_PTR>(&done))) {
        PostMessageA(control, BM_CLICK, 0, 0);
        Sleep(200);
        return kExitOk;
    }
    bool settled = waitFor(a.timeout(3), [&] {
        if (done) return true;
        std::set<HWND> now;
        visibleTopLevelOf(pid, now);
        // One visible window that was not there before is enough; windows that closed meanwhile do
        // not matter.
        for (HWND window : now) {
            if (!before.count(window)) return true;
        }
        return false;
    });
    if (!settled) fail(kExitTimeout, "the click's handler has not finished");
    return kExitOk;
}

int cmdText(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(3));
    out("%s\n", windowText(requireControl(top, a.integer(2))).c_str());
    return kExitOk;
}

int cmdWaitText(const Arguments& a) {
    // The optional timeout follows the expected text, hence index 4 here against 3 in the commands
    // without a text.
    HWND top = waitCaption(a.at(1), a.timeout(4));
    HWND control = requireControl(top, a.integer(2));
    const std::string& expected = a.at(3);
    // Kept outside the probe so that the failure message can show the text last read.
    std::string seen;
    if (!waitFor(a.timeout(4), [&] { return (seen = windowText(control)) == expected; })) {
        err("uidriver: control %d reads \"%s\", not \"%s\"\n", a.integer(2), seen.c_str(),
            expected.c_str());
        return kExitTimeout;
    }
    out("%s\n", seen.c_str());
    return kExitOk;
}

int cmdSetText(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    HWND control = requireControl(top, a.integer(2));
    const std::string& text = a.at(3);
    // WM_SETTEXT is marshalled by the system, so a pointer into the driver's own memory works here
    // and no RemoteBuffer is needed. A zero reply is taken as a refusal.
    if (!sendTo(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()))) {
        fail(kExitFailed, "the control refused the text");
    }
    return kExitOk;
}

int cmdState(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(3));
    HWND control = requireControl(top, a.integer(2));
    // The class is tested first because BM_GETCHECK means something to buttons only; other
    // controls report checked=0. So does a three-state box in its undetermined state, which is not
    // BST_CHECKED.
    bool checked = lstrcmpiA(className(control).c_str(), "Button") == 0 &&
                   sendTo(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
    out("checked=%d enabled=%d visible=%d\n", checked ? 1 : 0, IsWindowEnabled(control) ? 1 : 0,
        IsWindowVisible(control) ? 1 : 0);
    return kExitOk;
}

int cmdProgress(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(3));
    HWND bar = requireControl(top, a.integer(2));
    int position = static_cast<int>(sendTo(bar, PBM_GETPOS, 0, 0));
    // PBM_GETRANGE returns the low limit for TRUE and the high one for FALSE. With no structure
    // passed, all three answers are plain numbers and need no remote memory.
    int low = static_cast<int>(sendTo(bar, PBM_GETRANGE, TRUE, 0));
    int high = static_cast<int>(sendTo(bar, PBM_GETRANGE, FALSE, 0));
    out("pos=%d min=%d max=%d\n", position, low, high);
    return kExitOk;
}

int cmdRows(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(3));
    HWND list = requireControl(top, a.integer(2));
    int rows = static_cast<int>(sendTo(list, LVM_GETITEMCOUNT, 0, 0));
    HWND header = reinterpret_cast<HWND>(sendTo(list, LVM_GETHEADER, 0, 0));
    // The number of columns comes from the header control. A list without a header, or with no
    // columns in it, is read as having one.
    int columns = header ? static_cast<int>(sendTo(header, HDM_GETITEMCOUNT, 0, 0)) : 1;
    if (columns < 1) columns = 1;
    // One block serves all cells: the structure, the text, and a spare byte.
    RemoteBuffer remote(list, sizeof(LVITEMA) + kCellTextSize + 1);
    for (int row = 0; row < rows; ++row) {
        std::string line;
        for (int column = 0; column < columns; ++column) {
            if (column) line += '\t';
            line += listCell(list, remote, row, column);
        }
        out("%s\n", line.c_str());
    }
    return kExitOk;
}

// Carries no position, so the button acts wherever the pointer is; call moveTo first.
void mouseButton(DWORD flags) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof input);
}

// Moves the pointer as a mouse would, so the window under it gets
// WM_MOUSEMOVE; SetCursorPos alone does not promise that.
void moveTo(POINT at) {
    // The virtual screen spans all monitors, and its left and top are negative when a monitor lies
    // left of or above the main one.
    int left = GetSystemMetrics(SM_XVIRTUALSCREEN), top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    int width = GetSystemMetrics(SM_CXVIRTUALSCREEN), height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK;
    // Absolute input counts from 0 to 65535 across the virtual screen. With left 0 and width 1920,
    // x = 960 becomes 960 * 65535 / 1919, rounded to 32785. The test for width > 1 avoids a
    // division by zero.
    input.mi.dx = width > 1 ? MulDiv(at.x - left, 65535, width - 1) : 0;
    input.mi.dy = height > 1 ? MulDiv(at.y - top, 65535, height - 1) : 0;
    SendInput(1, &input, sizeof input);
    POINT now{};
    // The scaling can land a pixel beside the target; the pointer is then set to the exact place.
    if (!GetCursorPos(&now) || now.x != at.x || now.y != at.y) SetCursorPos(at.x, at.y);
}

// A point of the window's client area, in screen pixels.
POINT clientToScreen(HWND window, int x, int y) {
    POINT at{x, y};
    ClientToScreen(window, &at);
    return at;
}

int cmdClickRow(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(4));
    HWND list = requireControl(top, a.integer(2));
    requireOperable(top, list);
    int row = a.integer(3);
    int rows = static_cast<int>(sendTo(list, LVM_GETITEMCOUNT, 0, 0));
    if (row < 0 || row >= rows) fail(kExitFailed, "no such row");
    // Must come before the rectangle is read: scrolling moves the row, and a row out of view has
    // no place to click. FALSE asks for the whole row to be visible, not just a part.
    sendTo(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);

    RemoteBuffer remote(list, sizeof(RECT));
    RECT bounds{};
    // The message uses one RECT both ways: on input, left names the part of the row that is
    // wanted; on return, the same memory holds the rectangle. So the block is written first and
    // read back afterwards.
    bounds.left = LVIR_LABEL;
    remote.write(0, &bounds, sizeof bounds);
    if (!sendTo(list, LVM_GETITEMRECT, static_cast<WPARAM>(row),
                reinterpret_cast<LPARAM>(remote.address()))) {
        fail(kExitFailed, "the row has no rectangle");
    }
    remote.read(0, &bounds, sizeof bounds);
    // The middle of the label: left 4, right 104, top 20 and bottom 36 give (54, 28), still
    // relative to the list until the next step converts it.
    POINT at{(bounds.left + bounds.right) / 2, (bounds.top + bounds.bottom) / 2};
    ClientToScreen(list, &at);

    SetForegroundWindow(top);
    moveTo(at);
    // The pauses give the target time to handle the move before the press, and the press before
    // the release.
    Sleep(50);
    mouseButton(MOUSEEVENTF_LEFTDOWN);
    Sleep(50);
    mouseButton(MOUSEEVENTF_LEFTUP);
    // The input is only queued by SendInput, so the list is asked until its selection mark is on
    // the row. A row that already had the mark passes at the first look.
    if (!waitFor(a.timeout(4), [&] {
            return static_cast<int>(sendTo(list, LVM_GETSELECTIONMARK, 0, 0)) == row;
        })) {
        fail(kExitTimeout, "the row did not become selected");
    }
    out("clicked %d at %ld,%ld\n", row, at.x, at.y);
    return kExitOk;
}

// No control is named, so nothing is checked for being enabled; the click goes to whatever window
// lies at that point of the screen.
int cmdClickAt(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    POINT at = clientToScreen(top, a.integer(2), a.integer(3));
    SetForegroundWindow(top);
    moveTo(at);
    Sleep(30);
    mouseButton(MOUSEEVENTF_LEFTDOWN);
    Sleep(30);
    mouseButton(MOUSEEVENTF_LEFTUP);
    Sleep(30);
    return kExitOk;
}

// Presses at the first point, moves in even steps to the second, releases.
int cmdDrag(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    int x1 = a.integer(2), y1 = a.integer(3), x2 = a.integer(4), y2 = a.integer(5);
    int steps = a.count() > 6 ? a.integer(6) : 10;
    // With 0 steps the loop would not run, and the button would be released where it was pressed.
    if (steps < 1) steps = 1;
    SetForegroundWindow(top);
    moveTo(clientToScreen(top, x1, y1));
    Sleep(30);
    mouseButton(MOUSEEVENTF_LEFTDOWN);
    for (int i = 1; i <= steps; ++i) {
        Sleep(20);
        // Multiplying before dividing makes the last step land exactly on the end point: from 10
        // to 20 in 4 steps gives 12, 15, 17, 20. The screen position is worked out anew at each
        // step, so the points stay right if the window moves meanwhile.
        moveTo(clientToScreen(top, x1 + (x2 - x1) * i / steps, y1 + (y2 - y1) * i / steps));
    }
    Sleep(30);
    mouseButton(MOUSEEVENTF_LEFTUP);
    Sleep(30);
    return kExitOk;
}

// A key press as the keyboard would give it, to the window's focus.
int cmdKey(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    struct Named {
        const char* name;
        WORD key;
    };
    static const Named keys[] = {{"Enter", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},
                                 {"Space", VK_SPACE},  {"Up", VK_UP},         {"Down", VK_DOWN},
                                 {"Left", VK_LEFT},    {"Right", VK_RIGHT}};
    WORD key = 0;
    for (const Named& k : keys) {
        if (lstrcmpiA(k.name, a.at(2).c_str()) == 0) key = k.key;
    }
    if (!key) fail(kExitFailed, "key one of Enter, Escape, Tab, Space, Up, Down, Left, Right");
    // Checked here because the key goes to whatever has the focus, not to a given control that
    // could be tested.
    if (!IsWindowEnabled(top)) fail(kExitFailed, "the window is disabled (a modal window is open)");
    SetForegroundWindow(top);
    Sleep(30);
    INPUT input[2] = {};
    input[0].type = input[1].type = INPUT_KEYBOARD;
    input[0].ki.wVk = input[1].ki.wVk = key;
    input[1].ki.dwFlags = KEYEVENTF_KEYUP;
    // Press and release go in one call, so no other input can come between them.
    SendInput(2, input, sizeof input[0]);
    Sleep(30);
    return kExitOk;
}

int cmdStyles(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    HWND window = a.count() > 2 ? requireControl(top, a.integer(2)) : top;
    // The styles are signed longs; the casts make them fit %08lx, also when the top bit is set, as
    // with WS_POPUP.
    out("style=0x%08lx exstyle=0x%08lx\n", static_cast<unsigned long>(GetWindowLongA(window, GWL_STYLE)),
        static_cast<unsigned long>(GetWindowLongA(window, GWL_EXSTYLE)));
    return kExitOk;
}

// Serves three commands: print only, answer only, or both. timeoutAt differs because msgbox has
// its timeout at index 1, while the other two have the answer's name there. The text is printed
// before the button is pressed, since the box is gone afterwards.
int cmdMessageBox(const Arguments& a, bool print, int answer, std::size_t timeoutAt) {
    HWND box = waitMessageBox(a.timeout(timeoutAt));
    if (print) {
        char caption[512] = {};
        GetWindowTextA(box, caption, sizeof caption);
        out("caption=%s\n", caption);
        out("text=%s\n", windowText(GetDlgItem(box, kMessageBoxTextId)).c_str());
    }
    if (answer) pressAndWaitGone(box, answer, a.timeout(timeoutAt));
    return kExitOk;
}

// run calls this while building the arguments of cmdMessageBox, so a wrong name fails at once
// instead of after the wait for a box.
int answerOf(const Arguments& a, std::size_t i) {
    int id = buttonId(a.at(i));
    if (!id) fail(kExitFailed, "answer one of OK, Cancel, Yes, No, Abort, Retry, Ignore");
    return id;
}

int cmdFileDialog(const Arguments& a) {
    // Read before the wait, so a missing path is reported without waiting for a dialog.
    const std::string& path = a.at(1);
    HWND dialog = nullptr;
    if (!waitFor(a.timeout(2), [&] { return (dialog = findFileDialog()) != nullptr; })) {
        fail(kExitTimeout, "no file dialog appeared");
    }
    char caption[512] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    out("caption=%s\n", caption);
    HWND name = fileNameBox(dialog);
    // The path goes into the name field in one piece, without walking through folders. If the
    // dialog does not accept it and stays open, the next step ends with exit code 2.
    sendTo(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
    pressAndWaitGone(dialog, IDOK, a.timeout(2));
    return kExitOk;
}

int cmdClose(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(2));
    // Posted, so the command returns before the window has closed; use gone to wait for that.
    PostMessageA(top, WM_CLOSE, 0, 0);
    return kExitOk;
}

int cmdSysCommand(const Arguments& a) {
    HWND top = waitCaption(a.at(1), a.timeout(3));
    // Also returns at once; what the command does in the target must be waited for separately.
    PostMessageA(top, WM_SYSCOMMAND, static_cast<WPARAM>(a.integer(2)), 0);
    return kExitOk;
}

int cmdWait(const Arguments& a) {
    waitCaption(a.at(1), a.timeout(2));
    return kExitOk;
}

int cmdWaitGone(const Arguments& a) {
    const std::string& caption = a.at(1);
    // Hidden counts as gone too, and a window that was not there in the first place succeeds
    // immediately.
    if (!waitFor(a.timeout(2), [&] { return findCaption(caption) == nullptr; })) {
        fail(kExitTimeout, "the window is still there");
    }
    return kExitOk;
}

int cmdRect(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    HWND window = a.count() > 2 ? requireControl(top, a.integer(2)) : top;
    RECT client{};
    GetClientRect(window, &client);
    POINT origin{0, 0};
    ClientToScreen(window, &origin);
    // A client rectangle starts at 0,0, so its right and bottom are the width and height; only the
    // origin needs converting to the screen.
    out("x=%ld y=%ld width=%ld height=%ld\n", origin.x, origin.y, client.right, client.bottom);
    return kExitOk;
}

// The whole window, frame and title bar included: what a screenshot of it
// shows. With a control id, that control's outer rectangle.
int cmdFrame(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    HWND window = a.count() > 2 ? requireControl(top, a.integer(2)) : top;
    RECT outer{};
    GetWindowRect(window, &outer);
    // GetWindowRect already gives screen coordinates, with right and bottom just past the last
    // pixel: left 100 and right 740 make a width of 640.
    out("x=%ld y=%ld width=%ld height=%ld\n", outer.left, outer.top, outer.right - outer.left,
        outer.bottom - outer.top);
    return kExitOk;
}

int cmdControls(const Arguments& a) {
    HWND top = waitCaption(a.at(1), kDefaultTimeoutMs);
    // Hidden, disabled and nested controls are listed as well, which helps to find the id that
    // another command needs.
    for (HWND child : descendants(top)) {
        out("%d\t%s\tenabled=%d visible=%d\t%s\n", GetDlgCtrlID(child), className(child).c_str(),
            IsWindowEnabled(child) ? 1 : 0, IsWindowVisible(child) ? 1 : 0,
            windowText(child).c_str());
    }
    return kExitOk;
}

// Takes no caption and does not wait; it shows what is visible at this moment.
int cmdWindows(const Arguments&) {
    for (HWND window : topLevelWindows()) {
        if (!IsWindowVisible(window)) continue;
        char caption[512] = {};
        GetWindowTextA(window, caption, sizeof caption);
        out("%s\tpid=%lu\t%s\n", className(window).c_str(), processOf(window), caption);
    }
    return kExitOk;
}

void usage() {
    out("uidriver <command> ...; waits default to 10000 ms\n"
        "  wait <caption> [timeout_ms]          a visible top-level window with that caption\n"
        "  gone <caption> [timeout_ms]          until no such window is visible\n"
        "  click <caption> <id> [timeout_ms]    press a button, radio or check box\n"
        "  text <caption> <id>                  print a control's text\n"
        "  waittext <caption> <id> <text> [timeout_ms]\n"
        "  settext <caption> <id> <text>\n"
        "  state <caption> <id>                 checked=0|1 enabled=0|1 visible=0|1\n"
        "  rows <caption> <id>                  list-view rows, cells TAB-separated\n"
        "  progress <caption> <id>              pos=N min=N max=N of a progress bar\n"
        "  clickrow <caption> <id> <row>        a real mouse click on a list-view row\n"
        "  clickat <caption> <x> <y>            a real click at a client point of the window\n"
        "  drag <caption> <x1> <y1> <x2> <y2> [steps]   press, move in steps, release\n"
        "  styles <caption> [id]                style=0x... exstyle=0x...\n"
        "  key <caption> <Enter|Escape|Tab|Space|Up|Down|Left|Right>\n"
        "  msgbox [timeout_ms]                  print caption= and text= of a message box\n"
        "  answer <OK|Cancel|Yes|No> [timeout_ms]\n"
        "  msgbox-answer <OK|Cancel|Yes|No> [timeout_ms]\n"
        "  filedialog <path> [timeout_ms]       print its caption=, type the path, press OK\n"
        "  close <caption>                      WM_CLOSE\n"
        "  syscommand <caption> <command>       WM_SYSCOMMAND\n"
        "  rect <caption> [id]                  client area in screen pixels\n"
        "  frame <caption> [id]                 whole window (frame, title bar) in screen pixels\n"
        "  controls <caption>                   every child: id, class, state, text\n"
        "  windows                              every visible top-level window\n");
}

// Picks the command by its exact name; operands are checked inside the commands. Asking for help
// ends with 0, while an unknown command prints the same text and ends with 1.
int run(const Arguments& a) {
    const std::string& command = a.at(0);
    if (command == "wait") return cmdWait(a);
    if (command == "gone") return cmdWaitGone(a);
    if (command == "click") return cmdClick(a);
    if (command == "text") return cmdText(a);
    if (command == "waittext") return cmdWaitText(a);
    if (command == "settext") return cmdSetText(a);
    if (command == "state") return cmdState(a);
    if (command == "rows") return cmdRows(a);
    if (command == "progress") return cmdProgress(a);
    if (command == "clickrow") return cmdClickRow(a);
    if (command == "clickat") return cmdClickAt(a);
    if (command == "drag") return cmdDrag(a);
    if (command == "styles") return cmdStyles(a);
    if (command == "key") return cmdKey(a);
    if (command == "msgbox") return cmdMessageBox(a, true, 0, 1);
    if (command == "answer") return cmdMessageBox(a, false, answerOf(a, 1), 2);
    if (command == "msgbox-answer") return cmdMessageBox(a, true, answerOf(a, 1), 2);
    if (command == "filedialog") return cmdFileDialog(a);
    if (command == "close") return cmdClose(a);
    if (command == "syscommand") return cmdSysCommand(a);
    if (command == "rect") return cmdRect(a);
    if (command == "frame") return cmdFrame(a);
    if (command == "controls") return cmdControls(a);
    if (command == "windows") return cmdWindows(a);
    if (command == "help") {
        usage();
        return kExitOk;
    }
    usage();
    return kExitFailed;
}

}  // namespace

int main(int argc, char** argv) {
    Arguments arguments;
    for (int i = 1; i < argc; ++i) arguments.values.emplace_back(argv[i]);
    if (arguments.values.empty()) {
        usage();
        return kExitFailed;
    }
    try {
        return run(arguments);
    } catch (const Failure& failure) {
        // The message was printed where the failure arose, and the locals of the command are
        // already destroyed, so the code is all that is left to pass on.
        return failure.code;
    }
}
