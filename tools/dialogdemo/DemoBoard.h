#pragma once
// A small drawing board in a layered, top-most pop-up: strokes follow the
// left button, the Exit button keeps to the lower right corner.

#include "platform/Dialog.h"

class DemoBoard : public platform::Dialog {
public:
    // Maximised, or placed at a fixed spot of the desktop.
    explicit DemoBoard(bool maximized);

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnSize(int cx, int cy) override;
    void OnLButtonDown(int x, int y, unsigned keys) override;
    void OnMouseMove(int x, int y, unsigned keys) override;
    void OnLButtonUp(int x, int y, unsigned keys) override;

private:
    bool maximized_;
    bool penDown_ = false;
    platform::Point down_;
    platform::Point last_;
    int moves_ = 0;
};
