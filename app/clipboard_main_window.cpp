#include "app/clipboard_main_window.h"

#include "app/clipboard_activation_policy.h"
#include "app/clipboard_app_delegate.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_native_menu_localization.h"
#include "appearance/clipboard_notification_center.h"
#include "platform/user_defaults.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QVBoxLayout>

namespace kelmar {

ClipboardMainWindow::ClipboardMainWindow(const ContentFactory& contentFactory, QWidget* parent) : QMainWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QLatin1String(identifier));
    setWindowTitle(QLatin1String(title));
    resize(defaultWidth, defaultHeight);

    fileMenu_ = menuBar()->addMenu(QStringLiteral("File"));
    settings_ = fileMenu_->addAction(QString());
    settings_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Comma));
    fileMenu_->addSeparator();
    continueInMenuBar_ = fileMenu_->addAction(QString());
    quit_ = fileMenu_->addAction(QString());
    quit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));

    connect(settings_, &QAction::triggered, this, [] {
        ClipboardNotificationCenter::shared().post(QLatin1String(ClipboardNotificationCenter::showSettingsName));
    });
    connect(continueInMenuBar_, &QAction::triggered, this, [] { ClipboardAppDelegate::continueInMenuBar(); });
    connect(quit_, &QAction::triggered, this, [] {
        ClipboardAppDelegate::completeQuitRequested = true;
        ClipboardAppDelegate::terminate();
    });

    // Full screen is offered only while the setting allows it: the Window menu is in the
    // menu bar only then (see setFullScreenAllowed()).
    windowMenu_ = new QMenu(this);
    fullScreen_ = windowMenu_->addAction(QString());
    fullScreen_->setCheckable(true);
    fullScreen_->setShortcut(QKeySequence(Qt::Key_F11));
    // On the window too, so the key works with the menu bar hidden in full screen.
    addAction(fullScreen_);
    connect(fullScreen_, &QAction::triggered, this, [this] {
        if (isFullScreen())
            showNormal();
        else
            showFullScreen();
    });
    setFullScreenAllowed(false);

    ClipboardNativeMenuLocalization::addMenu(menuBar());
    applyLanguage();
    Settings::onChange(UserDefaults::standard(), Settings::language, this, [this] { applyLanguage(); });

    if (contentFactory)
        setCentralWidget(contentFactory());
}

QList<ClipboardMainWindow*> ClipboardMainWindow::all()
{
    QList<ClipboardMainWindow*> windows;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<ClipboardMainWindow*>(widget))
            windows.append(window);
    return windows;
}

void ClipboardMainWindow::dropContent()
{
    if (QWidget* content = takeCentralWidget()) {
        content->hide();
        content->deleteLater();
    }
}

void ClipboardMainWindow::centreOnMainScreen()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void ClipboardMainWindow::setFullScreenAllowed(bool allowed)
{
    if (!allowed && isFullScreen())
        showNormal();
    fullScreen_->setEnabled(allowed);
    QAction* entry = windowMenu_->menuAction();
    const bool shown = menuBar()->actions().contains(entry);
    if (allowed && !shown)
        menuBar()->addAction(entry);
    else if (!allowed && shown)
        menuBar()->removeAction(entry);
}

void ClipboardMainWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::WindowStateChange && fullScreen_)
        fullScreen_->setChecked(isFullScreen());
    QMainWindow::changeEvent(event);
}

void ClipboardMainWindow::closeEvent(QCloseEvent* event)
{
    // The user's close (from the window manager) of the last window without a tray
    // minimises it instead; closes the program asks for itself go through.
    if (event->spontaneous() && ClipboardAppDelegate::keepsWindowWithoutTray(this)) {
        event->ignore();
        return;
    }
    Q_EMIT willClose(this);
    QMainWindow::closeEvent(event);
}

void ClipboardMainWindow::showEvent(QShowEvent* event)
{
    // The taskbar hint goes on before the window is mapped.
    ClipboardActivationPolicy::applyTo(this);
    QMainWindow::showEvent(event);
}

void ClipboardMainWindow::applyLanguage()
{
    // The command titles are translated each time the language changes; a language
    // without a table shows the English titles.
    const QString language = ClipboardLanguage::storedCode();
    setLocale(ClipboardLanguage::locale(language));
    setLayoutDirection(ClipboardLanguage::layoutDirection(language));
    settings_->setText(ClipboardL10n::string(QStringLiteral("Settings"), language));
    continueInMenuBar_->setText(ClipboardL10n::string(QStringLiteral("Continue in System Tray"), language));
    quit_->setText(ClipboardL10n::string(QStringLiteral("Quit Kelmar Clipboard History"), language));
    fullScreen_->setText(ClipboardL10n::string(QStringLiteral("Full Screen"), language));
    // Out of the menu bar part of the time, so its title is kept here.
    windowMenu_->setTitle(ClipboardL10n::string(QStringLiteral("Window"), language));
    ClipboardNativeMenuLocalization::update(menuBar(), language);
}

QWidget* makePlaceholderMainContent()
{
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("clipboard-main-content-placeholder"));
    new ClipboardAppearanceModifier(content);
    auto* layout = new QVBoxLayout(content);
    // The product's name, shown as it stands.
    auto* title = new QLabel(QLatin1String(ClipboardMainWindow::title), content);
    title->setAlignment(Qt::AlignCenter);
    QFont font = title->font();
    font.setPointSizeF(font.pointSizeF() * 1.6);
    font.setBold(true);
    title->setFont(font);
    layout->addWidget(title);
    return content;
}

} // namespace kelmar

#include "moc_clipboard_main_window.cpp"
