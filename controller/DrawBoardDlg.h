#pragma once
// The full-screen board for calibration (three targets), touch-area setting
// (one dragged rectangle) and the drawing test (strokes over a grid).
//
// Contract: the opener sets m_Mode (and, for a board on one display,
// m_bTiedToDisplay and m_Display) before running it modally. The board
// always ends with kIdCancel. On "OK" it writes its result: a display
// calibration into m_Display, a device calibration or touch area into the
// block given at construction (the main dialog's working block; may be null
// when the opener has none). Nothing reaches the frame from here.
// Everything is drawn at once through the host's client canvas; the board
// keeps no picture and paints nothing on a paint request.

#include <array>
#include <cstdint>

#include "devicelib/DeviceRecords.h"
#include "platform/Dialog.h"

class CDrawBoardDlg : public platform::Dialog {
public:
    static constexpr int kModeCalibration = 0;
    static constexpr int kModeDrawing = 1;
    static constexpr int kModeTouchArea = 3;

    explicit CDrawBoardDlg(vexitra::TouchParam* mainParam = nullptr);

    bool OnInitDialog() override;
    void OnCommand(int id, int code) override;
    void OnSize(int cx, int cy) override;
    void OnLButtonDown(int x, int y, unsigned keys) override;
    void OnMouseMove(int x, int y, unsigned keys) override;
    void OnLButtonUp(int x, int y, unsigned keys) override;

    void ResetBoard();
    void DrawTarget(bool allTouched);
    void ApplyCalibration();
    void ApplyTouchArea();

    int m_Mode = kModeCalibration;
    bool m_bTiedToDisplay = false;
    vexitra::HostConfig m_Display{};
    std::uint8_t m_Alpha = 200;
    platform::Color m_BoardColor = platform::rgb(0, 0, 0);
    double m_Width = 0, m_Height = 0;
    bool m_bPenDown = false;
    bool m_bMoved = false;
    platform::Point m_DownPoint, m_CurPoint;
    platform::Rect m_Rect, m_PrevRect;
    int m_TargetIndex = 0;
    bool m_bAllTouched = false;
    std::array<platform::Point, 3> m_Measured{};
    platform::Rect m_TargetRect;

private:
    void layoutButtons();
    void drawGrid();
    void drawTargetMarks(platform::Canvas& canvas, platform::Point p);
    void drawCentreText(const char* text);
    int width() const { return static_cast<int>(m_Width); }
    int height() const { return static_cast<int>(m_Height); }

    vexitra::TouchParam* m_MainParam;
};
