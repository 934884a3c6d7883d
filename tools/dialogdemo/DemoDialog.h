#pragma once
// The demo dialog: every handler shows what it did in the result static, so
// a driver outside the process can check the shell's routing and the host's
// control operations.

#include "platform/Dialog.h"

class DemoDialog : public platform::Dialog {
public:
    DemoDialog();

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnNotify(int id, int code, int item) override;
    void OnTimer(int id) override;
    void OnHScroll(int id, int code, int position) override;
    bool OnSysCommand(int command) override;
    void OnPaint(platform::Canvas& canvas) override;
    bool PaintsIconWhenMinimized() const override { return true; }
    void OnDestroy() override;

private:
    void setResult(const std::string& text);

    int ticks_ = 0;
    int logLines_ = 0;
};
