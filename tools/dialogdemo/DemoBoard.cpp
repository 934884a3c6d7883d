#include "DemoBoard.h"

#include <string>

#include "resource.h"

using namespace platform;

DemoBoard::DemoBoard(bool maximized) : Dialog(IDD_BOARD), maximized_(maximized) {}

bool DemoBoard::OnInitDialog() {
    DialogHost& h = host();
    // A caption statement in the template would add a title bar; the driver
    // still finds the window by its text.
    h.setCaption("Demo Board");
    h.setLayeredAlpha(200);
    h.createButton(IDC_BOARD_EXIT, "Exit", Rect{0, 0, 80, 50}, false);
    if (maximized_) {
        h.showMaximized();
    } else {
        h.placeWindow(660, 60, 400, 300, true);
    }
    h.show(IDC_BOARD_EXIT, true);
    Size client = h.clientSize();
    // Drawn once, here, at whatever size the window has now: a board that
    // shrank and grew again on its first show would show a dark-blue island.
    h.clientCanvas().fillRect(Rect{0, 0, client.cx, client.cy}, rgb(0, 0, 128));
    return true;
}

void DemoBoard::OnCommand(int id, int code) {
    if (id == IDC_BOARD_EXIT) {
        host().endDialog(kIdCancel);
        return;
    }
    Dialog::OnCommand(id, code);
}

void DemoBoard::OnSize(int cx, int cy) {
    host().moveControl(IDC_BOARD_EXIT, Rect{cx - 95, cy - 65, cx - 15, cy - 15});
}

void DemoBoard::OnLButtonDown(int x, int y, unsigned /*keys*/) {
    penDown_ = true;
    down_ = last_ = Point{x, y};
    moves_ = 0;
}

void DemoBoard::OnMouseMove(int x, int y, unsigned keys) {
    if (!penDown_ || !(keys & kMkLButton)) return;
    Canvas& canvas = host().clientCanvas();
    canvas.setPen(rgb(255, 255, 255), 2);
    canvas.line(last_.x, last_.y, x, y);
    last_ = Point{x, y};
    ++moves_;
}

void DemoBoard::OnLButtonUp(int x, int y, unsigned /*keys*/) {
    if (!penDown_) return;
    penDown_ = false;
    host().setText(IDC_BOARD_STATUS, "down " + std::to_string(down_.x) + "," +
                                         std::to_string(down_.y) + " up " + std::to_string(x) +
                                         "," + std::to_string(y) +
                                         (moves_ > 0 ? " moved" : " still"));
}
