#include "app/clipboard_status_item.h"

#include "appearance/clipboard_icon.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "history-views/clipboard_ui_artwork.h"
#include "platform/localized_text.h"
#include "platform/user_defaults.h"

#include <QAction>
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace kelmar {
namespace {

// The application's artwork; without it, the clipboard symbol in white on a blue rounded
// square, legible on light and dark trays.
QIcon statusIcon()
{
    QIcon icon;
    if (const auto& artwork = ClipboardUIArtwork::image()) {
        icon.addPixmap(QPixmap::fromImage(*artwork));
        return icon;
    }
    for (const int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath square;
        const qreal inset = size / 16.0;
        square.addRoundedRect(QRectF(inset, inset, size - 2 * inset, size - 2 * inset), size / 4.5, size / 4.5);
        painter.fillPath(square, QColor(0x2F, 0x7C, 0xF6));
        const int glyph = qRound(size * 0.7);
        const int offset = (size - glyph) / 2;
        painter.drawPixmap(offset, offset, ClipboardIcon::pixmap(QStringLiteral("clipboard.fill"), Qt::white, glyph));
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

ClipboardStatusItem::ClipboardStatusItem(QObject* parent) : QObject(parent)
{
    icon_ = new QSystemTrayIcon(statusIcon(), this);
    // The product's name, shown as it stands.
    icon_->setToolTip(KELMAR_AS_IS("Kelmar Clipboard History"));

    menu_ = new QMenu;
    openHistory_ = menu_->addAction(QString());
    menu_->addSeparator();
    quit_ = menu_->addAction(QString());
    connect(openHistory_, &QAction::triggered, this, &ClipboardStatusItem::openFullHistoryRequested);
    connect(quit_, &QAction::triggered, this, &ClipboardStatusItem::quitRequested);
    icon_->setContextMenu(menu_);
    retitle();
    Settings::onChange(UserDefaults::standard(), Settings::language, this, [this] { retitle(); });

    connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Each click counts: a quick second click arrives as a double click.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Q_EMIT clicked();
        clickedFrame_.reset();
        watchIconWindow();
    });
    icon_->show();
    watchIconWindow();
}

ClipboardStatusItem::~ClipboardStatusItem()
{
    icon_->hide();
    delete menu_;
}

void ClipboardStatusItem::watchIconWindow()
{
    // Qt's window for an icon in an XEmbed tray, made once a tray is there (none where
    // the icon goes to a StatusNotifierItem host).
    if (iconWindow_)
        return;
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->inherits("QSystemTrayIconSys")) {
            iconWindow_ = window;
            window->installEventFilter(this);
            return;
        }
}

bool ClipboardStatusItem::eventFilter(QObject* watched, QEvent* event)
{
    // Qt activates the icon as the button goes down. Where the press landed on the screen
    // less where it landed in the icon is where the icon lies: asking the X server where a
    // window embedded in the tray lies would hold the opening up until it answers.
    if (watched == iconWindow_
        && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)) {
        const auto* press = static_cast<const QMouseEvent*>(event);
        const QPoint origin = (press->globalPosition() - press->position()).toPoint();
        clickedFrame_ = QRect(origin, iconWindow_->size());
    } else if (watched == iconWindow_ && event->type() == QEvent::MouseButtonRelease) {
        clickedFrame_.reset(); // a press Qt did not take for an activation
    }
    return QObject::eventFilter(watched, event);
}

std::optional<QRect> ClipboardStatusItem::buttonFrame() const
{
    if (clickedFrame_ && icon_->isVisible())
        return clickedFrame_;
    const QRect frame = icon_->geometry();
    if (!icon_->isVisible() || frame.isEmpty())
        return std::nullopt;
    return frame;
}

bool ClipboardStatusItem::isVisible() const { return icon_->isVisible(); }

void ClipboardStatusItem::retitle()
{
    const QString language = ClipboardLanguage::storedCode();
    openHistory_->setText(ClipboardL10n::string(QStringLiteral("Open Full History"), language));
    quit_->setText(ClipboardL10n::string(QStringLiteral("Quit Kelmar Clipboard History"), language));
    menu_->setLayoutDirection(ClipboardLanguage::layoutDirection(language));
}

} // namespace kelmar

#include "moc_clipboard_status_item.cpp"
