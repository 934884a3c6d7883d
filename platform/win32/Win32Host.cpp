/*
 * Carries out a dialog's requests on a real Win32 window. Calls that name a control look up its
 * window by id on each call, so no control handles are cached, and a missing control makes them do
 * nothing or return a neutral value. The state kept between calls is the client DC with its
 * canvas, the attached custom controls and the record of an early maximise request.
 * releaseWindowResources gives up the first two and has to run while the window still exists.
 */
#include "platform/win32/Win32Host.h"

#include <commctrl.h>
#include <commdlg.h>
#include <richedit.h>

#include <cstdio>
#include <cstring>
#include <vector>

namespace platform::win32 {

namespace {

// Call this directly after the failing function: GetLastError is read here, and another API call
// in between could replace the code.
void traceFailure(const char* what) {
    std::printf("[Dialog] %s failed (error %lu)\n", what, GetLastError());
    std::fflush(stdout);
}

HINSTANCE programInstance() { return GetModuleHandleA(nullptr); }

// The comparison ignores case, as window class names do.
bool isClass(HWND window, const char* name) {
    return lstrcmpiA(windowClassName(window).c_str(), name) == 0;
}

}  // namespace

std::string windowClassName(HWND window) {
    char name[128] = {};
    if (!window || !GetClassNameA(window, name, sizeof name)) return {};
    return name;
}

// For example, "Text|*.txt||" turns into Text, NUL, *.txt, NUL, NUL, and the same text without its
// trailing bars gives the same list. Empty input gives just the two NULs. The result holds
// embedded NULs, so building another string from its c_str() would keep only the first entry.
std::string fileDialogFilter(const std::string& pipeSeparated) {
    std::string filter = pipeSeparated;
    for (char& c : filter) {
        if (c == '|') c = '\0';
    }
    // The list ends with an empty entry: two NULs in a row, whatever the
    // caller's trailing bars were.
    while (!filter.empty() && filter.back() == '\0') filter.pop_back();
    filter.push_back('\0');
    filter.push_back('\0');
    return filter;
}

Win32Host::Win32Host(HWND window) : window_(window) {}

Win32Host::~Win32Host() { releaseWindowResources(); }

// After the first call the map is empty and both the canvas and the DC are null, so the destructor
// can run this again after WM_DESTROY without releasing anything twice.
void Win32Host::releaseWindowResources() {
    // The control windows still exist here (children go after their
    // dialog's WM_DESTROY): give them their own procedures back.
    customControls_.clear();
    clientCanvas_.reset();  // deselects our objects before the DC goes back
    if (clientDc_) ReleaseDC(window_, clientDc_);
    clientDc_ = nullptr;
}

HWND Win32Host::control(int id) const { return GetDlgItem(window_, id); }

void* Win32Host::windowHandle() const { return window_; }

// The name is the executable's file name without folder and last extension: "C:\Tools\Viewer.exe"
// gives "Viewer".
std::string Win32Host::applicationName() const {
    char path[MAX_PATH] = {};
    DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    // A path that does not fit is cut off and reported with the buffer's full size, so that length
    // counts as a failure as well.
    if (length == 0 || length >= sizeof path) return {};
    std::string name(path, length);
    std::size_t slash = name.find_last_of("\\/");
    if (slash != std::string::npos) name.erase(0, slash + 1);
    std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos) name.erase(dot);
    return name;
}

std::string Win32Host::loadString(int id) const {
    char buffer[1024] = {};
    int length = LoadStringA(programInstance(), static_cast<UINT>(id), buffer, sizeof buffer);
    return length > 0 ? std::string(buffer, length) : std::string();
}

void Win32Host::setCaption(const std::string& caption) { SetWindowTextA(window_, caption.c_str()); }

Size Win32Host::clientSize() const {
    RECT r{};
    GetClientRect(window_, &r);
    return Size{r.right - r.left, r.bottom - r.top};
}

void Win32Host::endDialog(int result) { EndDialog(window_, result); }

