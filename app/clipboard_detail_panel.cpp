#include "app/clipboard_detail_panel.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "platform/desktop_windows.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QRegion>
#include <QVBoxLayout>

namespace kelmar {

ClipboardDetailPanel::ClipboardDetailPanel(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint)
{
    // Mapping it does not take the focus; the panels ask for the keyboard themselves when
    // they open for typing (the tray panel, the detail panel shown from it).
    setAttribute(Qt::WA_ShowWithoutActivating);
    // An alpha channel, so a clear backdrop can show the desktop where a compositor runs.
    setAttribute(Qt::WA_TranslucentBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

void ClipboardDetailPanel::setContent(QWidget* content)
{
    if (content == content_)
        return;
    dropContent();
    content_ = content;
    lookSurface_ = nullptr;
    if (!content_)
        return;
    layout()->addWidget(content_);
    // The content's look (its theme's palette) is the panel's too, and repaints it.
    if (auto* modifier = content_->findChild<ClipboardAppearanceModifier*>()) {
        lookSurface_ = qobject_cast<QWidget*>(modifier->parent());
        connect(modifier, &ClipboardAppearanceModifier::appearanceChanged, this, qOverload<>(&QWidget::update));
    }
    update();
}

void ClipboardDetailPanel::dropContent()
{
    if (!content_)
        return;
    QWidget* old = content_;
    content_ = nullptr;
    lookSurface_ = nullptr;
    layout()->removeWidget(old);
    old->hide();
    old->deleteLater();
}

void ClipboardDetailPanel::setBackdrop(const ClipboardPanelBackdrop::Decision& backdrop)
{
    if (backdrop == backdrop_)
        return;
    backdrop_ = backdrop;
    update();
}

QColor ClipboardDetailPanel::backdropColor() const
{
    switch (backdrop_.fill) {
    case ClipboardPanelBackdrop::Fill::clear:
        return QColor(Qt::transparent);
    case ClipboardPanelBackdrop::Fill::solid:
        return backdrop_.solidColor;
    case ClipboardPanelBackdrop::Fill::windowBackground:
        break;
    }
    return lookPalette().color(QPalette::Window);
}

QPalette ClipboardDetailPanel::lookPalette() const
{
    return lookSurface_ ? lookSurface_->palette() : palette();
}

void ClipboardDetailPanel::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    // An area clear of the rounded edge (a step of the monitoring dot's pulse) is the
    // backdrop's colour alone: the outline is not shaped again for it.
    constexpr int inset = cornerRadius + 1;
    if (rect().adjusted(inset, inset, -inset, -inset).contains(event->rect())) {
        painter.fillRect(event->rect(), backdropColor());
        return;
    }
    painter.fillRect(rect(), Qt::transparent);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    painter.fillPath(shape, backdropColor());
    // A hairline edge, so the panel stands apart from a window of the same colour behind it.
    QColor edge = lookPalette().color(QPalette::WindowText);
    edge.setAlphaF(0.18);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setPen(QPen(edge, 1));
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), cornerRadius, cornerRadius);
}

void ClipboardDetailPanel::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        Q_EMIT escapePressed();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipboardDetailPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    updateShape();
}

void ClipboardDetailPanel::showEvent(QShowEvent* event)
{
    // Window managers forget the hint whenever a window is hidden: give it again before mapping.
    DesktopWindows::setSkipTaskbar(this, true);
    updateShape();
    QWidget::showEvent(event);
}

void ClipboardDetailPanel::closeEvent(QCloseEvent* event)
{
    Q_EMIT closing();
    QWidget::closeEvent(event);
}

void ClipboardDetailPanel::updateShape()
{
    // Without a compositor the corners cannot be see-through: cut them off instead.
    if (DesktopWindows::hasCompositingManager()) {
        clearMask();
        return;
    }
    if (maskSize_ == size() && !mask().isEmpty())
        return;
    maskSize_ = size();
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), cornerRadius, cornerRadius);
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

} // namespace kelmar

#include "moc_clipboard_detail_panel.cpp"
