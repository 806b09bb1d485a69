// Every control of every screen, in five looks (Arabic among them): a disabled control is
// drawn clearly fainter than the same control enabled, and a control that takes the
// keyboard shows where the keys are. The screens are built as the program builds them: the
// guide's five pages (the account card in both modes), every Settings section, the account
// sheet, the Edit, Clear All and folder dialogs, the tray panel and its backdrop chooser,
// the history window and the detail panel and its chooser. With KELMAR_CONTROL_SNAPSHOTS
// set to a folder, a picture of each screen is saved there, and of each control that
// fails, as it looked in both states.
#include "account-views/clipboard_account_pill.h"
#include "account-views/clipboard_account_sheet.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "account-views/clipboard_onboarding_account_card.h"
#include "account/clipboard_account_service.h"
#include "app/clipboard_main_content_view.h"
#include "app/clipboard_main_window.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "appearance/clipboard_application_style.h"
#include "drive-views/clipboard_onboarding_drive_card.h"
#include "history-views/clipboard_edit_copy_dialog.h"
#include "history-views/clipboard_history_actions.h"
#include "history-views/clipboard_item_detail_view.h"
#include "history-views/clipboard_menu_history_view.h"
#include "history/clipboard_model.h"
#include "onboarding/clipboard_onboarding_services.h"
#include "onboarding/clipboard_onboarding_view.h"
#include "platform/keychain.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "settings/clipboard_settings_presentation.h"
#include "settings/clipboard_settings_services.h"
#include "settings/clipboard_settings_sheet.h"
#include "translations/clipboard_l10n.h"
#include "updates-views/clipboard_updates_section.h"
#include "updates/tool_store.h"
#include "widgets/clipboard_file_folder_dialog.h"

#include "support/await_task.h"
#include "support/control_checks.h"
#include "support/dominant_color.h"
#include "support/hurried_animations.h"
#include "support/sanitizer_looks.h"
#include "support/settled_surface.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QAbstractAnimation>
#include <QAnimationGroup>
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTest>
#include <QTextEdit>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <ostream>

namespace kelmar {
namespace {

struct ControlLook {
    const char* name;
    const char* mode;
    const char* curated;
    const char* language;
};

const ControlLook controlLooks[] = {{"native-light", "Native Light", "", "en"},
                                    {"native-dark", "Native Dark", "", "en"},
                                    {"curated-light", "Curated", "Warm Ivory Pro", "en"},
                                    {"curated-dark", "Curated", "Linear Midnight", "en"},
                                    {"arabic", "Native Dark", "", "ar"}};

// Failures name the look, not its bytes.
void PrintTo(const ControlLook& look, std::ostream* out)
{
    *out << look.name;
}

using testing::inkKept;
using testing::inkOver;
using testing::isFocusableControl;
using testing::isUsableControl;
using testing::plainlyChangedPixels;

QString describeControl(const QWidget* control)
{
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    if (text.isEmpty())
        text = control->accessibleName();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(control->metaObject()->className()), text.left(40), control->objectName());
}





class ControlStates : public ::testing::TestWithParam<ControlLook> {
protected:
    // The program's animations run as ever, only sooner: each step waits for them to rest.
    testing::HurriedAnimations hurried_;

