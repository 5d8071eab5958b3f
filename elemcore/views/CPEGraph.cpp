/*
 * Stores chart properties by number, with integers in m_ints and arrays of doubles in m_arrays,
 * where a cell sits at subset × points + point. The store has no visible effect until
 * PEreinitialize rebuilds the Qt Charts series and axes from it. Properties that PEreinitialize
 * does not read are logged once per process. PEresetimage renders the chart into an offscreen
 * image. A mouse press records the nearest data point as the hot spot and calls the notify
 * callback.
 */
#include "elemcore/views/CPEGraph.h"

#include <QCategoryAxis>
#include <QChart>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QMouseEvent>
#include <QMutex>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The data core's "no value".
constexpr double kMissing = -3.4028234663852886e38;

// The red channel is in the low byte: 0x0000FF gives pure red, and 0xFF0000 gives pure blue.
QColor ColorOf(long rgb) {
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

// Type 0 and unknown types give a solid 1.5-pixel line. Types 10 and 11 are wider solid lines, and
// type 12 is a wide dashed line.
QPen PenOf(const QColor& color, long lineType) {
    QPen pen(color);
    pen.setWidthF(1.5);
    switch (lineType) {
    case 1:
        pen.setStyle(Qt::DashLine);
        break;
    case 2:
        pen.setStyle(Qt::DotLine);
        break;
    case 3:
        pen.setStyle(Qt::DashDotLine);
        break;
    case 4:
        pen.setStyle(Qt::DashDotDotLine);
        break;
    case 10:
        pen.setWidthF(2.5);
        break;
    case 11:
        pen.setWidthF(3.5);
        break;
    case 12:
        pen.setWidthF(3.5);
        pen.setStyle(Qt::DashLine);
        break;
    default:
        break;
    }
    return pen;
}

// Property numbers already reported by any graph of the process.
QMutex g_reportedLock;
// This set is shared by every graph and guarded by g_reportedLock, so each number is warned about
// once per process even when several graphs report.
std::set<int> g_reported;

} // namespace

CPEGraph::CPEGraph(QWidget* parent) : QChartView(parent) {
    setRenderHint(QPainter::Antialiasing);
    chart()->legend()->setAlignment(Qt::AlignBottom);
    chart()->setMargins(QMargins(4, 4, 4, 4));
}

CPEGraph::~CPEGraph() = default;

// These are the properties that PEreinitialize, PEnget, PEvsetcell or PEvgetcell read.
bool CPEGraph::IsMapped(int property) {
    switch (property) {
    case kSubsets:
    case kPoints:
    case kXData:
    case kYData:
    case kSubsetColors:
    case kHotSpotData:
    case kSubsetLineTypes:
        return true;
    default:
        return false;
    }
}

void CPEGraph::Record(int property) {
    if (!IsMapped(property))
        m_unmapped.insert(property);
}

void CPEGraph::PEnset(int property, long value) {
    m_ints[property] = value;
    Record(property);
}

long CPEGraph::PEnget(int property) const {
    // The hot spot type comes from the last click in the plot, not from the store. Properties
    // never set read as 0.
    if (property == kHotSpotData)
        return m_hotSpot.nHotSpotType;
    const auto it = m_ints.find(property);
    return it == m_ints.end() ? 0 : it->second;
}

void CPEGraph::PEvset(int property, const double* values, int count) {
    std::vector<double>& array = m_arrays[property];
    // Each call replaces the whole array, and a negative count leaves it empty.
    array.assign(values, values + std::max(0, count));
    Record(property);
}

void CPEGraph::PEvset(int property, const long* values, int count) {
    std::vector<double>& array = m_arrays[property];
    array.assign(values, values + std::max(0, count));
    Record(property);
}

void CPEGraph::PEvsetEx(int property, int start, int count, const double* values) {
    if (start < 0 || count <= 0)
        return;
    std::vector<double>& array = m_arrays[property];
    // Growth here fills with 0.0, not kMissing, so gaps become drawable zeros. With size 2, start
    // 5 and count 1, slots 2..4 become 0.
    if (array.size() < std::size_t(start) + std::size_t(count))
        array.resize(std::size_t(start) + std::size_t(count));
    std::copy(values, values + count, array.begin() + start);
    Record(property);
}

void CPEGraph::PEvsetcell(int property, int subset, int point, double value) {
    if (subset < 0 || point < 0)
        return;
    // This uses the kPoints value current at the call, so kPoints must be set before cells are
    // written. With kPoints 10, subset 2, point 3 gives index 23. Gaps are filled with kMissing,
    // so PEreinitialize skips them.
    const std::size_t index =
        std::size_t(subset) * std::size_t(std::max(1L, PEnget(kPoints))) + std::size_t(point);
    std::vector<double>& array = m_arrays[property];
    if (array.size() <= index)
        array.resize(index + 1, kMissing);
    array[index] = value;
    Record(property);
}

double CPEGraph::PEvgetcell(int property, int subset, int point) const {
    const auto it = m_arrays.find(property);
    if (it == m_arrays.end() || subset < 0 || point < 0)
        return kMissing;
    const std::size_t index =
        std::size_t(subset) * std::size_t(std::max(1L, PEnget(kPoints))) + std::size_t(point);
    return index < it->second.size() ? it->second[index] : kMissing;
}

