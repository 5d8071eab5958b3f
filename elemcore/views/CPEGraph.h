#pragma once
#include <QChartView>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <set>
#include <vector>

#include "elemcore/views/ViewsExport.h"
#include "platform/core/Types.h"

/// A colour as the graph calls take it: 0x00BBGGRR.
constexpr unsigned long QfxRGB(int r, int g, int b) {
    return static_cast<unsigned long>(r & 0xFF) | (static_cast<unsigned long>(g & 0xFF) << 8) |
           (static_cast<unsigned long>(b & 0xFF) << 16);
}

/// What a click on the graph hit (property kHotSpotData).
struct ELEMCORE_VIEWS_API tagQOHOTSPOTDATA {
    int nHotSpotType = 0; ///< kHotSpotPlot or kHotSpotDataPoint; 0 before any click
    int w1 = -1;          ///< the subset of a data point, else −1
    int w2 = -1;          ///< the point of a data point, else −1
};

/// The graph of the data graph views: the graph calls the views were
/// written against (integer and array properties by number, cells of the
/// two-dimensional data, re-initialise, regenerate the image, click
/// notification), drawn with Qt Charts.
///
/// Properties with a Qt meaning: the number of subsets (series) and points,
/// the x and y data (subset-major: index subset × points + point), the
/// subset colours and line types, and the clicked-point information.
/// `PEreinitialize` builds the series from them. Every other property number
/// is stored (so that PEnget reads it back), recorded in
/// `GetUnmappedProperties`, and reported once per process on the standard
/// error stream (through qWarning) at the next re-initialisation; it changes
/// nothing on screen. The titles, the subset names, the point labels of the
/// x axis and the axis scales are set by name.
///
/// Line types (the widget's own table): 0 thin solid, 1 dash, 2 dot,
/// 3 dash-dot, 4 dash-dot-dot, 10 medium solid, 11 thick solid, 12 thick
/// dash; any other type draws thin solid.
class ELEMCORE_VIEWS_API CPEGraph : public QChartView {
public:
    enum Property : int {
        kSubsets = 2115,
        kPoints = 2120,
        kXData = 2135,
        kYData = 2140,
        kSubsetColors = 2190,
        kHotSpotData = 2610,
        kSubsetLineTypes = 3271,
    };
    /// The notification code of a click on the graph.
    static constexpr int kClickNotification = 3954;
    /// Kinds of kHotSpotData.
    static constexpr int kHotSpotPlot = 3;
    static constexpr int kHotSpotDataPoint = 5;
    /// The object type and identifier the views create the graph with.
    static constexpr int kGraphObjectType = 304;
    static constexpr int kGraphId = 1005;

    explicit CPEGraph(QWidget* parent = nullptr);
    ~CPEGraph() override;

    void PEnset(int property, long value);
    /// 0 for a property never set.
    long PEnget(int property) const;
    /// Replaces an array property (doubles: x and y data; integers: colours,
    /// line types and unmapped arrays).
    void PEvset(int property, const double* values, int count);
    void PEvset(int property, const long* values, int count);
    /// Sets `count` entries from `start` on, growing the array as needed.
    void PEvsetEx(int property, int start, int count, const double* values);
    /// One cell of a two-dimensional property: entry subset × points + point.
    void PEvsetcell(int property, int subset, int point, double value);
    double PEvgetcell(int property, int subset, int point) const;
    /// The clicked-point information of the last click.
    tagQOHOTSPOTDATA PEvgetHotSpot() const { return m_hotSpot; }
    /// Rebuilds the series and axes from the properties.
    void PEreinitialize();
    /// Redraws; a size of 0 × 0 is the window's size. The image is what
    /// GetImage returns until the next call.
    void PEresetimage(int width, int height);
    /// The last image made by PEresetimage.
    const QImage& GetImage() const { return m_image; }
    /// Draws the graph into `target` of `painter` (printing).
    void Render(QPainter* painter, const QRectF& target);

    void SetMainTitle(const QString& title);
    void SetSubTitle(const QString& title);
    void SetSubsetLabels(const QStringList& names);
    /// Labels at the x values of the points (the x axis then names points
    /// instead of showing numbers); empty for a numeric axis.
    void SetPointLabels(const QStringList& labels);
    void SetAxisTitles(const QString& x, const QString& y);
    /// A fixed range (min < max) or automatic (min ≥ max); a log axis needs
    /// positive values and falls back to linear when the range has none.
    void SetXScale(double min, double max, bool logarithmic);
    void SetYScale(double min, double max, bool logarithmic);

    /// Called with kClickNotification after a click has set kHotSpotData.
    void SetNotify(std::function<void(int)> notify) { m_notify = std::move(notify); }

    /// The property numbers set that have no Qt meaning, ascending.
    const std::set<int>& GetUnmappedProperties() const { return m_unmapped; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    static bool IsMapped(int property);
    void Record(int property);
    void ReportUnmapped();

    std::map<int, long> m_ints;
    std::map<int, std::vector<double>> m_arrays;
    std::set<int> m_unmapped;
    tagQOHOTSPOTDATA m_hotSpot;
    QString m_strSubTitle;
    QStringList m_subsetLabels;
    QStringList m_pointLabels;
    QString m_strXTitle, m_strYTitle;
    double m_xMin = 0, m_xMax = 0, m_yMin = 0, m_yMax = 0;
    bool m_bLogX = false, m_bLogY = false;
    QImage m_image;
    std::function<void(int)> m_notify;
};
