#pragma once
// The scope's real-time chart: up to three series of points over a fixed
// numeric range, drawn as poly-lines with circle markers or as vertical
// bars, on a coloured plot with axes, a two-level grid and numbered x labels.
//
// The chart is a custom control (platform/CustomControl.h): the dialog
// template names the window class kChartWindowClass, and the owning dialog
// attaches the object to that control window with
// DialogHost::attachCustomControl. It draws through platform::Canvas with
// double buffering: the static layers (background, axes, grid, labels,
// title) are rendered once into a persistent buffer and copied into a
// temporary buffer on each repaint, the series are drawn over them there,
// and the result goes to the window in one block copy.
//
// Bounds: every call is safe whatever the owner passes. Indices, counts and
// series numbers that fall outside the arrays are ignored (AddPoint returns
// false), drawing never reads beyond an array, and non-finite or degenerate
// ranges draw nothing harmful.
//
// Threading: the dialog's thread only, like the window it is attached to.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/Canvas.h"
#include "platform/CustomControl.h"

// Window class that the dialog template names for a chart control.
constexpr char kChartWindowClass[] = "Realtime_Chart_Class";

struct ChartSerie {
    std::vector<double> pX;  // x of each point
    std::vector<double> pY;  // y of each point
    platform::Color crColor = platform::rgb(255, 0, 0);
    bool bAllocated = false;  // the arrays are this chart's, sized for the point count
};

class CRealTimeChart : public platform::CustomControl {
public:
    static constexpr int kMaxSeries = 600;

    // Registers the chart's window class (once per program) so that dialog
    // templates naming it can be created; throws std::runtime_error when the
    // system refuses.
    CRealTimeChart();
    ~CRealTimeChart() override;
    CRealTimeChart(const CRealTimeChart&) = delete;
    CRealTimeChart& operator=(const CRealTimeChart&) = delete;

    // Registers kChartWindowClass if the program has not yet; false on failure.
    static bool RegisterWindowClass();

    // --- owner's operations ---
    bool SetRange(double xMin, double xMax, double yMin, double yMax);
    // Gives the first m_nSeriesCount series arrays of n points (zeros) when n
    // differs from the current count. On failure shows "Can not allocate
    // serie" and returns false; the chart then keeps its previous arrays and
    // count.
    bool SetPointCount(int nPoints);
    int GetPointCount() const { return m_nPointCount; }
    void SetAxisPosition(int nPos);  // 0, 1 or 2; anything else is ignored
    void SetTicks(int nXTicks, int nYTicks);
    // Stores one point, clamped to the ranges, at index trunc(x) of series
    // nSerie; recolours the series by nShown. Does not repaint. False (and
    // nothing changes) before a successful SetPointCount, when nShown is not
    // below the point count, or when the index or series has no array slot.
    bool AddPoint(double x, double y, int nShown, int nSerie, int nStyle);
    // Zeroes the y values of series 0, paints once at once, then asks for a
    // full repaint with the layers rebuilt.
    void ClearData();
    // Asks for a repaint; bRebuild renders the static layers again and lets
    // the window's background be erased first.
    virtual void RefreshChart(bool bRebuild);
    // After the owner moved or resized the chart's window.
    void UpdateLayout();
    void SetTitle(const std::string& title);

    // Written by the owner directly.
    int m_nSeriesCount = 1;     // series that SetPointCount allocates (clamped to 0..600 in use)
    int m_nLabelOffset = 0;     // added to every x label number
    int m_nMarkPercent = 0;     // percent of m_dMarkReference that bounds weak markers
    double m_dMarkReference = 0.0;

    // --- drawing layers (each restores nothing it did not set: a Canvas
    // keeps state, and every step sets what it uses) ---
    virtual void DrawSeries(platform::Canvas& dc);
    virtual void DrawBackground(platform::Canvas& dc);
    virtual void DrawTitle(platform::Canvas& dc);
    virtual void DrawGrid(platform::Canvas& dc);
    virtual void DrawAxes(platform::Canvas& dc);
    virtual void DrawAxisLabels(platform::Canvas& dc);
    virtual void CreateFonts();

    // Value to client pixel through the current scale.
    platform::Point MapPoint(double x, double y) const;

    // --- read-only views for the owner's checks and for tests ---
    int GetSeriesShown() const { return m_nSeriesShown; }
    int GetLastIndex() const { return m_nLastIndex; }
    int GetDrawStyle() const { return m_nDrawStyle; }
    int GetAxisPosition() const { return m_nAxisPosition; }
    int GetXTicks() const { return m_nXTicks; }
    int GetYTicks() const { return m_nYTicks; }
    bool IsReady() const { return m_bReady; }
    bool NeedsRebuild() const { return m_bRebuild; }
    double GetXMin() const { return m_dXMin; }
    double GetXMax() const { return m_dXMax; }
    double GetYMin() const { return m_dYMin; }
    double GetYMax() const { return m_dYMax; }
    const platform::Rect& ClientRect() const { return m_rcClient; }
    const platform::Rect& FrameRect() const { return m_rcFrame; }
    const platform::Rect& PlotRect() const { return m_rcPlot; }
    // Series slot s (empty slot for s outside 0..599).
    const ChartSerie& Serie(int s) const;
    // The persistent background buffer, null until the first paint that
    // needed the static layers.
    platform::Canvas* BackgroundBuffer() const { return m_dcBackground.get(); }

    // --- platform::CustomControl ---
    void attached(platform::CustomControlSite* site) override;
    void paint(platform::Canvas& canvas) override;

private:
    void RenderBackground(platform::Canvas& reference);
    void ComputeLayout();
    void ReadClientRect();
    // A series that AddPoint may write and the paint may read: its arrays
    // hold exactly the current point count.
    bool SerieUsable(int s) const;
    void SelectTickFont(platform::Canvas& dc) const;
    void SelectTitleFont(platform::Canvas& dc) const;
    void SelectLabelFont(platform::Canvas& dc) const;

    platform::CustomControlSite* site_ = nullptr;

    std::array<ChartSerie, kMaxSeries> m_Series;
    platform::Rect m_rcClient;
    platform::Rect m_rcFrame;
    platform::Color m_crBackground = platform::rgb(0, 128, 64);
    platform::Color m_crAxis = platform::rgb(0, 255, 0);
    platform::Color m_crGrid = platform::rgb(0, 255, 0);
    platform::Color m_crMajorGrid = platform::rgb(0, 255, 0);
    int m_nDrawStyle = 0;
    int m_nSeriesShown = 1;
    bool m_bFontsCreated = false;
    std::unique_ptr<platform::Canvas> m_dcBackground;  // holds the background bitmap
    bool m_bRebuild = true;
    std::string m_strTitle;
    platform::Rect m_rcPlot;
    int m_nAxisPosition = 0;
    int m_nPointCount = 0;
    int m_nLastIndex = 0;
    int m_nYTicks = 4;
    int m_nXTicks = 10;
    double m_dYPerPixel = 0.0;
    double m_dXPerPixel = 0.0;
    double m_dYMin = 0.0, m_dYMax = 400.0;
    double m_dXMin = -10.0, m_dXMax = 10.0;
    bool m_bReady = false;
};