// ExitProcess does not return and runs no destructors of objects on the stack. Buffered trace
// lines are written out before it.
void Win32Host::exitProcess(int code) {
    std::fflush(stdout);
    ExitProcess(static_cast<UINT>(code));
}

void Win32Host::appendSystemMenuItem(int command, const std::string& text) {
    // FALSE asks for this window's own modifiable copy of the system menu; TRUE would reset it to
    // the default. The command later arrives as WM_SYSCOMMAND, where the system uses the low four
    // bits, so ids should leave these clear.
    HMENU menu = GetSystemMenu(window_, FALSE);
    if (!menu) return;
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(command), text.c_str());
}

void Win32Host::setWindowIcon(int iconId) {
    // Shared icons come from the program's resources and are never destroyed.
    HINSTANCE instance = programInstance();
    auto big = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(iconId), IMAGE_ICON, 0, 0,
                                             LR_DEFAULTSIZE | LR_SHARED));
    if (!big) return;
    auto small = static_cast<HICON>(LoadImageA(instance, MAKEINTRESOURCEA(iconId), IMAGE_ICON,
                                               GetSystemMetrics(SM_CXSMICON),
                                               GetSystemMetrics(SM_CYSMICON), LR_SHARED));
    SendMessageA(window_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big));
    // Without a small version the big icon serves for both, and the system scales it.
    SendMessageA(window_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small ? small : big));
}

namespace {
// The first show follows initialisation within a few milliseconds; a
// request older than this is no longer waiting for it.
constexpr ULONGLONG kFirstShowWindowMs = 2000;
}  // namespace

// The request is noted before ShowWindow because that call sends its size and position messages
// before it returns, and their handling may already ask holdsMaximizedPlace. A window that is
// visible already needs no such protection.
void Win32Host::showMaximized() {
    if (!IsWindowVisible(window_)) {
        maximizeRequestedBeforeShown_ = true;
        maximizeRequestedAt_ = GetTickCount64();
    }
    ShowWindow(window_, SW_SHOWMAXIMIZED);
}

// A request made at tick 10000 holds up to tick 11999 and has lapsed at 12000. The 64-bit tick
// count does not wrap in practice, so the subtraction needs no special case.
bool Win32Host::holdsMaximizedPlace() const {
    return maximizeRequestedBeforeShown_ &&
           GetTickCount64() - maximizeRequestedAt_ < kFirstShowWindowMs;
}

// Clearing the flag makes this answer true once per request and also ends holdsMaximizedPlace, so
// the maximising that follows is not taken for another restore. Other size types leave the request
// pending.
bool Win32Host::restoredBeforeShown(WPARAM sizeType) {
    if (!holdsMaximizedPlace() || sizeType != SIZE_RESTORED) return false;
    maximizeRequestedBeforeShown_ = false;
    return true;
}

void Win32Host::placeWindow(int x, int y, int width, int height, bool topMost) {
    if (!SetWindowPos(window_, topMost ? HWND_TOPMOST : HWND_TOP, x, y, width, height,
                      SWP_SHOWWINDOW)) {
        traceFailure("SetWindowPos");
    }
}

// The layered style has to be set first, since SetLayeredWindowAttributes fails on a window
// without it. Alpha runs from 0, fully transparent, to 255, opaque; the other extended styles are
// kept.
void Win32Host::setLayeredAlpha(std::uint8_t alpha) {
    LONG_PTR style = GetWindowLongPtrA(window_, GWL_EXSTYLE);
    SetWindowLongPtrA(window_, GWL_EXSTYLE, style | WS_EX_LAYERED);
    if (!SetLayeredWindowAttributes(window_, 0, alpha, LWA_ALPHA)) {
        traceFailure("SetLayeredWindowAttributes");
    }
}

// The DC is fetched on first use and then kept, so repeated calls return the same canvas with
// whatever state it holds.
Canvas& Win32Host::clientCanvas() {
    if (!clientCanvas_) {
        clientDc_ = GetDC(window_);
        if (!clientDc_) traceFailure("GetDC");
        clientCanvas_ = std::make_unique<GdiCanvas>(clientDc_);
    }
    return *clientCanvas_;
}