    void SetUp() override
    {
        previousStyle_ = QApplication::style()->name();
        QApplication::setStyle(new ClipboardApplicationStyle);
        previousFlashTime_ = QApplication::cursorFlashTime();
        QApplication::setCursorFlashTime(0); // a caret that does not blink is in every picture or none
        ClipboardL10n::install();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(GetParam().mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(GetParam().curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(GetParam().language));
        defaults.setBool(QLatin1String(Settings::copySound.name), false);
        defaults.setBool(QStringLiteral("clipboard.onboarding.completed"), true);
        // Nothing answers there: the account screens stay signed out and never wait.
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), QStringLiteral("https://127.0.0.1:9"));
        service_ = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("control-states")),
            std::make_shared<InMemoryKeychain>(), &defaults, [](const QUrl&, const std::function<void()>&) {}});
        testing::awaitTask(service_->account().start(false));
        model_ = std::make_unique<ClipboardModel>();
        ASSERT_TRUE(model_->storageIsReady());
        for (const char* text : {"alpha one", "{\"name\": \"kelmar\", \"count\": 42}", "a pinned line of text"})
            model_->add(ClipboardKind::text, QString::fromUtf8(text), QByteArray(text), QStringLiteral("txt"));
        model_->togglePin(model_->items().front());
        store_ = std::make_unique<ToolStore>(ToolStore::systemEnvironment());
        folder_ = qEnvironmentVariable("KELMAR_CONTROL_SNAPSHOTS");
        if (!folder_.isEmpty())
            QDir().mkpath(folder_);
    }

    void TearDown() override
    {
        ClipboardMainContentView::setServices({});
        ClipboardSettingsServices::setServices({});
        QApplication::setCursorFlashTime(previousFlashTime_);
        QApplication::setStyle(previousStyle_);
        UserDefaults::standard().setString(QStringLiteral("clipboard.theme.mode"), QStringLiteral("Native System"));
        UserDefaults::standard().setString(QStringLiteral("clipboard.language"), QStringLiteral("en"));
    }

    // Every control of the shown window, in this look.
    void checkEveryControl(QWidget& window, const QString& screen)
    {
        if (const QString only = qEnvironmentVariable("KELMAR_CONTROL_SCREENS");
            !only.isEmpty() && !screen.contains(QRegularExpression(only)))
            return;
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window)) << screen.toStdString();
        ASSERT_TRUE(testing::waitUntilSettled(window)) << screen.toStdString();
        // As after Tab: the styles draw their focus frames only once the keys moved the focus.
        window.setAttribute(Qt::WA_KeyboardFocusChange);
        const QString where = QString::fromLatin1(GetParam().name) + QStringLiteral(" / ") + screen;
        if (!folder_.isEmpty())
            window.grab().save(QDir(folder_).filePath(where.simplified().replace(QStringLiteral(" / "), QStringLiteral("-"))
                                                           .replace(QLatin1Char(' '), QLatin1Char('-'))
                                                       + QStringLiteral(".png")));
        int checked = 0;
        for (QWidget* control : window.findChildren<QWidget*>()) {
            if (!control->isVisibleTo(&window) || control->width() < 4 || control->height() < 4)
                continue;
            if (isUsableControl(control) && checkFaded(window, *control, where))
                ++checked;
            if (isFocusableControl(control) && control->isEnabled())
                checkFocusShown(window, *control, where);
        }
        EXPECT_GT(checked, 0) << where.toStdString() << ": no control found";
    }

    static void settle(QWidget& window)
    {
        QCoreApplication::processEvents();
        if (!testing::animationsRest(window)) {
            EXPECT_TRUE(testing::waitUntil([&window] { return testing::animationsRest(window); }, 5000));
            QCoreApplication::processEvents();
        }
    }

    // The control with a margin of what lies around it, as the window shows it.
    static QImage picture(QWidget& window, QWidget& control, int margin = 4)
    {
        for (QWidget* parent = control.parentWidget(); parent; parent = parent->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(parent); scroll && scroll->widget()
                                                                 && scroll->widget()->isAncestorOf(&control))
                scroll->ensureWidgetVisible(&control, 8, 8);
        const QRect place = QRect(control.mapTo(&window, QPoint(0, 0)), control.size())
                                .adjusted(-margin, -margin, margin, margin)
                            & window.rect();
        return window.grab(place).toImage().convertToFormat(QImage::Format_RGB32);
    }

    void keep(const QImage& a, const QImage& b, const QString& where, const QWidget& control)
    {
        if (folder_.isEmpty())
            return;
        const QImage both = testing::sideBySide(a, b);
        both.save(QDir(folder_).filePath(QStringLiteral("fault-%1-%2.png")
                                             .arg(QString(where).replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9]+")),
                                                                         QStringLiteral("-")),
                                                  control.objectName().isEmpty() ? QString::number(quintptr(&control), 16)
                                                                                 : control.objectName())));
    }

    // Disabled, the control lays clearly less on its surface than enabled, yet is there.
    bool checkFaded(QWidget& window, QWidget& control, const QString& where)
    {
        // The widget whose own switch disables the control: itself, or a group around it.
        QWidget* switched = &control;
        if (!control.isEnabled())
            while (switched && !switched->testAttribute(Qt::WA_Disabled))
                switched = switched->parentWidget();
        if (!switched || switched->isWindow())
            return false;
        const bool wasEnabled = switched->isEnabled();
        switched->setEnabled(true);
        settle(window);
        const QImage enabled = picture(window, control);
        switched->setEnabled(false);
        settle(window);
        const QImage disabled = picture(window, control);
        // Its title on its own face first; where that does not show the fading (a face that
        // fades, a surface that is not of one colour), what it lays on the surface without
        // it in each state, its place kept: what the surface paints for it (a chosen chip's
        // highlight) counts too.
        double kept = inkKept(enabled, disabled);
        QImage enabledGround;
        QImage disabledGround;
        if (kept > 0.8) {
            const QSizePolicy policy = control.sizePolicy();
            QSizePolicy keepingItsPlace = policy;
            keepingItsPlace.setRetainSizeWhenHidden(true);
            control.setSizePolicy(keepingItsPlace);
            control.hide();
            settle(window);
            disabledGround = picture(window, control);
            switched->setEnabled(true);
            settle(window);
            enabledGround = picture(window, control);
            control.show();
            control.setSizePolicy(policy);
            if (const double usable = inkOver(enabled, enabledGround); usable > 0)
                kept = std::min(kept, inkOver(disabled, disabledGround) / usable);
        }
        switched->setEnabled(wasEnabled);
        settle(window);
        EXPECT_LE(kept, 0.8) << where.toStdString() << ": " << describeControl(&control).toStdString()
                             << " looks the same disabled (" << kept << " of its ink kept)";
        EXPECT_GT(inkOver(disabled, testing::dominantColor(disabled, disabled.rect()).rgb()), 0)
            << where.toStdString() << ": " << describeControl(&control).toStdString() << " is gone when disabled";
        if (kept > 0.8)
            keep(enabled, disabled, where + QStringLiteral(" disabled"), control);
        return true;
    }

    // With the keys, the control shows it: a ring (or its like) changes plainly many pixels.
    void checkFocusShown(QWidget& window, QWidget& control, const QString& where)
    {
        if (QWidget* focused = QApplication::focusWidget())
            focused->clearFocus();
        settle(window);
        // With room for a frame the control lies in (a search field's).
        const QImage without = picture(window, control, 12);
        control.setFocus(Qt::TabFocusReason);
        settle(window);
        if (!control.hasFocus())
            return; // it passes the keys on (a container whose first child takes them)
        const QImage with = picture(window, control, 12);
        control.clearFocus();
        settle(window);
        const int perimeter = 2 * (std::min(control.width(), 400) + std::min(control.height(), 300));
        const int changed = plainlyChangedPixels(without, with);
        EXPECT_GE(changed, std::max(24, perimeter / 3))
            << where.toStdString() << ": " << describeControl(&control).toStdString() << " shows no focus (" << changed
            << " pixels change)";
        if (changed < std::max(24, perimeter / 3))
            keep(without, with, where + QStringLiteral(" focus"), control);
    }

    // A window of its own dressed in the stored look, holding one surface.
    static std::unique_ptr<QWidget> dressed(QWidget* surface, QSize size)
    {
        auto window = std::make_unique<QWidget>();
        new ClipboardAppearanceModifier(window.get());
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(surface);
        window->resize(size);
        window->show();
        return window;
    }

    ClipboardOnboardingServices onboardingServices()
    {
        ClipboardOnboardingServices services;
        services.accountCardContent = [this](QWidget* parent, bool entered) -> QWidget* {
            return new ClipboardOnboardingAccountCard(*service_, form_, parent, entered);
        };
        services.driveCardContent = [this](QWidget* parent) -> QWidget* {
            return new ClipboardOnboardingDriveCard(drive_, *model_, UserDefaults::standard(), parent);
        };
        return services;
    }

    void useSettingsServices()
    {
        ClipboardSettingsServices services;
        services.makeAccountSection = [this](ClipboardModel& model, QWidget* parent) -> QWidget* {
            return new ClipboardKelmarAccountSettings(model, *service_, drive_, parent);
        };
        services.makeUpdatesSection = [this](QWidget* parent, ClipboardUpdateInstallError error) -> QWidget* {
            return new ClipboardUpdatesSection(*store_, parent, std::move(error));
        };
        ClipboardSettingsServices::setServices(std::move(services));
    }

    void useMainContentServices()
    {
        ClipboardMainContentServices services;
        services.makeAccountPill = [this](std::function<void()> open, QWidget* parent) -> QWidget* {
            return new ClipboardAccountPill(service_->account(), std::move(open), parent);
        };
        ClipboardMainContentView::setServices(std::move(services));
    }

    ClipboardMenuHistoryViewContract trayContract()
    {
        ClipboardMenuHistoryViewContract contract;
        contract.model = model_.get();
        contract.historyHeight = 365;
        contract.popoverHeight = 500;
        contract.showDetail = [](const ClipboardRecord&) {};
        return contract;
    }

    QString previousStyle_;
    int previousFlashTime_ = 0;
    std::unique_ptr<ClipboardAccountService> service_;
    ClipboardDriveSummary drive_;
    std::shared_ptr<ClipboardOnboardingAccountCard::FormState> form_ =
        std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    std::unique_ptr<ClipboardModel> model_;
    std::unique_ptr<ToolStore> store_;
    QString folder_;
};

