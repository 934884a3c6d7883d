/*
 * Collects pointer input according to m_Mode and turns it into calibration or touch-area values.
 * OnInitDialog creates the buttons, places the window, takes the final client size and calls
 * ResetBoard, which paints the scene for the mode. Press, move and release then gather three
 * midpoints in m_Measured, stretch m_Rect or draw strokes. The OK button passes what was gathered
 * to ApplyCalibration or ApplyTouchArea before the dialog ends. Targets are not stored: they are
 * computed from the client size when drawn and again when solved.
 */
#include "controller/DrawBoardDlg.h"

#include <cstdio>

#include "controller/AffineSolve.h"
#include "controller/BoardGeometry.h"
#include "controller/resource.h"

using platform::Canvas;
using platform::Point;
using platform::Rect;
using platform::rgb;

namespace {

const platform::Color kRed = rgb(255, 0, 0);
const platform::Color kYellow = rgb(255, 255, 0);
const platform::Color kWhite = rgb(255, 255, 255);
const platform::Color kBlack = rgb(0, 0, 0);
const platform::Color kGridGrey = rgb(140, 140, 140);

constexpr int kButtonWidth = 80;
constexpr int kButtonHeight = 50;

Rect circle(Point c, int radius) {
    return {c.x - radius, c.y - radius, c.x + radius, c.y + radius};
}

// Flushed at once so that the lines appear immediately even when stdout is buffered.
void trace(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

}  // namespace

CDrawBoardDlg::CDrawBoardDlg(vexitra::TouchParam* mainParam)
    : platform::Dialog(IDD_DRAWBOARD), m_MainParam(mainParam) {}

bool CDrawBoardDlg::OnInitDialog() {
    platform::DialogHost& h = host();
    // The board has no title bar; the name still tells the task switcher
    // and accessibility tools what this full-screen window is.
    h.setCaption("Vexitra Board");
    h.setLayeredAlpha(m_Alpha);
    // The buttons must exist before the window is placed, because placing may trigger OnSize,
    // which moves them. Their real positions come from layoutButtons.
    const Rect hidden{0, 0, kButtonWidth, kButtonHeight};
    h.createButton(IDC_BOARD_EXIT, "Exit", hidden, false);
    h.createButton(IDC_BOARD_ERASE, "Erase", hidden, false);
    h.createButton(IDC_BOARD_RETRY, "Retry", hidden, false);
    h.createButton(IDC_BOARD_OK, "OK", hidden, false);
    if (m_bTiedToDisplay) {
        h.placeWindow(m_Display.OriginX, m_Display.OriginY, m_Display.ResolutionX,
                      m_Display.ResolutionY, true);
    } else {
        h.showMaximized();
    }
    // The size after placing is the one to draw on, whether or not the
    // platform reported it through OnSize already.
    const platform::Size size = h.clientSize();
    m_Width = size.cx;
    m_Height = size.cy;
    // Layout and drawing both read the size just stored, so they come after it.
    layoutButtons();
    ResetBoard();
    return true;
}

void CDrawBoardDlg::OnSize(int cx, int cy) {
    m_Width = cx;
    m_Height = cy;
    // A size may arrive before a host is attached; it is then only stored, as there are no
    // controls to move.
    if (hasHost()) layoutButtons();
}

void CDrawBoardDlg::layoutButtons() {
    platform::DialogHost& h = host();
    // The buttons are 50 high, so this leaves 15 pixels below them. The steps of 95 below likewise
    // leave 15 pixels between buttons 80 wide.
    const int top = height() - 65;
    auto place = [&](int id, int x) {
        h.moveControl(id, Rect{x, top, x + kButtonWidth, top + kButtonHeight});
    };
    place(IDC_BOARD_EXIT, width() - 95);
    place(IDC_BOARD_ERASE, width() - 190);
    // Shares its place with Erase, since calibration hides Erase and the drawing mode never shows
    // Retry. At a width of 1920 both sit at x = 1730, Exit at 1825.
    place(IDC_BOARD_RETRY, width() - 190);
    // Calibration shows Retry next to Exit, so OK moves one place further left; touch-area mode
    // has no Retry and OK takes that place.
    place(IDC_BOARD_OK, m_Mode == kModeTouchArea ? width() - 190 : width() - 285);
}

void CDrawBoardDlg::ResetBoard() {
    platform::DialogHost& h = host();
    Canvas& canvas = h.clientCanvas();
    const Rect client{0, 0, width(), height()};
    // The fill wipes strokes, marks and rectangles, so it comes before the border and whatever the
    // mode adds.
    canvas.fillRect(client, m_BoardColor);
    canvas.setPen(kRed, 3);
    canvas.setNullBrush();
    canvas.rectangle(client);
    switch (m_Mode) {
        case kModeCalibration:
            h.show(IDC_BOARD_EXIT, true);
            h.show(IDC_BOARD_ERASE, false);
            h.show(IDC_BOARD_RETRY, false);
            h.show(IDC_BOARD_OK, false);
            // Retry comes through here too: the index returns to the first target and
            // DrawTarget(false) clears m_bAllTouched, so touches are recorded again and overwrite
            // the old points.
            m_TargetIndex = 0;
            DrawTarget(false);
            break;
        case kModeDrawing:
            h.show(IDC_BOARD_EXIT, true);
            h.show(IDC_BOARD_ERASE, true);
            drawGrid();
            break;
        case kModeTouchArea:
            h.show(IDC_BOARD_EXIT, true);
            h.show(IDC_BOARD_OK, true);
            break;
        default: break;
    }
}

void CDrawBoardDlg::drawCentreText(const char* text) {
    Canvas& canvas = host().clientCanvas();
    canvas.setFont("Arial", 20);
    canvas.setTextColor(kWhite);
    canvas.setTextBackground(kBlack, true);
    canvas.text(width() / 2, height() / 2, text, platform::TextAlign::Center);
}

void CDrawBoardDlg::drawTargetMarks(Canvas& canvas, Point p) {
    for (int radius : {10, 20, 30}) canvas.ellipse(circle(p, radius));
    canvas.line(p.x - 40, p.y, p.x + 40, p.y);
    canvas.line(p.x, p.y - 40, p.x, p.y + 40);
}

void CDrawBoardDlg::DrawTarget(bool allTouched) {
    // OnLButtonUp checks this flag, so once the confirmation text is up further touches no longer
    // change the measured points.
    m_bAllTouched = allTouched;
    if (allTouched) {
        host().show(IDC_BOARD_RETRY, true);
        host().show(IDC_BOARD_OK, true);
        drawCentreText("Please push the OK button if You do not have any problem.");
        return;
    }
    drawCentreText("Please touch a target.");
    Canvas& canvas = host().clientCanvas();
    const Point p = controller::calibrationTarget(m_TargetIndex, width(), height());
    // A square of 200 by 200 around the target makes the black marks visible on the dark board. It
    // is only a guide: OnLButtonUp takes a touch wherever it lands.
    m_TargetRect = Rect{p.x - 100, p.y - 100, p.x + 100, p.y + 100};
    canvas.setNullPen();
    canvas.setStockBrush(platform::StockBrush::LightGray);
    canvas.rectangle(m_TargetRect);
    canvas.setPen(kBlack, 1);
    canvas.setNullBrush();
    drawTargetMarks(canvas, p);
}

void CDrawBoardDlg::drawGrid() {
    Canvas& canvas = host().clientCanvas();
    if (m_bTiedToDisplay) {
        char caption[160];
        std::snprintf(caption, sizeof caption,
                      "Display %d :Resolution(%d x %d) Origin(%d ,%d) Angle( %d )",
                      m_Display.DisplayNo, m_Display.ResolutionX, m_Display.ResolutionY,
                      m_Display.OriginX, m_Display.OriginY, m_Display.Rotation);
        canvas.setTextColor(kWhite);
        canvas.setTextBackground(kBlack, true);
        canvas.text(3, 3, caption, platform::TextAlign::Left);
    }
    // Vertical lines are spaced along the width and horizontal ones along the height, both outward
    // from the centre.
    canvas.setPen(kGridGrey, controller::gridPenWidth(width(), height()));
    for (int x : controller::gridLinePositions(width())) canvas.line(x, 0, x, height());
    for (int y : controller::gridLinePositions(height())) canvas.line(0, y, width(), y);
}

// ---------------------------------------------------------------- input

void CDrawBoardDlg::OnLButtonDown(int x, int y, unsigned /*keys*/) {
    // Each new drag starts on an empty board, so only one rectangle is on view.
    if (m_Mode == kModeTouchArea) ResetBoard();
    // The down point stays fixed as the corner or midpoint partner for the release, while the
    // current point follows the stroke.
    m_DownPoint = m_CurPoint = Point{x, y};
    m_bPenDown = true;
    m_bMoved = false;
    if (m_Mode == kModeDrawing) {
        Canvas& canvas = host().clientCanvas();
        canvas.setPen(kYellow, 3);
        canvas.setBrush(kWhite);
        canvas.ellipse(circle(m_CurPoint, 5));
    }
}

void CDrawBoardDlg::OnMouseMove(int x, int y, unsigned keys) {
    // An exact match: the left button alone, with no other key or button held, counts as pen down
    // even if the press itself was not received.
    if (keys == platform::kMkLButton) m_bPenDown = true;
    if (!m_bPenDown) return;
    const Point point{x, y};
    Canvas& canvas = host().clientCanvas();
    if (m_Mode == kModeDrawing) {
        m_bMoved = true;
        canvas.setPen(kWhite, 1);
        // Joins the last point to this one, so a fast stroke stays connected however far apart the
        // moves are; the small circles show where each move was reported.
        canvas.line(m_CurPoint.x, m_CurPoint.y, x, y);
        canvas.setNullBrush();
        canvas.ellipse(circle(point, 2));
        m_CurPoint = point;
    } else if (m_Mode == kModeTouchArea) {
        m_bMoved = true;
        // The last rectangle is kept so it can be painted over in the board colour before the new
        // one is drawn; otherwise a shrinking drag would leave its old outline behind.
        m_PrevRect = m_Rect;
        m_Rect = controller::normalizedRect(m_DownPoint, point);
        canvas.setPen(kBlack, 1);
        canvas.setBrush(m_BoardColor);
        canvas.rectangle(m_PrevRect);
        canvas.setBrush(kWhite);
        canvas.rectangle(m_Rect);
        host().show(IDC_BOARD_EXIT, true);
        host().show(IDC_BOARD_OK, true);
    }
}

void CDrawBoardDlg::OnLButtonUp(int x, int y, unsigned /*keys*/) {
    const Point point{x, y};
    if (m_Mode == kModeCalibration) {
        if (!m_bAllTouched) {
            // Averages press and release to even out a finger that slides: down at (100, 80) and
            // up at (106, 84) records (103, 82).
            m_Measured[m_TargetIndex] =
                Point{(m_DownPoint.x + x) / 2, (m_DownPoint.y + y) / 2};
            Canvas& canvas = host().clientCanvas();
            canvas.setPen(kRed, 1);
            canvas.setNullBrush();
            // Redraws the same marks in red over the black ones to show that this target is done.
            drawTargetMarks(canvas,
                            controller::calibrationTarget(m_TargetIndex, width(), height()));
            ++m_TargetIndex;
            // Index 3 would be past the end of m_Measured, so it goes back to 0 and
            // DrawTarget(true) offers Retry and OK.
            if (m_TargetIndex == 3) {
                m_TargetIndex = 0;
                DrawTarget(true);
            } else {
                DrawTarget(false);
            }
        }
    } else if (m_Mode == kModeTouchArea) {
        // Takes the release point as the final corner, so the result is right even without a last
        // move; a plain click gives a rectangle of zero size.
        m_Rect = controller::normalizedRect(m_DownPoint, point);
    } else if (m_Mode == kModeDrawing) {
        Canvas& canvas = host().clientCanvas();
        canvas.setPen(kRed, 3);
        canvas.setBrush(kWhite);
        // Drawn at the last point reached by a move, where the stroke's line ends, and not at the
        // release point.
        canvas.ellipse(circle(m_CurPoint, 5));
        m_CurPoint = point;
    }
    m_bPenDown = false;
    m_bMoved = false;
}

// ---------------------------------------------------------------- commands

void CDrawBoardDlg::OnCommand(int id, int /*code*/) {
    switch (id) {
        case IDC_BOARD_ERASE:
        case IDC_BOARD_RETRY: ResetBoard(); return;
        case IDC_BOARD_OK:
            // The result is written before the dialog ends, so the opener finds it as soon as the
            // modal run returns. The drawing mode has no result to write.
            if (m_Mode == kModeCalibration) ApplyCalibration();
            else if (m_Mode == kModeTouchArea) ApplyTouchArea();
            host().endDialog(platform::kIdCancel);
            return;
        case IDC_BOARD_EXIT:
        // Enter closes the board like Exit and applies nothing, unlike the OK button.
        case platform::kIdOk:      // Enter
        case platform::kIdCancel:  // Escape
            host().endDialog(platform::kIdCancel);
            return;
        default: return;
    }
}

void CDrawBoardDlg::ApplyCalibration() {
    std::array<Point, 3> targets = controller::calibrationTargets(width(), height());
    // Entry i of both arrays belongs to the same target, so the order of touching must stay that
    // of calibrationTarget. Working on a copy leaves m_Measured in client coordinates.
    std::array<Point, 3> measured = m_Measured;
    if (m_bTiedToDisplay) {
        // Display calibration works on desktop coordinates.
        for (int i = 0; i < 3; ++i) {
            // Targets and touches move by the same origin: with OriginX 1920, x = 192 becomes
            // 2112. Shifting only one set would put the offset into the map.
            targets[i].x += m_Display.OriginX;
            targets[i].y += m_Display.OriginY;
            measured[i].x += m_Display.OriginX;
            measured[i].y += m_Display.OriginY;
        }
        const controller::AffineSolution s = controller::solveAffine(measured, targets);
        // With the three touches on one line no map exists and D would be a zero divisor, so the
        // previous calibration stays as it was.
        if (!s.valid()) return;
        const std::array<float, 6> c = controller::displayCalibrationFrom(s);
        for (int i = 0; i < 6; ++i) m_Display.DisplayCalibration[i] = c[i];
        return;
    }
    if (m_MainParam == nullptr) return;
    const controller::AffineSolution s = controller::solveAffine(measured, targets);
    if (!s.valid()) return;
    // No origin is added on this path: the points stay in client pixels and are scaled to device
    // units by the client size.
    const std::array<std::int32_t, 7> k = controller::deviceCoefficientsFrom(s, width(), height());
    std::array<std::int32_t, 7> o{};
    // Copied first because the next loop overwrites the block, while the composition and the trace
    // both need the old values.
    for (int i = 0; i < 7; ++i) o[i] = m_MainParam->Calibration[i];
    const controller::ComposedCalibration r = controller::composeCalibration(k, o);
    for (int i = 0; i < 7; ++i) m_MainParam->Calibration[i] = r.result[i];

    // Seven 32-bit values with their label need at most 91 characters; snprintf cuts anything
    // longer to fit, such as very large floats.
    char line[256];
    std::snprintf(line, sizeof line, "iOld = %d %d %d %d %d %d %d\n", o[0], o[1], o[2], o[3], o[4],
                  o[5], o[6]);
    trace(line);
    std::snprintf(line, sizeof line, "iNew = %d %d %d %d %d %d %d\n", k[0], k[1], k[2], k[3], k[4],
                  k[5], k[6]);
    trace(line);
    const auto& fo = r.oldFactors;
    std::snprintf(line, sizeof line, "fOld = %f %f %f %f %f %f\n", fo[0], fo[1], fo[2], fo[3],
                  fo[4], fo[5]);
    trace(line);
    const auto& fs = r.sumFactors;
    std::snprintf(line, sizeof line, "fSum = %f %f %f %f %f %f\n", fs[0], fs[1], fs[2], fs[3],
                  fs[4], fs[5]);
    trace(line);
}

void CDrawBoardDlg::ApplyTouchArea() {
    // A block without the valid marker is left untouched.
    if (m_MainParam == nullptr || m_MainParam->ValidMarker != vexitra::kTouchParamValidMarker)
        return;
    const std::array<std::uint16_t, 4> area =
        controller::touchAreaFromRect(m_Rect, width(), height());
    // The order is left, top, right, bottom, as touchAreaFromRect returns it.
    for (int i = 0; i < 4; ++i) m_MainParam->TouchArea[i] = area[i];
}