void CPEGraph::SetMainTitle(const QString& title) {
    chart()->setTitle(title);
}

void CPEGraph::SetSubTitle(const QString& title) {
    // The subtitle is only stored; PEreinitialize does not draw it.
    m_strSubTitle = title;
}

void CPEGraph::SetSubsetLabels(const QStringList& names) {
    m_subsetLabels = names;
}

void CPEGraph::SetPointLabels(const QStringList& labels) {
    m_pointLabels = labels;
}

void CPEGraph::SetAxisTitles(const QString& x, const QString& y) {
    m_strXTitle = x;
    m_strYTitle = y;
}

void CPEGraph::SetXScale(double min, double max, bool logarithmic) {
    // A range with min < max replaces the autoscaled one; otherwise PEreinitialize scales from the
    // data.
    m_xMin = min;
    m_xMax = max;
    m_bLogX = logarithmic;
}

void CPEGraph::SetYScale(double min, double max, bool logarithmic) {
    m_yMin = min;
    m_yMax = max;
    m_bLogY = logarithmic;
}

void CPEGraph::ReportUnmapped() {
    QStringList numbers;
    {
        QMutexLocker lock(&g_reportedLock);
        // Numbers are collected under the lock and warned about after it is released. m_unmapped
        // is not cleared, but g_reported keeps repeats out.
        for (int property : m_unmapped) {
            if (g_reported.insert(property).second)
                numbers << QString::number(property);
        }
    }
    if (!numbers.isEmpty())
        qWarning("graph: properties without a meaning in Qt Charts (stored, not drawn): %s",
                 qPrintable(numbers.join(QStringLiteral(", "))));
}

void CPEGraph::PEreinitialize() {
    ReportUnmapped();
    QChart* chart = this->chart();
    // Every call rebuilds the chart from scratch, so series and axes from the last call are
    // removed first.
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes())
        chart->removeAxis(axis), delete axis;

    const int subsets = int(std::max(0L, PEnget(kSubsets)));
    const int points = int(std::max(0L, PEnget(kPoints)));
    const std::vector<double>& xs = m_arrays[kXData];
    const std::vector<double>& ys = m_arrays[kYData];
    const std::vector<double>& colors = m_arrays[kSubsetColors];
    const std::vector<double>& lineTypes = m_arrays[kSubsetLineTypes];

    // The bounds start inverted so that the first accepted point sets both ends; if no point is
    // accepted they stay inverted, and hasData is false.
    double xLo = std::numeric_limits<double>::max(), xHi = -xLo;
    double yLo = xLo, yHi = -xLo;
    std::vector<QLineSeries*> series;
    for (int s = 0; s < subsets; ++s) {
        auto* line = new QLineSeries;
        line->setName(s < m_subsetLabels.size() ? m_subsetLabels[s]
                                                : QStringLiteral("Subset %1").arg(s + 1));
        // Without a stored color, the hue steps by 47 degrees per subset: subset 1 gets 47, and
        // subset 8 gets 16 (376 mod 360).
        const QColor color = std::size_t(s) < colors.size()
                                 ? ColorOf(long(colors[std::size_t(s)]))
                                 : QColor::fromHsv((s * 47) % 360, 200, 180);
        const long type = std::size_t(s) < lineTypes.size() ? long(lineTypes[std::size_t(s)]) : 0;
        line->setPen(PenOf(color, type));
        for (int p = 0; p < points; ++p) {
            const std::size_t i = std::size_t(s) * std::size_t(points) + std::size_t(p);
            // When X data are short, the point index serves as x.
            const double x = i < xs.size() ? xs[i] : double(p);
            const double y = i < ys.size() ? ys[i] : kMissing;
            // Missing, non-finite and, on a log axis, non-positive values are left out, so the
            // line joins the neighbouring points.
            if (y == kMissing || !std::isfinite(y) || !std::isfinite(x))
                continue;
            if ((m_bLogY && y <= 0) || (m_bLogX && x <= 0))
                continue;
            line->append(x, y);
            xLo = std::min(xLo, x), xHi = std::max(xHi, x);
            yLo = std::min(yLo, y), yHi = std::max(yHi, y);
        }
        series.push_back(line);
        chart->addSeries(line);
    }
    const bool hasData = xLo <= xHi;
    if (!hasData)
        xLo = 0, xHi = 1, yLo = 0, yHi = 1;
    if (m_xMin < m_xMax)
        xLo = m_xMin, xHi = m_xMax;
    if (m_yMin < m_yMax) {
        yLo = m_yMin, yHi = m_yMax;
    } else if (!m_bLogY || yLo <= 0) {
        const double margin =
            yHi > yLo ? (yHi - yLo) * 0.05 : std::max(1e-12, std::fabs(yHi) * 0.05);
        yLo -= margin, yHi += margin;
    }
    // A single x, such as 3, is widened to 2.5..3.5 so that the axis range is not empty.
    if (xLo == xHi)
        xLo -= 0.5, xHi += 0.5;

    QAbstractAxis* xAxis = nullptr;
    if (!m_pointLabels.isEmpty()) {
        // A label is cut to the room since the one before: with many points
        // only every step-th is named.
        auto* categories = new QCategoryAxis;
        categories->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
        const int labelled = int(std::min<qsizetype>(m_pointLabels.size(), points));
        // The step is about labelled / 8 rounded up, so at most 8 labels appear: 20 labels give
        // step 3 and names at points 0, 3, ..., 18.
        const int step = std::max(1, (labelled + 7) / 8);
        auto xOf = [&](int p) {
            return std::size_t(p) < xs.size() ? xs[std::size_t(p)] : double(p);
        };
        if (labelled > 0)
            categories->setStartValue(xOf(0) - (labelled > step ? xOf(step) - xOf(0) : 1.0));
        for (int p = 0; p < labelled; p += step) {
            QString label = m_pointLabels[p];
            // A zero-width space is appended until the label is unique.
            while (categories->categoriesLabels().contains(label))
                label += QChar(0x200B); // the axis wants unique labels
            categories->append(label, xOf(p));
        }
        xAxis = categories;
    } else if (m_bLogX && xLo > 0) {
        xAxis = new QLogValueAxis;
    } else {
        xAxis = new QValueAxis;
    }
    xAxis->setRange(xLo, xHi);
    QAbstractAxis* yAxis = nullptr;
    if (m_bLogY && yLo > 0) {
        auto* log = new QLogValueAxis;
        log->setLabelFormat(QStringLiteral("%g"));
        yAxis = log;
    } else {
        auto* linear = new QValueAxis;
        linear->setLabelFormat(QStringLiteral("%g"));
        yAxis = linear;
    }
    yAxis->setRange(yLo, yHi);
    // Linear scales end and step at round numbers, so that the labels read
    // 0.02, not 0.0205325.
    for (QAbstractAxis* axis : {xAxis, yAxis})
        if (auto* linear = qobject_cast<QValueAxis*>(axis))
            linear->applyNiceNumbers();
    xAxis->setTitleText(m_strXTitle);
    yAxis->setTitleText(m_strYTitle);
    chart->addAxis(xAxis, Qt::AlignBottom);
    chart->addAxis(yAxis, Qt::AlignLeft);
    for (QLineSeries* line : series) {
        line->attachAxis(xAxis);
        line->attachAxis(yAxis);
    }
    // The legend is hidden with no subsets or more than 16.
    chart->legend()->setVisible(subsets > 0 && subsets <= 16);
    // Many names fit only one under the other.
    chart->legend()->setAlignment(subsets > 4 ? Qt::AlignRight : Qt::AlignBottom);
}

