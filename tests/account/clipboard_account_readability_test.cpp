// The account sheet, the login devices sheet, the pill, the footer button and the guide's
// account card signed out, busy and signed in, in a curated theme, the light and dark
// desktop looks and Arabic (right to left): texts keep 4.5:1 against what they lie on and
// are not cut. With
// KELMAR_ACCOUNT_SNAPSHOTS set to a folder, the pictures are saved there to be looked at.
#include "account-views/clipboard_account_footer_button.h"
#include "account/clipboard_account_origins.h"
#include "account-views/clipboard_account_pill.h"
#include "account/clipboard_account_service.h"
#include "account-views/clipboard_account_sheet.h"
#include "account-views/clipboard_drive_summary.h"
#include "account-views/clipboard_kelmar_account_settings.h"
#include "account-views/clipboard_login_devices_sheet.h"
#include "account-views/clipboard_onboarding_account_card.h"

#include "appearance/clipboard_appearance_modifier.h"
#include "widgets/clipboard_in_window_modal.h"
#include "appearance/clipboard_contrast.h"
#include "history/clipboard_model.h"
#include "onboarding/clipboard_onboarding_services.h"
#include "onboarding/clipboard_onboarding_view.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_tilt_effect.h"
#include "platform/keychain.h"
#include "platform/user_defaults.h"
#include "support/await_task.h"
#include "support/dominant_color.h"
#include "support/fake_identity_server.h"
#include "support/fake_vendor_server.h"
#include "support/readable_texts.h"
#include "support/sanitizer_looks.h"
#include "support/settled_surface.h"
#include "support/temporary_home.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QLabel>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

namespace kelmar {
namespace {

using testing::awaitTask;
using testing::dominantColor;
using testing::FakeIdentityServer;
using testing::FakeVendorServer;

// One look a case is run in: its name (used in file names and traces), the stored theme mode, the
// interface language, and the curated theme written to settings.
struct Look {
    const char* name;
    const char* mode;
    const char* language;
    const char* curated; // the guide's theme, which colours its account card
};

// Four looks: a curated theme, the light and dark desktop looks, and Arabic for right-to-left
// layout in a curated theme.
const Look looks[] = {
    {"curated", "Curated", "en", "Linear Midnight"},
    {"native-light", "Native Light", "en", "Warm Ivory Pro"},
    {"native-dark", "Native Dark", "en", "Nordic Frost"},
    {"arabic", "Curated", "ar", "Linear Midnight"},
};

// Checks every readable label on a picture of the surface: it is not cut, and its text colour
// keeps at least ClipboardContrast::forText against the colour that fills most of its area in the
// picture.
void checkLabels(QWidget& surface, const QImage& shot, const std::string& where)
{
    for (QLabel* label : surface.findChildren<QLabel*>()) {
        // Labels that are hidden, empty, show a pixmap or carry their own style sheet are skipped,
        // since their drawn colours need not come from the palette read below.
        if (!label->isVisibleTo(&surface) || label->text().isEmpty() || !label->pixmap().isNull()
            || !label->styleSheet().isEmpty())
            continue;
        const QRect area(label->mapTo(&surface, QPoint(0, 0)), label->size());
        // A label whose centre lies outside the surface, such as one scrolled away, is left out;
        // for a label at 10,20 of size 100 by 16 the centre 60,28 must lie within the surface.
        if (!QRect(QPoint(0, 0), surface.size()).contains(area.center()))
            continue;
        // A single-line label is cut when it is narrower than its size hint; a wrapping one when
        // it is shorter than it needs at its width; both allow one pixel of rounding.
        if (!label->wordWrap())
            EXPECT_GE(label->width(), label->sizeHint().width() - 1) << where << ": cut \"" << label->text().toStdString() << "\"";
        else
            EXPECT_GE(label->height(), label->heightForWidth(label->width()) - 1)
                << where << ": cut \"" << label->text().toStdString() << "\"";
        // The background is measured from the picture rather than read from a palette, so tints
        // and glass under the label count.
        const QColor background = dominantColor(shot, area);
        const QColor text = label->palette().color(QPalette::WindowText);
        EXPECT_GE(ClipboardContrast::ratio(text, background), ClipboardContrast::forText)
            << where << ": \"" << label->text().left(40).toStdString() << "\" " << text.name(QColor::HexArgb).toStdString()
            << " on " << background.name().toStdString();
    }
}

class AccountReadability : public ::testing::TestWithParam<Look> {
protected:
    FakeVendorServer server;
    FakeIdentityServer identity{QStringLiteral("readability-key")};
    ClipboardModel model;
    ClipboardDriveSummary drive;
    std::unique_ptr<ClipboardAccountService> service;
    // When the variable is set, every picture taken by look() is also saved in that folder for a
    // person to look at.
    QString folder = QString::fromLocal8Bit(qgetenv("KELMAR_ACCOUNT_SNAPSHOTS"));

