#pragma once

#include "history-views/clipboard_pro_filter.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QPixmap>
#include <QPushButton>
#include <QRectF>
#include <QWidget>

#include <optional>

namespace kelmar {

class ClipboardAnimation;

// How a chip's label fits its width in a font: on one line, else on two, else cut on the
// second line.
struct ClipboardChipLabelFit final {
    QFont font;
    QStringList lines;

    static ClipboardChipLabelFit of(const QString& text, const QFont& font, int width);
};

// How the chips of a bar share its width, all in one font size: each on one line as wide
// as its label, at the full size or a little smaller (down to 85 %), the room left shared
// out evenly; when even that does not fit, each as narrow as its label allows on two lines,
// at the largest of those sizes where all fit; narrower still, at the smallest size in
// widths after their labels, cut where they must be.
struct ClipboardChipBarFit final {
    QList<int> widths;
    QList<ClipboardChipLabelFit> labels;
    int chipHeight = 0;

    static constexpr double smallestScale = 0.85;
    static constexpr int horizontalPadding = 4;
    static constexpr int verticalPadding = 7;
    // `width` is the room for the chips and the `spacing` between them.
    static ClipboardChipBarFit of(const QStringList& texts, const QFont& font, int width, int spacing);
};

// One filter chip: a checkable, mutually exclusive button whose label is drawn as the
// bar fits it (ClipboardChipBarFit), semibold while chosen, and framed by the accent while
// it has the keyboard focus. The chip bar draws the chosen chip's highlight.
class ClipboardFilterChip final : public QPushButton {
public:
    explicit ClipboardFilterChip(QWidget* parent = nullptr);

    // The label's font at full size (the weight follows the chosen state).
    QFont labelFont() const;
    ClipboardChipLabelFit labelFit() const { return fit_; }
    void setLabelFit(ClipboardChipLabelFit fit);

    QSize sizeHint() const override;

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardChipLabelFit fit_;
};

// The filter chips at the top of the history window's sidebar: one chip per filter,
// sharing the bar's width (ClipboardChipBarFit), on a faint rounded bar. The chosen chip lies on an accent
// highlight (fill 0.18, border 0.55, a soft accent shadow) that slides from chip to chip
// on a spring (response 0.35 s, damping 0.82), or moves at once with reduced motion.
class ClipboardFilterChipBar final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardFilterChipBar(QWidget* parent = nullptr);

    ClipboardProFilter filter() const { return filter_; }
    // Chooses the chip (the user's click chose it already); the highlight slides there.
    void setFilter(ClipboardProFilter filter);
    // Reads the chips' titles again in the interface language.
    void retranslate();
    // The chips' colours follow the surface's accent and text colours.
    void followColours();

    const QList<ClipboardFilterChip*>& chips() const { return chips_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The highlight as it is drawn now, and whether it slides.
    QRectF highlightRect() const { return highlight_; }
    bool isHighlightMoving() const;

Q_SIGNALS:
    void chosen(kelmar::ClipboardProFilter filter);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF chosenChipRect() const;
    void updateChips();
    // The fit of the chips for a width of the bar (kept while the texts and font stay).
    const ClipboardChipBarFit& fitFor(int width) const;
    void placeChips();

    QList<ClipboardFilterChip*> chips_;
    ClipboardProFilter filter_ = ClipboardProFilter::all;
    QRectF highlight_;
    ClipboardAnimation* slide_ = nullptr;
    // The bar and the highlight (with its shadow) as drawn last, kept while their sizes
    // and colours stay: the highlight is drawn again at every frame of its slide.
    QPixmap bar_;
    QPixmap highlightPicture_;
    QString barLook_;
    QString highlightLook_;
    // By width: the window's layout asks for several (its size hints and the bar's own
    // width) each time it is laid out, and one kept fit was made again at every turn.
    mutable QHash<int, ClipboardChipBarFit> fits_;
    mutable QStringList fitTexts_;
    mutable QFont fitFont_;
};

} // namespace kelmar
