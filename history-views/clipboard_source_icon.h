#pragma once

#include "history/clipboard_record.h"

#include <QWidget>

class QPainter;

namespace kelmar {

// A square that shows the icon of the application a record was copied from, or the
// symbol of the record's kind (at 55 % of the side, in the secondary text colour) when
// no icon is found.
class ClipboardSourceIcon final : public QWidget {
    Q_OBJECT

public:
    ClipboardSourceIcon(const ClipboardRecord& item, int size, QWidget* parent = nullptr);

    void setItem(const ClipboardRecord& item);
    const ClipboardRecord& item() const { return item_; }
    int side() const { return size_; }
    // True when the application's icon is shown, false for the kind symbol.
    bool showsApplicationIcon() const;
    // The kind symbol's point size for a side: side * 0.55.
    static double symbolPointSize(int size) { return size * 0.55; }

    // Draws the icon of the item's application, or its kind symbol in the colour given,
    // into the square.
    static void paint(QPainter& painter, const QRect& area, const ClipboardRecord& item, const QColor& symbolColor,
                      qreal pixelRatio);
    // The kind symbol's colour on a widget: its text colour at 55 %, readable over its backgrounds.
    static QColor symbolColor(const QWidget* widget);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ClipboardRecord item_;
    int size_;
};

} // namespace kelmar