    void SetUp() override
    {
        // The look is written to the shared settings before the service is built, so the service
        // and every view made later read this case's theme, language and addresses.
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(QStringLiteral("clipboard.theme.mode"), QString::fromLatin1(GetParam().mode));
        defaults.setString(QStringLiteral("clipboard.theme.curated"), QString::fromLatin1(GetParam().curated));
        defaults.setString(QStringLiteral("clipboard.language"), QString::fromLatin1(GetParam().language));
        defaults.setString(QLatin1String(Settings::vendorOrigin.name), server.origin().toString());
        defaults.setString(QLatin1String(Settings::identityOrigin.name), identity.origin().toString());
        // Each look gets its own account folder and an in-memory keyring, and a browser opener
        // that does nothing.
        service = std::make_unique<ClipboardAccountService>(ClipboardAccountService::Dependencies{
            QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("readability-%1").arg(QString::fromLatin1(GetParam().name))),
            std::make_shared<InMemoryKeychain>(), &defaults, [](const QUrl&, const std::function<void()>&) {}});
        awaitTask(service->account().start(false));
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }

    // `settle` false takes the picture at once, before any reply can arrive.
    void look(QWidget& surface, const QString& state, bool settle = true)
    {
        // The picture's file name joins the surface's object name, the look's name and the state,
        // e.g. "account-buttons-arabic-signed-in".
        const QImage shot = testing::readability::showAndPicture(
            surface, settle, folder,
            QStringLiteral("%1-%2-%3").arg(surface.objectName(), QString::fromLatin1(GetParam().name), state));
        checkLabels(surface, shot, std::string(GetParam().name) + " / " + state.toStdString());
    }
};

TEST_P(AccountReadability, EveryStateIsReadableAndUncut)
{
    ClipboardAccountSheet sheet(model, *service, drive, [] {});
    // A strip holding the account pill and footer button at 560 by 44, with the appearance
    // modifier, stands for the window's footer row where both are shown.
    auto strip = std::make_unique<QWidget>();
    strip->setObjectName(QStringLiteral("account-buttons"));
    strip->resize(560, 44);
    new ClipboardAppearanceModifier(strip.get());
    auto* row = new QHBoxLayout(strip.get());
    row->addWidget(new ClipboardAccountPill(service->account(), [] {}, strip.get()));
    row->addWidget(new ClipboardAccountFooterButton(service->account(), drive, strip.get()));
    row->addStretch(1);

    look(sheet, QStringLiteral("signed-out"));
    look(*strip, QStringLiteral("signed-out"));

    // Busy: an e-mail sign-in is under way.
    server.answer(QStringLiteral("/api/fetcher/email-signin"), 200,
                  FakeVendorServer::authReply(QString(64, QLatin1Char('a')), "u1", "Ada Lovelace", "ada@example.com"));
    // The sign-in is started but not awaited, so the account is still working when the sheet is
    // pictured.
    auto signIn = service->account().signIn(QStringLiteral("ada@example.com"), QStringLiteral("correct horse battery"));
    ASSERT_TRUE(service->account().working());
    look(sheet, QStringLiteral("busy"), false);
    // Still working after the picture, which shows the picture caught the busy state and not the
    // reply.
    EXPECT_TRUE(service->account().working());
    awaitTask(std::move(signIn));
    ASSERT_TRUE(service->account().isSignedIn()) << qPrintable(service->account().message());

    // Drive state and shown backup options make the signed-in sheet list its drive rows too.
    drive.setState({true, false, QStringLiteral("Google Drive backup is up to date"), QStringLiteral("ada@gmail.com")});
    for (auto* settings : sheet.findChildren<ClipboardKelmarAccountSettings*>())
        settings->setShowBackupOptions(true);
    look(sheet, QStringLiteral("signed-in"));
    look(*strip, QStringLiteral("signed-in"));

    // A failed Google sign-in says why under Connect Google Drive, the options closed.
    drive.setState({false, false, QStringLiteral("Sign-in failed: The Google sign-in page did not answer."), QString()});
    for (auto* settings : sheet.findChildren<ClipboardKelmarAccountSettings*>())
        settings->setShowBackupOptions(false);
    auto* status = sheet.findChild<QLabel*>(QStringLiteral("clipboard-drive-status"));
    ASSERT_NE(status, nullptr);
    // Scrolls the drive status into view; otherwise its centre may lie outside the sheet and
    // checkLabels would skip it.
    for (QScrollArea* scroll : sheet.findChildren<QScrollArea*>())
        if (scroll->widget() && scroll->widget()->isAncestorOf(status))
            scroll->ensureWidgetVisible(status);
    look(sheet, QStringLiteral("drive-failed"));

    // Two login devices, the current one and another, so the devices sheet shows both kinds of
    // row.
    server.answer(QStringLiteral("/api/fetcher/activity"), 200,
                  R"({"devices":[{"id":"1","device":"Macmini9,1","platform":"Linux","location":"Oslo","maskedIP":"10.0.x.x",)"
                  R"("loginAt":"2025-03-04T08:15:30.250Z","current":true,"provider":"google.com"},)"
                  R"({"id":"2","device":"ThinkPad","platform":"Linux","location":"Bergen",)"
                  R"("loginAt":"2025-03-05T08:15:30.250Z","current":false}]})");
    ClipboardLoginDevicesSheet devices(service->account(), {});
    devices.show();
    // The devices sheet loads its list from the server; the picture waits, up to ten seconds,
    // until it has.
    ASSERT_TRUE(testing::waitUntil([&] { return devices.loaded(); }, 10000));
    look(devices, QStringLiteral("signed-in"));
}

// The guide's account card on the guide's background inside its glass card.
TEST_P(AccountReadability, GuideAccountCardIsReadableAndUncut)
{
    // The guide's colours, as the guide takes them from the stored look.
    const OnboardingStyle style =
        OnboardingStyle::forStoredLook(ClipboardAppTheme::resolve(QString::fromLatin1(GetParam().curated)));
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("guide-account-card"));
    // Arabic lays the page out right to left, as the guide does for that language.
    page->setLayoutDirection(QString::fromLatin1(GetParam().language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    // The page fills its background from the guide's palette, so the measured background is the
    // guide's colour and not an unpainted one.
    page->setAutoFillBackground(true);
    style.applyPalette(page.get());
    page->resize(460, 520);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    auto form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    auto* card = new ClipboardOnboardingAccountCard(*service, form);
    layout->addWidget(OnboardingBlocks::glassCard(style.accent, false, card, style, true, page.get()));
    layout->addStretch(1);

    service->setBrowserMessage(QStringLiteral("Enter your email and password to sign in."));
    look(*page, QStringLiteral("signed-out"));

    // Busy: an account creation is under way, with its hint and its status.
    QJsonObject firebase;
    firebase.insert(QStringLiteral("apiKey"), QStringLiteral("readability-key"));
    QJsonObject config;
    config.insert(QStringLiteral("configured"), true);
    config.insert(QStringLiteral("firebase"), firebase);
    server.answer(QStringLiteral("/api/auth/config"), 200, QJsonDocument(config).toJson());
    server.answer(QStringLiteral("/api/auth/profile-draft"), 200, "{}");
    card->setCreatingAccount(true);
    card->nameField()->setText(QStringLiteral("Ada Lovelace"));
    card->emailField()->setText(QStringLiteral("ada@example.com"));
    const QString words = QStringLiteral("tiny red boats sail home");
    auto creation = service->createAccount(QStringLiteral("Ada Lovelace"), QStringLiteral("ada@example.com"), words, words);
    ASSERT_TRUE(service->isAccountCreationActive());
    // Pictured at once, while the creation is still active, as the assertion just above requires.
    look(*page, QStringLiteral("busy"), false);
    awaitTask(std::move(creation));
    look(*page, QStringLiteral("created"));

    // Unreached: the longest failure, with the pass phrases given back to their fields.
    quint16 closedPort = 0;
    {
        // The probe takes a free local port and frees it again at the end of this block, so
        // requests sent there find nothing listening.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closedPort = probe.serverPort();
    }
    // The vendor address now points at the closed port; the submit below fails as unreached, the
    // longest failure text.
    UserDefaults::standard().setString(QLatin1String(Settings::vendorOrigin.name),
                                       QStringLiteral("https://127.0.0.1:%1").arg(closedPort));
    card->passwordField()->setText(words);
    card->confirmationField()->setText(words);
    card->submitButton()->click();
    // The failure may take a while to arrive, hence the twenty-second wait.
    ASSERT_TRUE(testing::waitUntil([&] { return !service->isAccountCreationActive(); }, 20000));
    // The pass phrase is given back to its field after the failure, so the user need not type it
    // again.
    EXPECT_EQ(card->passwordField()->text(), words);
    look(*page, QStringLiteral("unreached"));
    // The shared settings point back at the fake server, so the sign-in below reaches it.
    UserDefaults::standard().setString(QLatin1String(Settings::vendorOrigin.name), server.origin().toString());

    server.answer(QStringLiteral("/api/fetcher/email-signin"), 200,
                  FakeVendorServer::authReply(QString(64, QLatin1Char('c')), "u1", "Ada Lovelace", "ada@example.com"));
    awaitTask(service->account().signIn(QStringLiteral("ada@example.com"), words));
    ASSERT_TRUE(service->account().isSignedIn());
    service->setBrowserMessage(QStringLiteral("Signed in successfully."));
    look(*page, QStringLiteral("signed-in"));
}

// Signed in for this run only (no secret store): the signed-in card says so, readable
// and uncut in every look. And the account sheet opened in the window with the keys on
// its first control (pictured for a person to look at).
TEST_P(AccountReadability, ASessionForThisRunOnlyIsToldAndTheSheetOpensWithTheKeys)
{
    auto keychain = std::make_shared<InMemoryKeychain>();
    // A keyring that is never available makes the sign-in last for this run only, which is what
    // the card and sheet must say.
    keychain->failWith(KeychainStatus::notAvailable);
    UserDefaults& defaults = UserDefaults::standard();
    // A second service, with its own folder and this failing keyring, is kept apart from the
    // fixture's service.
    ClipboardAccountService unkept(ClipboardAccountService::Dependencies{
        QDir(testing::TemporaryHome::path()).filePath(QStringLiteral("readability-unkept-%1").arg(QString::fromLatin1(GetParam().name))),
        keychain, &defaults, [](const QUrl&, const std::function<void()>&) {}});
    awaitTask(unkept.account().start(false));
    // The guide's colours, as the guide takes them from the stored look.
    const OnboardingStyle style =
        OnboardingStyle::forStoredLook(ClipboardAppTheme::resolve(QString::fromLatin1(GetParam().curated)));
    auto page = std::make_unique<QWidget>();
    page->setObjectName(QStringLiteral("guide-account-card"));
    page->setLayoutDirection(QString::fromLatin1(GetParam().language) == QLatin1String("ar") ? Qt::RightToLeft : Qt::LeftToRight);
    page->setAutoFillBackground(true);
    style.applyPalette(page.get());
    page->resize(460, 520);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    auto* card = new ClipboardOnboardingAccountCard(unkept, std::make_shared<ClipboardOnboardingAccountCard::FormState>());
    layout->addWidget(OnboardingBlocks::glassCard(style.accent, false, card, style, true, page.get()));
    layout->addStretch(1);
    server.answer(QStringLiteral("/api/fetcher/email-signin"), 200,
                  FakeVendorServer::authReply(QString(64, QLatin1Char('d')), "u1", "Ada Lovelace", "ada@example.com"));
    card->emailField()->setText(QStringLiteral("ada@example.com"));
    card->passwordField()->setText(QStringLiteral("correct horse battery"));
    card->submitButton()->click();
    // The sign-in is sent through the card's own submit button, and the case waits up to ten
    // seconds for it.
    ASSERT_TRUE(testing::waitUntil([&] { return unkept.account().isSignedIn(); }, 10000));
    ASSERT_TRUE(card->sessionOnlyLabel()->isVisibleTo(card));
    look(*page, QStringLiteral("signed-in-this-run-only"));
    // The account sheet (Settings' Kelmar Account alike) opened after that sign-in says so too.
    ClipboardAccountSheet unkeptSheet(model, unkept, drive, [] {});
    const auto* settings = unkeptSheet.findChild<ClipboardKelmarAccountSettings*>();
    ASSERT_NE(settings, nullptr);
    ASSERT_TRUE(settings->sessionOnlyRow()->isVisibleTo(&unkeptSheet));
    look(unkeptSheet, QStringLiteral("signed-in-this-run-only"));

    // The window pictures below are only for a person to look at, so without a snapshot folder
    // they are skipped.
    if (folder.isEmpty())
        return;
    QWidget window;
    window.setObjectName(QStringLiteral("account-sheet-opened"));
    window.resize(1190, 750);
    new ClipboardAppearanceModifier(&window);
    auto* pill = new ClipboardAccountPill(service->account(), [] {}, &window);
    pill->move(1000, 12);
    window.show();
    // The window must be active before focus is set, or the focus checks below would see no focus
    // widget.
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // The pill has the keys as the sheet opens; the modal must take them onto its own first
    // control.
    pill->setFocus(Qt::MouseFocusReason);
    auto* modal = new ClipboardInWindowModal([] {}, new ClipboardAccountSheet(model, *service, drive, [] {}), &window);
    EXPECT_TRUE(modal->isAncestorOf(QApplication::focusWidget()));
    ASSERT_TRUE(testing::waitUntilSettled(window));
    window.grab().save(QStringLiteral("%1/account-sheet-opened-%2.png").arg(folder, QString::fromLatin1(GetParam().name)));
    // Tab gives Done the keys: its ring shows on the accent in every look.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), modal->findChild<QPushButton*>(QStringLiteral("clipboard-account-done")));
    ASSERT_TRUE(testing::waitUntilSettled(window));
    window.grab().save(QStringLiteral("%1/account-sheet-done-focused-%2.png").arg(folder, QString::fromLatin1(GetParam().name)));
}

// The real guide places the card on its last page; the picture of the whole page is
// saved with the others. (The card's form outliving a rebuild of the page is tested
// with the card itself: rebuilding the guide here makes Qt's font fallback keep
// fontconfig memory past the end of the process under the leak checker.)
TEST_P(AccountReadability, GuideLastPageShowsTheAccountCard)
{
    ClipboardOnboardingServices services;
    int starts = 0;
    // Counts the guide's calls to start the account; the guide shown below is expected to make
    // exactly one.
    services.startAccount = [&starts] { ++starts; };
    auto form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    services.accountCardContent = [this, form](QWidget* parent, bool entered) -> QWidget* {
        return new ClipboardOnboardingAccountCard(*service, form, parent, entered);
    };
    ClipboardOnboardingView guide(model, [] {}, services);
    guide.setObjectName(QStringLiteral("guide-last-page"));
    guide.resize(1190, 750);
    guide.show();
    EXPECT_EQ(starts, 1);
    // Four clicks on Next go from the first page to the page with the account card.
    for (int page = 0; page < 4; ++page)
        guide.findChild<QPushButton*>(QStringLiteral("onboardingNext"))->click();
    auto* card = guide.findChild<ClipboardOnboardingAccountCard*>();
    ASSERT_NE(card, nullptr);
    card->emailField()->setText(QStringLiteral("ada@example.com"));
    // A typed address and a browser message put text in the card before the whole page is
    // pictured.
    service->setBrowserMessage(QStringLiteral("Enter your email and password to sign in."));
    ASSERT_TRUE(testing::waitUntilSettled(guide));
    const QImage shot = guide.grab().toImage();
    if (!folder.isEmpty())
        shot.save(QStringLiteral("%1/guide-last-page-%2.png").arg(folder, QString::fromLatin1(GetParam().name)));
}

// On the guide's last page at the window's first size, the account card in "Create
// Account" is taller than the page area shows: it is drawn at its own size (the page
// scrolls) and a click where a field is drawn lands in that field.
TEST_P(AccountReadability, GuideAccountCardTakesClicksWhereItsFieldsAreDrawn)
{
    ClipboardOnboardingServices services;
    auto form = std::make_shared<ClipboardOnboardingAccountCard::FormState>();
    services.accountCardContent = [this, form](QWidget* parent, bool entered) -> QWidget* {
        return new ClipboardOnboardingAccountCard(*service, form, parent, entered);
    };
    ClipboardOnboardingView guide(model, [] {}, services);
    guide.resize(1190, 750);
    guide.show();
    for (int page = 0; page < 4; ++page)
        guide.findChild<QPushButton*>(QStringLiteral("onboardingNext"))->click();
    auto* card = guide.findChild<ClipboardOnboardingAccountCard*>();
    ASSERT_NE(card, nullptr);
    // Create Account mode makes the card taller than the page area, the case this test is about.
    QTest::mouseClick(card->findChild<QPushButton*>(QStringLiteral("onboardingAccountCreateMode")), Qt::LeftButton);
    ASSERT_TRUE(testing::waitUntilSettled(guide));
    QWidget* frame = card->parentWidget();
    // The card's frame is drawn through a tilt effect, so where a field appears depends on the
    // effect's transform, not only on its geometry.
    auto* effect = qobject_cast<OnboardingTiltEffect*>(frame->graphicsEffect());
    ASSERT_NE(effect, nullptr);

    // Maps a field's centre into the frame, through the tilt transform, and then into the guide's
    // coordinates, giving the point where the field is drawn.
    const auto drawnAt = [&](QWidget* field) {
        const QPointF inFrame = field->mapTo(frame, field->rect().center());
        return frame->mapTo(&guide, effect->transform().map(inFrame).toPoint());
    };
    const auto typeAtDrawnPlace = [&](QLineEdit* field, const QString& text) {
        // The page scrolls the field into view, as a person would.
        auto* area = guide.findChild<QScrollArea*>(QStringLiteral("onboardingPageArea"));
        area->ensureWidgetVisible(field);
        ASSERT_TRUE(testing::waitUntilSettled(guide));
        // The drawn card must be at least as large as the frame, allowing half a pixel, so the
        // page scrolls it instead of shrinking it.
        const QRectF drawnCard = effect->transform().mapRect(QRectF(frame->rect()));
        EXPECT_GE(drawnCard.width(), frame->width() - 0.5) << "the card is drawn smaller than it is";
        EXPECT_GE(drawnCard.height(), frame->height() - 0.5) << "the card is drawn smaller than it is";
        const QPoint point = drawnAt(field);
        // The click goes to whatever widget the guide finds at the drawn point, as a real click
        // would.
        QWidget* hit = guide.childAt(point);
        ASSERT_NE(hit, nullptr);
        QTest::mouseClick(hit, Qt::LeftButton, {}, hit->mapFrom(&guide, point));
        // Keys go to whatever has focus, so the text lands in the right field only if the click
        // focused it; the checks below confirm each field.
        QTest::keyClicks(QApplication::focusWidget(), text);
    };
    typeAtDrawnPlace(card->nameField(), QStringLiteral("Ada"));
    typeAtDrawnPlace(card->emailField(), QStringLiteral("ada@example.com"));
    typeAtDrawnPlace(card->passwordField(), QStringLiteral("long enough words"));
    EXPECT_EQ(card->nameField()->text(), QStringLiteral("Ada"));
    EXPECT_EQ(card->emailField()->text(), QStringLiteral("ada@example.com"));
    EXPECT_EQ(card->passwordField()->text(), QStringLiteral("long enough words"));
    if (!folder.isEmpty())
        guide.grab().save(QStringLiteral("%1/guide-create-account-%2.png").arg(folder, QString::fromLatin1(GetParam().name)));
}

INSTANTIATE_TEST_SUITE_P(Looks, AccountReadability,
                         ::testing::ValuesIn(testing::looksToWalk(looks, {"curated", "native-light", "arabic"})),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             std::string name = info.param.name;
                             // gtest parameter names may only hold letters, digits and
                             // underscores, so "native-light" becomes "native_light".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace kelmar
