#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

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

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont titleFont() const;

    QString title_;
    QString symbol_;
    QColor color_;
};

} // namespace kelmar
