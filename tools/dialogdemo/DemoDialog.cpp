/*
 * Runs a dialog whose controls each exercise one service of its DialogHost: list, timer, message
 * boxes, file dialogs, rich text, painting and a nested modal board. OnInitDialog fills the
 * controls and starts the timer, and the handlers then react to single events. Most command
 * outcomes go through setResult, which shows them in the window and prints them, so a person and a
 * program reading the output see the same text.
 */
#include "DemoDialog.h"

#include <cstdio>
#include <stdexcept>
#include <string>

#include "DemoBoard.h"
#include "devicelib/TextConversions.h"
#include "resource.h"

using namespace platform;

namespace {
constexpr int kTickTimer = 1;
constexpr int kTicksShown = 5;
// Pairs of label and pattern split by bars, with a double bar closing the list.
constexpr char kFileFilter[] = "Text files (*.txt)|*.txt|All Files (*.*)|*.*||";
}  // namespace

DemoDialog::DemoDialog() : Dialog(IDD_DEMO) {}

// Flushes after each line because redirected output is buffered, and a waiting reader would
// otherwise get the result late.
void DemoDialog::setResult(const std::string& text) {
    host().setText(IDC_RESULT, text);
    std::printf("[Demo] %s\n", text.c_str());
    std::fflush(stdout);
}

bool DemoDialog::OnInitDialog() {
    DialogHost& h = host();
    std::string about = h.loadString(IDS_ABOUT);
    // With an empty string no menu item is added, so OnSysCommand has no About entry to answer.
    if (!about.empty()) h.appendSystemMenuItem(IDM_ABOUT, about);
    h.setText(IDC_APP_NAME, h.applicationName());
    h.setWindowIcon(IDI_DEMO);

    h.listSetup(IDC_LIST, rgb(255, 255, 255), rgb(0, 0, 0), true, IDI_DEMO, 16);
    h.listAddColumn(IDC_LIST, 0, "Name", 100);
    h.listAddColumn(IDC_LIST, 1, "Value", 60);
    const char* names[] = {"alpha", "beta", "gamma"};
    for (int row = 0; row < 3; ++row) {
        int at = h.listInsertRow(IDC_LIST, row, names[row], 0);
        h.listSetCell(IDC_LIST, at, 1, std::to_string(row + 1));
        // Row data is 100, 200 and 300; OnNotify reads it back, so a click on "beta" shows "beta
        // data=200" and the mark.
        h.listSetRowData(IDC_LIST, at, 100 * (row + 1));
    }

    h.setChecked(IDC_RADIO_A, true);
    h.setIpAddress(IDC_IP, 0xC0A80001);
    h.setRange(IDC_TRACK, 0, 100);
    h.setPos(IDC_TRACK, 100);
    h.setRange(IDC_PROGRESS, 0, 10);
    h.setTextLimit(IDC_EDIT, 32);
    h.createButton(IDC_RUNTIME, "Runtime", Rect{615, 8, 690, 38}, true);
    h.setTimer(kTickTimer, 100);
    // Printed last, so whoever waits for this line finds the controls already filled.
    std::printf("[Demo] ready\n");
    std::fflush(stdout);
    return true;
}