TEST_P(ControlStates, EveryControlOfEveryScreenShowsWhenItIsDisabledAndWhenItHasTheKeys)
{
    // The guide, page by page; on the last page the account card in both of its modes.
    {
        auto* guide = new ClipboardOnboardingView(*model_, [] {}, onboardingServices());
        guide->setReduceMotion(true);
        auto window = dressed(guide, {1000, 720});
        for (int page = 0; page < 5; ++page) {
            checkEveryControl(*window, QStringLiteral("guide page %1").arg(page + 1));
            if (page < 4)
                guide->findChild<QAbstractButton*>(QStringLiteral("onboardingNext"))->click();
        }
        auto* card = guide->findChild<ClipboardOnboardingAccountCard*>();
        ASSERT_NE(card, nullptr);
        card->setCreatingAccount(true);
        checkEveryControl(*window, QStringLiteral("guide account card, create"));
    }
    // Every Settings section.
    useSettingsServices();
    for (const QString& section : ClipboardSettingsPresentation::sections()) {
        auto* sheet = new ClipboardSettingsSheet(*model_, section, [](const QString&) {}, [] {});
        auto window = dressed(sheet, {ClipboardSettingsSheet::sheetWidth + 40, ClipboardSettingsSheet::sheetHeight + 40});
        checkEveryControl(*window, QStringLiteral("Settings ") + section);
    }
    // The account sheet.
    {
        auto* sheet = new ClipboardAccountSheet(*model_, *service_, drive_, [] {});
        auto window = dressed(sheet, {700, 660});
        checkEveryControl(*window, QStringLiteral("account sheet"));
    }
    // The history window, and the dialogs it opens.
    useMainContentServices();
    {
        ClipboardMainWindow window([this] { return new ClipboardMainContentView(*model_, nullptr); });
        window.resize(1100, 720);
        window.show();
        checkEveryControl(window, QStringLiteral("history window"));
        auto* history = static_cast<ClipboardMainContentView*>(window.centralWidget())->historyView();
        ASSERT_NE(history, nullptr);
        auto* edit = ClipboardEditCopyDialog::openFor(*model_, model_->items().back(), history);
        checkEveryControl(*edit, QStringLiteral("Edit dialog"));
        edit->reject();
        history->confirmClear();
        QMessageBox* clear = history->clearConfirmation();
        ASSERT_NE(clear, nullptr);
        checkEveryControl(*clear, QStringLiteral("Clear All dialog"));
        clear->reject();
    }
    // The folder dialog.
    {
        ClipboardFolderDialogOptions options;
        options.title = QStringLiteral("Choose Folder");
        options.message = QStringLiteral("Choose the folder where your screenshots are saved.");
        ClipboardFileFolderDialog chooser(options);
        chooser.open();
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(testing::waitUntil([&] {
            for (QWidget* top : QApplication::topLevelWidgets())
                if ((dialog = qobject_cast<QFileDialog*>(top)) && dialog->isVisible())
                    return true;
            return false;
        }, 5000));
        checkEveryControl(*dialog, QStringLiteral("folder dialog"));
        dialog->reject();
    }
    // The tray panel, its backdrop chooser, the detail panel and its chooser.
    {
        const ClipboardMenuHistoryViewContract contract = trayContract();
        ClipboardMenuHistoryView panel(contract);
        panel.show();
        checkEveryControl(panel, QStringLiteral("tray panel"));
        panel.setShowingBackgroundSettings(true);
        checkEveryControl(panel, QStringLiteral("tray panel backdrop"));
    }
    {
        ClipboardItemDetailView detail(*model_, model_->items().front(), 420, [](bool) {});
        detail.show();
        checkEveryControl(detail, QStringLiteral("detail panel"));
        detail.gearButton()->click();
        checkEveryControl(detail, QStringLiteral("detail panel backdrop"));
    }
}

INSTANTIATE_TEST_SUITE_P(Looks, ControlStates,
                         ::testing::ValuesIn(testing::looksToWalk(controlLooks, {"native-light", "curated-light", "arabic"})),
                         [](const ::testing::TestParamInfo<ControlLook>& info) {
                             QString name = QString::fromLatin1(info.param.name);
                             return name.remove(QLatin1Char('-')).toStdString();
                         });

} // namespace
} // namespace kelmar