void Win32Host::invalidate() { InvalidateRect(window_, nullptr, TRUE); }

void Win32Host::setText(int id, const std::string& text) {
    if (HWND c = control(id)) SetWindowTextA(c, text.c_str());
}

std::string Win32Host::getText(int id) const {
    HWND c = control(id);
    if (!c) return {};
    int length = GetWindowTextLengthA(c);
    if (length <= 0) return {};
    // The reported length leaves out the terminating NUL, hence the extra byte. It may also be
    // larger than the real text, so the result is cut to the count actually copied.
    std::vector<char> buffer(static_cast<std::size_t>(length) + 1);
    int copied = GetWindowTextA(c, buffer.data(), length + 1);
    return std::string(buffer.data(), copied > 0 ? copied : 0);
}

// The eight-letter prefix, compared without case, covers the versioned class names such as
// RichEdit20A and RICHEDIT50W.
void Win32Host::setTextLimit(int id, int characters) {
    HWND c = control(id);
    if (!c) return;
    // A rich edit takes limits above 64K only through its own message.
    if (_strnicmp(windowClassName(c).c_str(), "RichEdit", 8) == 0)
        SendMessageA(c, EM_EXLIMITTEXT, 0, static_cast<LPARAM>(characters));
    else
        SendMessageA(c, EM_LIMITTEXT, static_cast<WPARAM>(characters), 0);
}