void DemoDialog::OnCommand(int id, int code) {
    DialogHost& h = host();
    switch (id) {
    case IDC_ECHO:
        setResult("echo:" + h.getText(IDC_EDIT));
        break;
    case IDC_MESSAGE: {
        int answer = h.messageBox("Hello from the demo", "Demo box", kMbOk | kMbIconInformation);
        setResult("box=" + std::to_string(answer));
        break;
    }
    case IDC_ASK: {
        int answer = h.messageBox("Proceed?", "", kMbYesNo | kMbIconQuestion);
        setResult("ask=" + std::to_string(answer));
        break;
    }
    case IDC_THROW:
        // Leaves the handler uncaught, so no result is set for this button.
        throw std::runtime_error("demo failure");
    case IDC_RADIO_A:
    case IDC_RADIO_B:
        // Both buttons are read, so the text would show "AB" if the two were ever checked
        // together.
        setResult(std::string("radio=") + (h.isChecked(IDC_RADIO_A) ? "A" : "") +
                  (h.isChecked(IDC_RADIO_B) ? "B" : ""));
        break;
    case IDC_CHECK:
        setResult(std::string("check=") + (h.isChecked(IDC_CHECK) ? "1" : "0"));
        break;
    case IDC_SET_IP:
        h.setIpAddress(IDC_IP, vexitra::addressFromText(h.getText(IDC_EDIT)));
        setResult("ip set");
        break;
    case IDC_GET_IP:
        setResult("ip=" + vexitra::addressToText(h.ipAddress(IDC_IP)));
        break;
    case IDC_LOG_BUTTON: {
        ++logLines_;
        std::string line = "line " + std::to_string(logLines_) + "\r\n";
        h.richAppend(IDC_LOG, line, logLines_ % 2 ? rgb(255, 0, 0) : rgb(0, 0, 255));
        h.richAppend(IDC_LOG1, line, rgb(0, 0, 0));
        h.setPos(IDC_PROGRESS, logLines_);
        // Read back from the bar instead of taken from logLines_, so the text shows what the
        // control really holds.
        h.setText(IDC_LOG_TEXT, "progress=" + std::to_string(h.pos(IDC_PROGRESS)));
        break;
    }
    case IDC_OPEN:
    case IDC_SAVE: {
        std::string path;
        bool chosen = id == IDC_OPEN ? h.openFileDialog(kFileFilter, "txt", path)
                                     : h.saveFileDialogTitled("Export Demo File As", kFileFilter,
                                                              "txt", path);
        setResult(std::string(id == IDC_OPEN ? "open=" : "save=") + (chosen ? path : "cancel"));
        break;
    }
    case IDC_BOARD_BUTTON: {
        // The board lives on this stack frame, which is enough because runModal returns only once
        // it has ended. The check box picks the maximised form.
        DemoBoard board(h.isChecked(IDC_CHECK));
        setResult("board=" + std::to_string(h.runModal(board)));
        break;
    }
    case IDC_RUNTIME:
        setResult("runtime");
        break;
    default:
        Dialog::OnCommand(id, code);
        break;
    }
}

void DemoDialog::OnNotify(int id, int code, int item) {
    if (id != IDC_LIST || code != kNotifyClick) return;
    // A negative item means the click hit no row, so there is no cell or data to read.
    if (item < 0) {
        host().setText(IDC_SELECTED, "none");
        return;
    }
    host().setText(IDC_SELECTED, host().listCell(IDC_LIST, item, 0) + " data=" +
                                     std::to_string(host().listRowData(IDC_LIST, item)) +
                                     " mark=" + std::to_string(host().listSelectionMark(IDC_LIST)));
}

void DemoDialog::OnTimer(int id) {
    if (id != kTickTimer) return;
    // The fifth tick stops the timer but is still shown.
    if (++ticks_ >= kTicksShown) host().killTimer(kTickTimer);
    host().setText(IDC_TICKS, "ticks=" + std::to_string(ticks_));
}

void DemoDialog::OnHScroll(int id, int code, int position) {
    if (id == IDC_TRACK) setResult("track=" + std::to_string(code) + "," + std::to_string(position));
}

bool DemoDialog::OnSysCommand(int command) {
    if (command != IDM_ABOUT) return false;
    host().messageBox("Vexitra dialog demo", "", kMbOk);
    return true;
}

void DemoDialog::OnPaint(Canvas& canvas) {
    // A blue square with a yellow disc, drawn off screen and copied in, in
    // the lower right corner: screenshots show buffers and blits work.
    Size client = host().clientSize();
    // The 60 pixel square keeps 10 pixels free on its right and 50 below: a 700 x 400 client puts
    // it at 630,290 to 690,350.
    int x = client.cx - 70, y = client.cy - 110;
    auto buffer = canvas.createBuffer(60, 60);
    buffer->fillRect(Rect{0, 0, 60, 60}, rgb(0, 0, 255));
    buffer->setPen(rgb(255, 0, 0), 3);
    buffer->setBrush(rgb(255, 255, 0));
    buffer->ellipse(Rect{10, 10, 50, 50});
    canvas.blit(x, y, 60, 60, *buffer, 0, 0);
    canvas.setFont("Arial", 10, true);
    canvas.setTextColor(rgb(0, 128, 0));
    canvas.setTextBackground(rgb(0, 0, 0), false);
    // Measured after setFont, as the height depends on the font; the label is centred on the
    // square and ends 2 pixels above it.
    Size extent = canvas.textExtent("GDI");
    canvas.text(x + 30, y - extent.cy - 2, "GDI", TextAlign::Center);
}

void DemoDialog::OnDestroy() {
    std::printf("[Demo] destroyed\n");
    std::fflush(stdout);
}
