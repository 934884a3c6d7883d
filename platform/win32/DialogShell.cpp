// The one Win32 shell behind every dialog program: creates a dialog from its
// template, gives it a Win32Host and turns window messages into the handler
// calls of the portable Dialog class.

#include <windows.h>

#include <commctrl.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <utility>

#include "platform/Dialog.h"
#include "platform/win32/GdiCanvas.h"
#include "platform/win32/Win32Host.h"

namespace platform {

namespace win32 {

namespace {

constexpr UINT kFirstLibraryMessage = 0x502;
constexpr UINT kLastLibraryMessage = 0x506;

// What one modal run needs while its window lives; found again from the
// window through DWLP_USER.
struct ModalRun {
    Dialog* dialog = nullptr;
    std::unique_ptr<Win32Host> host;
};

// No exception may cross the window procedure: Windows would unwind through
// its own frames. A failing handler is reported on the trace and the message
// counts as handled.
template <typename Handler>
void guarded(const char* what, Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
    } catch (const std::exception& e) {
        std::printf("[Dialog] %s handler failed: %s\n", what, e.what());
        std::fflush(stdout);
    } catch (...) {
        std::printf("[Dialog] %s handler failed\n", what);
        std::fflush(stdout);
    }
}

HICON bigIcon(HWND window) {
    return reinterpret_cast<HICON>(SendMessageA(window, WM_GETICON, ICON_BIG, 0));
}

// Item carried by a list-view notification, -1 when it carries none.
int notifiedItem(const NMHDR& header) {
    switch (header.code) {
    case NM_CLICK:
    case NM_DBLCLK:
    case NM_RCLICK:
    case NM_RDBLCLK:
        return reinterpret_cast<const NMITEMACTIVATE&>(header).iItem;
    case LVN_ITEMCHANGING:
    case LVN_ITEMCHANGED:
    case LVN_INSERTITEM:
    case LVN_DELETEITEM:
    case LVN_COLUMNCLICK:
        return reinterpret_cast<const NMLISTVIEW&>(header).iItem;
    default:
        return -1;
    }
}

void paint(ModalRun& run, HWND window) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    if (!dc) return;
    if (IsIconic(window) && run.dialog->PaintsIconWhenMinimized()) {
        if (HICON icon = bigIcon(window)) {
            SendMessageA(window, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            RECT client;
            GetClientRect(window, &client);
            int x = (client.right - client.left - GetSystemMetrics(SM_CXICON) + 1) / 2;
            int y = (client.bottom - client.top - GetSystemMetrics(SM_CYICON) + 1) / 2;
            DrawIcon(dc, x, y, icon);
        }
    } else {
        GdiCanvas canvas(dc);
        guarded("paint", [&] { run.dialog->OnPaint(canvas); });
    }
    EndPaint(window, &ps);
}

INT_PTR handleMessage(ModalRun& run, HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    Dialog& dialog = *run.dialog;
    switch (message) {
    case WM_COMMAND:
        guarded("command", [&] { dialog.OnCommand(LOWORD(wParam), HIWORD(wParam)); });
        return TRUE;
    case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // Only list views report to the dialog; tooltips, headers and the
        // IP address control notify too, and nobody listens to them.
        if (!header || windowClassName(header->hwndFrom) != WC_LISTVIEWA) return FALSE;
        int id = static_cast<int>(header->idFrom);
        int code = static_cast<int>(header->code);
        int item = notifiedItem(*header);
        guarded("notify", [&] { dialog.OnNotify(id, code, item); });
        return FALSE;  // the list view's default handling stays
    }
    case WM_TIMER:
        guarded("timer", [&] { dialog.OnTimer(static_cast<int>(wParam)); });
        return TRUE;
    case WM_HSCROLL: {
        HWND bar = reinterpret_cast<HWND>(lParam);
        if (!bar) return FALSE;  // the window's own scroll bar: not ours
        int id = GetDlgCtrlID(bar);
        int code = LOWORD(wParam);
        // Windows carries a position only for the thumb codes; for the other
        // codes the handler gets the bar's current position instead of 0.
        int position = (code == TB_THUMBPOSITION || code == TB_THUMBTRACK)
                           ? static_cast<short>(HIWORD(wParam))
                           : static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0));
        guarded("scroll", [&] { dialog.OnHScroll(id, code, position); });
        return TRUE;
    }
    case WM_SIZE:
        // The maximised state asked for during initialisation comes back
        // by a posted message, after the dialog manager's own first show.
        if (run.host->restoredBeforeShown(wParam)) {
            PostMessageA(window, kReapplyMaximizedMessage, 0, 0);
        }
        guarded("size", [&] {
            dialog.OnSize(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        });
        return TRUE;
    case WM_SYSCOMMAND: {
        bool handled = false;
        guarded("system command",
                [&] { handled = dialog.OnSysCommand(static_cast<int>(wParam & 0xFFF0)); });
        if (!handled) return FALSE;
        SetWindowLongPtrA(window, DWLP_MSGRESULT, 0);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP: {
        int x = static_cast<short>(LOWORD(lParam));
        int y = static_cast<short>(HIWORD(lParam));
        auto keys = static_cast<unsigned>(wParam);
        guarded("mouse", [&] {
            if (message == WM_LBUTTONDOWN) dialog.OnLButtonDown(x, y, keys);
            else if (message == WM_MOUSEMOVE) dialog.OnMouseMove(x, y, keys);
            else dialog.OnLButtonUp(x, y, keys);
        });
        return TRUE;
    }
    case WM_PAINT:
        paint(run, window);
        return TRUE;
    case WM_WINDOWPOSCHANGING:
        if (run.host->holdsMaximizedPlace() && !IsZoomed(window) && lParam) {
            reinterpret_cast<WINDOWPOS*>(lParam)->flags |= SWP_NOMOVE | SWP_NOSIZE;
        }
        return FALSE;
    case kReapplyMaximizedMessage:
        if (!IsZoomed(window)) ShowWindow(window, SW_SHOWMAXIMIZED);
        return TRUE;
    case WM_QUERYDRAGICON:
        return reinterpret_cast<INT_PTR>(bigIcon(window));
    case WM_DESTROY:
        guarded("destroy", [&] { dialog.OnDestroy(); });
        run.host->releaseWindowResources();
        return TRUE;
    default:
        break;
    }
    if (message >= kFirstLibraryMessage && message <= kLastLibraryMessage) {
        guarded("library message", [&] {
            dialog.OnLibraryMessage(message, static_cast<std::uintptr_t>(wParam));
        });
        return TRUE;
    }
    return FALSE;
}

INT_PTR CALLBACK dialogProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        auto* run = reinterpret_cast<ModalRun*>(lParam);
        SetWindowLongPtrA(window, DWLP_USER, lParam);
        run->host = std::make_unique<Win32Host>(window);
        run->dialog->attachHost(run->host.get());
        BOOL defaultFocus = TRUE;
        guarded("init", [&] { defaultFocus = run->dialog->OnInitDialog() ? TRUE : FALSE; });
        return defaultFocus;
    }
    // Messages before WM_INITDIALOG (WM_SETFONT and the like) find no run yet.
    auto* run = reinterpret_cast<ModalRun*>(GetWindowLongPtrA(window, DWLP_USER));
    if (!run || !run->host) return FALSE;
    return handleMessage(*run, window, message, wParam, lParam);
}

}  // namespace

