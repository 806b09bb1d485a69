#pragma once

#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace kelmar {

// A row's preview: up to two lines of the text, the second ending in "…" when the text
// goes on (see previewLines). The lines are worked out once for each width the row
// takes, never for a size hint, and the widget asks for the height of the lines shown.
class ClipboardPreviewText final : public QWidget {
    Q_OBJECT

public:
    explicit ClipboardPreviewText(const QString& text, QWidget* parent = nullptr);

    QString text() const { return text_; }
    // The lines shown, joined by a line feed.
    QString shownText() const { return lines_.join(QLatin1Char('\n')); }
    int lineCount() const { return std::max<int>(1, static_cast<int>(lines_.size())); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void layOut();

    QString text_;
    QStringList lines_;
    int laidOutWidth_ = -1;
};

} // namespace kelmar
