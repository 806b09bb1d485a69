#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

class QPainter;

namespace kelmar {

// A small coloured capsule with a symbol and a word (the word is an English
// interface text, shown translated; an empty word shows the symbol alone).
class ClipboardTypeBadge final : public QWidget {
    Q_OBJECT

public:
    ClipboardTypeBadge(const QString& title, const QString& symbol, const QColor& color, QWidget* parent = nullptr);

    void setContent(const QString& title, const QString& symbol, const QColor& color);
    QString title() const { return title_; }
    QString symbol() const { return symbol_; }
    QColor color() const { return color_; }
    // The word as shown, in the interface language.
    QString shownTitle() const;

    // The size and the look of a badge with that word as shown, in a font derived from
    // `base`; the badge widget and the list delegates draw through these.
    static QSize sizeFor(const QFont& base, const QString& shownTitle);
    static void paint(QPainter& painter, const QRectF& area, const QFont& base, const QString& shownTitle,
                      const QString& symbol, const QColor& color, Qt::LayoutDirection direction, qreal pixelRatio);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    static QFont titleFont(const QFont& base);
    static void drawBadge(QPainter& painter, const QRectF& area, const QFont& base, const QString& shownTitle,
                          const QString& symbol, const QColor& color, Qt::LayoutDirection direction, qreal pixelRatio);

    QString title_;
    QString symbol_;
    QColor color_;
};

} // namespace kelmar