int runModalDialog(Dialog& dialog, HWND owner) {
    ModalRun run;
    run.dialog = &dialog;
    INT_PTR result = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(dialog.templateId()),
                                     owner, dialogProcedure, reinterpret_cast<LPARAM>(&run));
    if (result == -1 || (result == 0 && !run.host)) {
        std::printf("[Dialog] dialog template %d could not be opened (error %lu)\n",
                    dialog.templateId(), GetLastError());
        std::fflush(stdout);
        result = -1;
    }
    // The window is gone and its host with it at the end of this scope; a
    // dialog object that outlives the run must not reach a dead window.
    dialog.attachHost(nullptr);
    return static_cast<int>(result);
}

}  // namespace win32

namespace {

// A module kept loaded for the program's run.
class LoadedModule {
public:
    explicit LoadedModule(const char* name) : module_(LoadLibraryA(name)) {}
    ~LoadedModule() {
        if (module_) FreeLibrary(module_);
    }
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    bool loaded() const { return module_ != nullptr; }

private:
    HMODULE module_;
};

}  // namespace

int runDialogApplication(Dialog& mainDialog) {
    INITCOMMONCONTROLSEX controls{};
    controls.dwSize = sizeof controls;
    controls.dwICC = ICC_STANDARD_CLASSES | ICC_WIN95_CLASSES | ICC_LISTVIEW_CLASSES |
                     ICC_BAR_CLASSES | ICC_PROGRESS_CLASS | ICC_INTERNET_CLASSES;
    if (!InitCommonControlsEx(&controls)) {
        std::printf("[Dialog] InitCommonControlsEx failed\n");
        std::fflush(stdout);
    }
    // Templates name either rich edit class ("RichEdit20A" or "RICHEDIT");
    // each lives in its own library, which registers it on load.
    LoadedModule richEdit2("Riched20.dll");
    LoadedModule richEdit1("Riched32.dll");
    win32::runModalDialog(mainDialog, nullptr);
    return 0;
}

}  // namespace platform
