/*
 * Captures the text a widget draws by rendering it onto a paint device whose engine records each
 * drawTextItem call and paints nothing. drawnText returns those runs. drawnLinesLeftToRight groups
 * the runs by rounded baseline and orders them by x to rebuild the visible lines.
 * wordsBrokenAcrossLines then reads those lines back as one text to find words split at a line
 * end.
 */
#include "support/drawn_text.h"

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>
#include <QWidget>

#include <algorithm>
#include <map>

namespace kelmar::testing {
namespace {

// A paint engine that keeps the text it is asked to draw and draws nothing.
class TextRecordingEngine final : public QPaintEngine {
public:
    // Claiming every feature keeps QPainter from emulating operations on the engine's behalf, so
    // text arrives here as text items.
    TextRecordingEngine() : QPaintEngine(QPaintEngine::AllFeatures) {}

    QList<DrawnRun> runs;

    bool begin(QPaintDevice*) override { return true; }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawPath(const QPainterPath&) override {}
    void drawTextItem(const QPointF& at, const QTextItem& item) override
    {
        // The position comes in painter coordinates; mapping it through the painter's transform
        // places runs of offset children in the widget's coordinates.
        runs.append({painter()->transform().map(at), item.width(), item.text(),
                     item.renderFlags().testFlag(QTextItem::RightToLeft), item.font()});
    }
    Type type() const override { return QPaintEngine::User; }
};

class TextRecordingDevice final : public QPaintDevice {
public:
    TextRecordingDevice(QSize size, int dpi) : size_(size), dpi_(dpi) {}

    // This is mutable because paintEngine() is const but must hand out an engine that records.
    mutable TextRecordingEngine engine;

    QPaintEngine* paintEngine() const override { return &engine; }

protected:
    // Reporting the widget's size and logical DPI lets fonts and layouts measure as they do on
    // screen.
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth: return size_.width();
        case PdmHeight: return size_.height();
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY: return dpi_;
        case PdmDepth: return 32;
        case PdmDevicePixelRatio: return 1;
        // The scaled ratio is the device pixel ratio times devicePixelRatioFScale(), and that
        // ratio is 1 here.
        case PdmDevicePixelRatioScaled: return static_cast<int>(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    QSize size_;
    int dpi_;
};

bool isInvisibleMark(QChar c)
{
    // Other_Format covers zero-width joiners and the bidi isolates and embeddings, which show
    // nothing.
    return c.category() == QChar::Other_Format;
}

} // namespace

QString DrawnRun::shownLeftToRight() const
{
    QString shown = text;
    // Right-to-left runs are stored in logical order, so reversing them gives the screen order:
    // "abc" stored shows as "cba".
    if (rightToLeft)
        std::reverse(shown.begin(), shown.end());
    shown.removeIf(isInvisibleMark);
    return shown;
}

QList<DrawnRun> drawnText(QWidget& widget)
{
    TextRecordingDevice device(widget.size(), widget.logicalDpiY());
    // Only DrawChildren is passed, without DrawWindowBackground, so the background is not painted.
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.engine.runs;
}

QStringList drawnLinesLeftToRight(const QList<DrawnRun>& runs)
{
    // std::map keeps baselines in ascending order, so lines come out top to bottom; runs whose y
    // rounds to the same integer share a line.
    std::map<int, QList<DrawnRun>> lines; // by baseline
    for (const DrawnRun& run : runs)
        lines[qRound(run.at.y())].append(run);
    QStringList shown;
    for (auto& [baseline, line] : lines) {
        // A stable sort keeps runs that start at the same x in the order they were drawn.
        std::stable_sort(line.begin(), line.end(), [](const DrawnRun& a, const DrawnRun& b) { return a.at.x() < b.at.x(); });
        QString text;
        for (const DrawnRun& run : line)
            text += run.shownLeftToRight();
        shown << text;
    }
    return shown;
}

QStringList wordsBrokenAcrossLines(const QStringList& lines, const QStringList& words)
{
    QList<qsizetype> breaks;
    // The loop records where each line ends in the joined text: lines "abc" and "def" give 3 and
    // 6.
    qsizetype read = 0;
    for (const QString& line : lines) {
        read += line.size();
        breaks << read;
    }
    const QString text = lines.join(QString());
    QStringList broken;
    for (const QString& word : words) {
        // Every occurrence of the word is tried until one is found broken. A break counts only
        // strictly inside the word: "cd" at 2, of length 2, holds break 3 and is broken, while a
        // break at 4 would fall at its end.
        for (qsizetype at = text.indexOf(word); at >= 0 && !broken.contains(word); at = text.indexOf(word, at + 1)) {
            if (std::any_of(breaks.cbegin(), breaks.cend(),
                            [&](qsizetype end) { return end > at && end < at + word.size(); }))
                broken << word;
        }
    }
    return broken;
}

} // namespace kelmar::testing