void CPEGraph::PEresetimage(int width, int height) {
    // A non-positive size falls back to the widget's size, and the image is at least 1×1.
    const QSize size = width > 0 && height > 0 ? QSize(width, height) : this->size();
    m_image = QImage(size.expandedTo(QSize(1, 1)), QImage::Format_ARGB32);
    m_image.fill(Qt::white);
    QPainter painter(&m_image);
    Render(&painter, QRectF(QPointF(0, 0), QSizeF(m_image.size())));
    viewport()->update();
}

void CPEGraph::Render(QPainter* painter, const QRectF& target) {
    // The chart is laid out at the target's size for the render, then its own size is restored.
    const QSize old = chart()->size().toSize();
    chart()->resize(target.size());
    scene()->render(painter, target, QRectF(QPointF(0, 0), target.size()));
    chart()->resize(old);
}

void CPEGraph::mousePressEvent(QMouseEvent* event) {
    QChartView::mousePressEvent(event);
    const QPointF at = mapToScene(event->position().toPoint());
    const QPointF inChart = chart()->mapFromScene(at);
    // A press outside the plot area leaves the previous hot spot in place and sends no
    // notification.
    if (!chart()->plotArea().contains(inChart))
        return;
    tagQOHOTSPOTDATA hit;
    hit.nHotSpotType = kHotSpotPlot;
    // The nearest point within 8 pixels wins. The test is `<=`, so on a tie the later series and
    // point win. s follows the order in which PEreinitialize added the series. p counts only the
    // points that were drawn, so after skipped values it is lower than the point's position in the
    // data.
    double best = 8.0 * 8.0; // pixels, squared
    const QList<QAbstractSeries*> all = chart()->series();
    for (int s = 0; s < all.size(); ++s) {
        const auto* line = qobject_cast<QLineSeries*>(all[s]);
        if (!line || !line->isVisible())
            continue;
        const QList<QPointF> pts = line->points();
        for (int p = 0; p < pts.size(); ++p) {
            const QPointF d = chart()->mapToPosition(pts[p], all[s]) - inChart;
            const double dist = d.x() * d.x() + d.y() * d.y();
            if (dist <= best) {
                best = dist;
                hit = {kHotSpotDataPoint, s, p};
            }
        }
    }
    m_hotSpot = hit;
    if (m_notify)
        m_notify(kClickNotification);
}