void Win32Host::setChecked(int id, bool checked) {
    if (HWND c = control(id)) SendMessageA(c, BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

// A three-state box in its indeterminate state reads as false here.
bool Win32Host::isChecked(int id) const {
    HWND c = control(id);
    return c && SendMessageA(c, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void Win32Host::enable(int id, bool enabled) {
    if (HWND c = control(id)) EnableWindow(c, enabled ? TRUE : FALSE);
}

bool Win32Host::isEnabled(int id) const {
    HWND c = control(id);
    return c && IsWindowEnabled(c);
}

void Win32Host::show(int id, bool visible) {
    if (HWND c = control(id)) ShowWindow(c, visible ? SW_SHOW : SW_HIDE);
}

bool Win32Host::isVisible(int id) const {
    // The control's own flag: during initialisation the dialog itself is not
    // shown yet, and a control meant to be visible must still read as such.
    HWND c = control(id);
    return c && (GetWindowLongA(c, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The rectangle is in the dialog's client pixels, the same coordinates controlRect returns, so a
// result from there can be adjusted and passed back.
void Win32Host::moveControl(int id, const Rect& p) {
    if (HWND c = control(id)) MoveWindow(c, p.left, p.top, p.width(), p.height(), TRUE);
}

Rect Win32Host::controlRect(int id) const {
    HWND c = control(id);
    if (!c) return Rect{};
    RECT r;
    if (!GetWindowRect(c, &r)) return Rect{};
    // Screen to the dialog's client coordinates (both corners, mirroring-safe).
    MapWindowPoints(nullptr, window_, reinterpret_cast<POINT*>(&r), 2);
    return Rect{r.left, r.top, r.right, r.bottom};
}

// The final TRUE marks the first parameter as a control handle; with FALSE it would be read as a
// next or previous direction.
void Win32Host::setFocus(int id) {
    // WM_NEXTDLGCTL keeps the dialog manager's default-button state right,
    // which a bare SetFocus does not.
    if (HWND c = control(id)) SendMessageA(window_, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(c), TRUE);
}

void Win32Host::createButton(int id, const std::string& text, const Rect& p, bool visible) {
    DWORD style = WS_CHILD | WS_TABSTOP | BS_PUSHBUTTON | (visible ? WS_VISIBLE : 0);
    // For a child window the menu parameter carries the control id, which is what lets control(id)
    // find the button afterwards.
    HWND button = CreateWindowExA(0, "BUTTON", text.c_str(), style, p.left, p.top, p.width(),
                                  p.height(), window_,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  programInstance(), nullptr);
    if (!button) {
        traceFailure("CreateWindow BUTTON");
        return;
    }
    // The window is destroyed with the dialog; the font belongs to the dialog.
    SendMessageA(button, WM_SETFONT, SendMessageA(window_, WM_GETFONT, 0, 0), FALSE);
}

// An iconId or iconSize of zero or less sets only the colours and row style and leaves the current
// image list alone. Otherwise the icon becomes image 0 of a new list, the index that listInsertRow
// needs to show it.
void Win32Host::listSetup(int id, Color background, Color text, bool fullRowSelect, int iconId,
                          int iconSize) {
    HWND list = control(id);
    if (!list) return;
    SendMessageA(list, LVM_SETBKCOLOR, 0, toColorRef(background));
    // The cells' text background is separate from the list's own; setting both keeps the text from
    // standing in boxes of another colour.
    SendMessageA(list, LVM_SETTEXTBKCOLOR, 0, toColorRef(background));
    SendMessageA(list, LVM_SETTEXTCOLOR, 0, toColorRef(text));
    if (fullRowSelect) {
        // The first LVS_EX_FULLROWSELECT is the mask, so the other extended styles stay as they
        // are.
        SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    }
    if (iconId <= 0 || iconSize <= 0) return;
    HIMAGELIST images = ImageList_Create(iconSize, iconSize, ILC_COLOR32 | ILC_MASK, 1, 1);
    if (!images) {
        traceFailure("ImageList_Create");
        return;
    }
    // Loaded without LR_SHARED, so this copy belongs to the function and must be destroyed here,
    // unlike the icons in setWindowIcon.
    HICON icon = static_cast<HICON>(LoadImageA(programInstance(), MAKEINTRESOURCEA(iconId),
                                               IMAGE_ICON, iconSize, iconSize, 0));
    if (icon) {
        ImageList_AddIcon(images, icon);
        DestroyIcon(icon);  // the image list keeps its own copy
    }
    // Without LVS_SHAREIMAGELISTS the list view destroys the list it holds at
    // the end; one that it hands back on replacement is ours to destroy.
    auto previous = reinterpret_cast<HIMAGELIST>(
        SendMessageA(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images)));
    if (previous && previous != images &&
        !(GetWindowLongA(list, GWL_STYLE) & LVS_SHAREIMAGELISTS)) {
        ImageList_Destroy(previous);
    }
}

void Win32Host::listAddColumn(int id, int column, const std::string& title, int width) {
    HWND list = control(id);
    if (!list) return;
    LVCOLUMNA col{};
    col.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    col.fmt = LVCFMT_LEFT;
    col.cx = width;
    // The structure also serves for reading, so its text pointer is not const. Inserting only
    // reads through it, which makes the cast acceptable here and in the row and cell calls below.
    col.pszText = const_cast<char*>(title.c_str());
    col.iSubItem = column;
    SendMessageA(list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&col));
}

void Win32Host::listDeleteAll(int id) {
    if (HWND list = control(id)) SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
}

// Returns the index the control really used, or -1 on failure. It can differ from row, for
// instance in a sorting list or when row lies past the end, so later calls for this row should use
// the returned value.
int Win32Host::listInsertRow(int id, int row, const std::string& text, int image) {
    HWND list = control(id);
    if (!list) return -1;
    LVITEMA item{};
    // A negative image leaves LVIF_IMAGE out of the mask, and the control then ignores iImage.
    item.mask = LVIF_TEXT | (image >= 0 ? LVIF_IMAGE : 0);
    item.iItem = row;
    item.pszText = const_cast<char*>(text.c_str());
    item.iImage = image;
    return static_cast<int>(SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item)));
}

// The row must already exist, as this message does not create one. Column 0 is the item's own
// text, the one listInsertRow sets.
void Win32Host::listSetCell(int id, int row, int column, const std::string& text) {
    HWND list = control(id);
    if (!list) return;
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = const_cast<char*>(text.c_str());
    SendMessageA(list, LVM_SETITEMTEXTA, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
}

std::string Win32Host::listCell(int id, int row, int column) const {
    HWND list = control(id);
    if (!list) return {};
    char buffer[1024] = {};
    LVITEMA item{};
    item.iSubItem = column;
    item.pszText = buffer;
    // The size includes the terminating NUL, so a cell yields at most 1023 characters and longer
    // text is cut.
    item.cchTextMax = sizeof buffer;
    LRESULT length = SendMessageA(list, LVM_GETITEMTEXTA, static_cast<WPARAM>(row),
                                  reinterpret_cast<LPARAM>(&item));
    // The control may hand back its own buffer instead of filling ours.
    const char* text = item.pszText ? item.pszText : buffer;
    return length > 0 ? std::string(text, static_cast<std::size_t>(length)) : std::string();
}

// The value is pointer-sized and the control does not interpret it; whatever it may point to stays
// the caller's to manage.
void Win32Host::listSetRowData(int id, int row, std::intptr_t data) {
    HWND list = control(id);
    if (!list) return;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    item.lParam = static_cast<LPARAM>(data);
    SendMessageA(list, LVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

// Zero stands for a missing control, a missing row and a stored zero alike, so callers that must
// tell them apart should not store 0.
std::intptr_t Win32Host::listRowData(int id, int row) const {
    HWND list = control(id);
    if (!list) return 0;
    LVITEMA item{};
    item.mask = LVIF_PARAM;
    item.iItem = row;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return 0;
    return static_cast<std::intptr_t>(item.lParam);
}

int Win32Host::listRowCount(int id) const {
    HWND list = control(id);
    return list ? static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0)) : 0;
}

// The control itself also answers -1 when no row is marked, so a missing list and an unmarked one
// look the same.
int Win32Host::listSelectionMark(int id) const {
    HWND list = control(id);
    return list ? static_cast<int>(SendMessageA(list, LVM_GETSELECTIONMARK, 0, 0)) : -1;
}

// Mark, selection and focus are separate states in a list view. Setting them all makes
// listSelectionMark report this row just as after a click.
void Win32Host::listSelectRow(int id, int row) {
    HWND list = control(id);
    if (!list) return;
    SendMessageA(list, LVM_SETSELECTIONMARK, 0, row);
    LVITEMA state{};
    // The mask limits the change to these two bits; the row's other state is kept.
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageA(list, LVM_SETITEMSTATE, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&state));
    SendMessageA(list, LVM_ENSUREVISIBLE, static_cast<WPARAM>(row), FALSE);
}

// This fills the image list of the large icon view, while listSetup fills the one for small icons.
// The two are held separately, so setting one leaves the other in place.
void Win32Host::listSetIconImages(int id, int iconId, int width, int height) {
    HWND list = control(id);
    if (!list || width <= 0 || height <= 0) return;
    HIMAGELIST images = ImageList_Create(width, height, ILC_COLOR8 | ILC_MASK, 8, 1);
    if (!images) {
        traceFailure("ImageList_Create");
        return;
    }
    HICON icon = static_cast<HICON>(
        LoadImageA(programInstance(), MAKEINTRESOURCEA(iconId), IMAGE_ICON, width, height, 0));
    if (icon) {
        ImageList_AddIcon(images, icon);
        DestroyIcon(icon);  // the image list keeps its own copy
    }
    // The list view destroys the list it holds at the end; one that it
    // hands back on replacement is ours to destroy.
    auto previous = reinterpret_cast<HIMAGELIST>(
        SendMessageA(list, LVM_SETIMAGELIST, LVSIL_NORMAL, reinterpret_cast<LPARAM>(images)));
    if (previous) ImageList_Destroy(previous);
}

void Win32Host::setIpAddress(int id, std::uint32_t address) {
    if (HWND c = control(id)) SendMessageA(c, IPM_SETADDRESS, 0, static_cast<LPARAM>(address));
}

// Blank fields count as 0, so an empty control reads as address 0, the same as a missing one.
std::uint32_t Win32Host::ipAddress(int id) const {
    HWND c = control(id);
    if (!c) return 0;
    DWORD address = 0;
    SendMessageA(c, IPM_GETADDRESS, 0, reinterpret_cast<LPARAM>(&address));
    return address;
}

void Win32Host::richAppend(int id, const std::string& text, Color color) {
    HWND c = control(id);
    if (!c) return;
    // Each of the four steps below would repaint the control on its own;
    // drawing is held until the text is in and then done once.
    SendMessageA(c, WM_SETREDRAW, FALSE, 0);
    // The plain text length may count line breaks twice against the rich
    // edit's own count; a position past the end is taken as the end.
    int end = GetWindowTextLengthA(c);
    // Equal ends make an empty selection, a bare caret. The colour set on it applies to text
    // inserted next, so the order must be select, format, insert; existing text keeps its colours.
    CHARRANGE range{end, end};
    SendMessageA(c, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
    CHARFORMATA format{};
    format.cbSize = sizeof format;
    format.dwMask = CFM_COLOR;
    format.dwEffects = 0;  // not CFE_AUTOCOLOR: the colour given applies
    format.crTextColor = toColorRef(color);
    SendMessageA(c, EM_SETCHARFORMAT, SCF_SELECTION, reinterpret_cast<LPARAM>(&format));
    // FALSE keeps the insertion out of the undo history.
    SendMessageA(c, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageA(c, EM_SCROLLCARET, 0, 0);
    SendMessageA(c, WM_SETREDRAW, TRUE, 0);
    // Turning drawing back on does not repaint what changed in the meantime, so the control has to
    // be invalidated explicitly.
    InvalidateRect(c, nullptr, FALSE);
}

void Win32Host::richClear(int id) {
    if (HWND c = control(id)) SetWindowTextA(c, "");
}

// Works for trackbars and progress bars, told apart by class name; other controls are left alone.
// The messages used carry full 32-bit limits, whereas the older combined ones pack both into 16
// bits each.
void Win32Host::setRange(int id, int minimum, int maximum) {
    HWND c = control(id);
    if (!c) return;
    if (isClass(c, TRACKBAR_CLASSA)) {
        // No redraw is asked for until the maximum is in as well, so the slider is not painted
        // with half of the new range.
        SendMessageA(c, TBM_SETRANGEMIN, FALSE, minimum);
        SendMessageA(c, TBM_SETRANGEMAX, TRUE, maximum);
    } else if (isClass(c, PROGRESS_CLASSA)) {
        SendMessageA(c, PBM_SETRANGE32, static_cast<WPARAM>(minimum), maximum);
    }
}

void Win32Host::setPos(int id, int position) {
    HWND c = control(id);
    if (!c) return;
    if (isClass(c, TRACKBAR_CLASSA)) {
        SendMessageA(c, TBM_SETPOS, TRUE, position);
    } else if (isClass(c, PROGRESS_CLASSA)) {
        SendMessageA(c, PBM_SETPOS, static_cast<WPARAM>(position), 0);
    }
}

int Win32Host::pos(int id) const {
    HWND c = control(id);
    if (!c) return 0;
    if (isClass(c, TRACKBAR_CLASSA)) return static_cast<int>(SendMessageA(c, TBM_GETPOS, 0, 0));
    if (isClass(c, PROGRESS_CLASSA)) return static_cast<int>(SendMessageA(c, PBM_GETPOS, 0, 0));
    return 0;
}

// The old attachment goes before the new one is made, because both work on the same control
// window: ending the old one later could undo the new one's hook. A null object therefore simply
// detaches. The host itself never deletes object.
void Win32Host::attachCustomControl(int id, CustomControl* object) {
    customControls_.erase(id);  // detaches an object attached before
    if (!object) return;
    HWND c = control(id);
    if (!c) return;
    auto site = std::make_unique<CustomControlWindow>(c, *object, window_, applicationName());
    // A site that failed to attach is not stored and is destroyed on return, leaving the id
    // without a custom control.
    if (site->isAttached()) customControls_[id] = std::move(site);
}

void Win32Host::redrawControl(int id, bool erase) {
    HWND c = control(id);
    if (c && !InvalidateRect(c, nullptr, erase ? TRUE : FALSE)) traceFailure("InvalidateRect");
}

int Win32Host::messageBox(const std::string& text, const std::string& caption, unsigned flags) {
    // A box without its own caption carries the program's name, as every
    // operator message of these programs does.
    std::string title = caption.empty() ? applicationName() : caption;
    int result = MessageBoxA(window_, text.c_str(), title.c_str(), flags);
    if (result == 0) traceFailure("MessageBox");
    return result;
}

// path works both ways: on entry it is the suggested file name, and it is replaced only when the
// user confirms. On cancel or error it keeps its value and the result is false.
bool Win32Host::fileDialog(bool save, const std::string& title, const std::string& filter,
                           const std::string& defaultExt, std::string& path) {
    std::string filterList = fileDialogFilter(filter);
    std::vector<char> file(MAX_PATH * 4, '\0');
    // The buffer holds 1040 characters and starts out zeroed, so any shorter path ends in a NUL. A
    // longer one is not offered at all rather than cut.
    if (path.size() < file.size()) std::memcpy(file.data(), path.c_str(), path.size());

    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = window_;
    ofn.lpstrFilter = filter.empty() ? nullptr : filterList.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();
    ofn.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    // The read-only box is hidden and an existing file is not questioned,
    // as the programs' file dialogs have always behaved.
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY;
    BOOL chosen = save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) {
        // A plain cancel leaves the extended error at 0, so only real failures are traced.
        DWORD error = CommDlgExtendedError();
        if (error != 0) {
            std::printf("[Dialog] file dialog failed (error 0x%lx)\n", error);
            std::fflush(stdout);
        }
        return false;
    }
    path = file.data();
    return true;
}

bool Win32Host::openFileDialog(const std::string& filter, const std::string& defaultExt,
                               std::string& path) {
    return fileDialog(false, std::string(), filter, defaultExt, path);
}

bool Win32Host::saveFileDialog(const std::string& filter, const std::string& defaultExt,
                               std::string& path) {
    return fileDialog(true, std::string(), filter, defaultExt, path);
}

bool Win32Host::saveFileDialogTitled(const std::string& title, const std::string& filter,
                                     const std::string& defaultExt, std::string& path) {
    return fileDialog(true, title, filter, defaultExt, path);
}

// Setting an id that is already running restarts that timer with the new interval. Without a
// callback, ticks arrive as WM_TIMER at the dialog window.
void Win32Host::setTimer(int id, unsigned milliseconds) {
    if (!SetTimer(window_, static_cast<UINT_PTR>(id), milliseconds, nullptr)) traceFailure("SetTimer");
}

void Win32Host::killTimer(int id) { KillTimer(window_, static_cast<UINT_PTR>(id)); }

void Win32Host::pause(unsigned milliseconds) {
    // Blocks like Sleep for posted messages, input and timers, but lets
    // messages sent to this thread in: the device library answers a request
    // with a sent message, from this thread (a direct call) or from one of
    // its own, and either way the answer must be handled before the pause ends.
    const ULONGLONG end = GetTickCount64() + milliseconds;
    for (;;) {
        ULONGLONG now = GetTickCount64();
        if (now >= end) break;
        DWORD wait = MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now),
                                               QS_SENDMESSAGE);
        if (wait == WAIT_OBJECT_0) {
            MSG msg;
            // The peek is made for its side effect: it runs the waiting sent messages before it
            // returns. Posted messages stay in the queue.
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        } else if (wait == WAIT_FAILED) {
            // If waiting is impossible the remaining time is still kept, but sent messages are not
            // handled during it.
            Sleep(static_cast<DWORD>(end - now));
            break;
        }
    }
}

int Win32Host::runModal(Dialog& child) { return runModalDialog(child, window_); }

}  // namespace platform::win32
