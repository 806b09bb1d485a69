#pragma once

#include "app/clipboard_panel_backdrop.h"

#include <QPalette>

#include <QPointer>
#include <QWidget>

namespace kelmar {

// The borderless window of the tray panel and of the detail panel beside it: a
// frameless tool window above ordinary windows, kept out of the taskbar, with rounded
// corners, painted behind its content as its backdrop decides. It hosts one content
// widget at a time. Escape closes it through `escapePressed`.
class ClipboardDetailPanel final : public QWidget {
    Q_OBJECT

public:
    static constexpr int cornerRadius = 12;

    explicit ClipboardDetailPanel(QWidget* parent = nullptr);

    // The content (the "content view controller"): replaces and deletes the previous one.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    // Drops the content; the window stays.
    void dropContent();

    void setBackdrop(const ClipboardPanelBackdrop::Decision& backdrop);
    const ClipboardPanelBackdrop::Decision& backdrop() const { return backdrop_; }

    // The colour painted behind the content; transparent for a clear backdrop. The
    // window background is the one of the look the content is dressed in (its theme's
    // light or dark), not the desktop's.
    QColor backdropColor() const;

Q_SIGNALS:
    void escapePressed();
    void closing();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateShape();
    // The palette of the content's look, else the panel's own.
    QPalette lookPalette() const;

    QPointer<QWidget> content_;
    // The surface the content's appearance modifier dresses, whose palette is the look.
    QPointer<QWidget> lookSurface_;
    ClipboardPanelBackdrop::Decision backdrop_;
    // The size the mask was cut for: the panel opens at the same size again and again.
    QSize maskSize_;
};

} // namespace kelmar
