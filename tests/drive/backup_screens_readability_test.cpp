// The Google Drive backup screen and the guide's Drive card not connected, while
// loading, with a backup of 5,000 items opened and after a failure, in a curated theme,
// the light and dark desktop looks, Arabic (right to left) and Polish (three plural
// forms): texts keep their contrast against what they lie on. With KELMAR_BACKUP_SNAPSHOTS
// set to a folder, the pictures are saved there to be looked at.
#include "drive-views/clipboard_google_backup_settings.h"
#include "drive-views/clipboard_onboarding_drive_card.h"

#include "account-views/clipboard_drive_summary.h"
#include "appearance/clipboard_app_theme.h"
#include "appearance/clipboard_appearance_modifier.h"
#include "drive-views/clipboard_backup_records_model.h"
#include "drive-views/clipboard_backup_records_view.h"
#include "drive-views/clipboard_backup_thumbnails.h"
#include "drive/clipboard_google_drive_sync.h"
#include "history/clipboard_sync_scheduler.h"
#include "history/cloud_clipboard_archive_files.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "simulated_machine.h"
#include "support/await_task.h"
#include "support/readable_texts.h"
#include "support/sanitizer_looks.h"
#include "support/wait_until.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QScrollArea>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::awaitTask;
using testing::FakeGoogleServer;
using testing::SimulatedMachine;

// One parameter set. The name labels picture files and failure messages, while mode, curated and
// language are written into the user defaults by SetUp.
struct Look {
    const char* name;
    const char* mode;
    const char* language;
    const char* curated;
};

// The suite is instantiated from what testing::looksToWalk returns for this table and the three
// names passed to it below, so not every entry need run.
const Look looks[] = {
    {"curated", "Curated", "en", "Linear Midnight"},
    {"native-light", "Native Light", "en", "Warm Ivory Pro"},
    {"native-dark", "Native Dark", "en", "Nordic Frost"},
    {"arabic", "Curated", "ar", "Linear Midnight"},
    {"polish", "Curated", "pl", "Linear Midnight"},
};

// Encodes a solid 320×200 image as PNG bytes in memory, so image records carry a real picture for
// the thumbnail decoder to work on.
QByteArray photo(const QColor& color)
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A dated backup of `count` items: texts from a few applications and some photos.
QByteArray bigArchive(int count)
{
    // Every 25th item is a photo, so 5,000 items hold 200 photos (0, 25, …, 4975), and the rest
    // are texts.
    CloudClipboardArchive archive;
    const QStringList sources{u"Text Editor"_s, u"Firefox"_s, u"Terminal"_s};
    const QByteArray picture = photo(QColor(0x3A, 0x7B, 0xD5));
    for (int i = 0; i < count; ++i) {
        CloudClipboardRecord record;
        record.id = QUuid::createUuid();
        // Items are one minute apart, so item 4999 is 299,940 seconds after item 0.
        record.createdAt = Timestamp::fromUnixSeconds(1735689600.0 + i * 60.0);
        if (i % 25 == 0) {
            record.kind = ClipboardKind::image;
            record.preview = u"Screenshot %1"_s.arg(i);
            record.payload = picture;
        } else {
            record.preview = u"Backed-up note number %1 with enough words to wrap onto a second line in a narrow card"_s.arg(i);
            record.payload = record.preview.toUtf8();
            // Only texts whose index is not a multiple of three get a source, so only "Firefox"
            // and "Terminal" are ever used, for example i = 26 gives 26 % 3 = 2, "Terminal"; entry
            // 0 is never picked.
            if (i % 3)
                record.sourceApp = sources.at(i % 3);
        }
        archive.records.push_back(std::move(record));
    }
    return archive.encoded();
}

// A fresh fake server and simulated machine are built for each test and look. The snapshot folder
// stays empty unless the environment variable names one.
class BackupScreensReadability : public ::testing::TestWithParam<Look> {
protected:
    FakeGoogleServer server;
    SimulatedMachine machine{server, u"looks"_s};
    QString folder = QString::fromLocal8Bit(qgetenv("KELMAR_BACKUP_SNAPSHOTS"));

    // The theme and language defaults are written before the test body constructs any widget.
    void SetUp() override
    {
        machine.activate();
        UserDefaults& defaults = UserDefaults::standard();
        defaults.setString(u"clipboard.theme.mode"_s, QString::fromLatin1(GetParam().mode));
        defaults.setString(u"clipboard.theme.curated"_s, QString::fromLatin1(GetParam().curated));
        defaults.setString(u"clipboard.language"_s, QString::fromLatin1(GetParam().language));
        if (!folder.isEmpty())
            QDir().mkpath(folder);
    }

    // Only the "ar" language is laid out right to left.
    Qt::LayoutDirection direction() const
    {
        return QString::fromLatin1(GetParam().language) == "ar"_L1 ? Qt::RightToLeft : Qt::LeftToRight;
    }

    // The picture is named surface-look-state, for example "backup-screen-arabic-loading", and
    // failures are labelled "arabic / loading".
    void look(QWidget& surface, const QString& state, bool settle = true)
    {
        testing::readability::showAndPicture(surface, settle, folder,
                                             u"%1-%2-%3"_s.arg(surface.objectName(), QString::fromLatin1(GetParam().name), state));
        testing::readability::expectAllReadable(testing::readability::shownIn(surface),
                                                QString::fromLatin1(GetParam().name) + u" / "_s + state);
    }
};

TEST_P(BackupScreensReadability, TheBackupScreenInEveryState)
{
    // Not connected and nothing listed.
    machine.keychain()->deletePassword(ClipboardDriveConnection::keychainService, ClipboardDriveConnection::keychainAccount);
    // The stored password was just deleted, so the engine comes up unconnected.
    machine.startEngine();
    ASSERT_FALSE(machine.engine().connection().isConnected());

    // A 900×1500 scroll area whose content resizes with it. The screen sits at the top of a
    // margined column, with a stretch below it.
    auto surface = std::make_unique<QScrollArea>();
    surface->setObjectName(u"backup-screen"_s);
    surface->setLayoutDirection(direction());
    surface->resize(900, 1500);
    surface->setWidgetResizable(true);
    // The appearance modifier is attached to the surface before the screen is built into it.
    new ClipboardAppearanceModifier(surface.get());
    auto* screen = new ClipboardGoogleBackupSettings(machine.model(), machine.engine());
    auto* content = new QWidget;
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(screen);
    layout->addStretch(1);
    surface->setWidget(content);
    look(*surface, u"empty"_s);

    // Connected, with a dated backup of 5,000 items on Drive; opening it downloads.
    (void)machine.keychain()->addPassword(ClipboardDriveConnection::keychainService, ClipboardDriveConnection::keychainAccount,
                                          "refresh-looks");
    // The stored-token flag is set next to the keychain password, so the restarted engine sees a
    // full sign-in.
    machine.engineDefaults().setBool(Settings::key(Settings::googleDriveTokenStored), true); // as a sign-in records it
    // The first screen was built on machine.engine(), so it is torn down before the engine is
    // started again.
    surface.reset();
    machine.startEngine();
    ASSERT_TRUE(machine.engine().connection().isConnected());
    server.setAccountEmail(u"ada@example.com"_s, u"73400320"_s);
    server.addFile(u"Kelmar Clipboard Snapshot 2025-03-01T10:00:00Z 1A2B3C4D.json"_s,
                   {{QString::fromUtf8(CloudClipboardArchiveFiles::archiveMarkerKey), u"1"_s}}, bigArchive(5000));
    // The screen is rebuilt exactly as before, but it is shown this time before the listing is
    // awaited, so it is live while the backup list loads.
    surface = std::make_unique<QScrollArea>();
    surface->setObjectName(u"backup-screen"_s);
    surface->setLayoutDirection(direction());
    surface->resize(900, 1500);
    surface->setWidgetResizable(true);
    new ClipboardAppearanceModifier(surface.get());
    screen = new ClipboardGoogleBackupSettings(machine.model(), machine.engine());
    content = new QWidget;
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->addWidget(screen);
    layout->addStretch(1);
    surface->setWidget(content);
    surface->show();
    // Waits up to 10 s until listing has ended and found the backup. On failure it prints the
    // engine's status.
    ASSERT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing() && !machine.engine().files().backups().isEmpty(); }, 10000))
        << machine.engine().activity().status().toStdString();
    // The open is started but not awaited, so the "loading" picture is taken while it runs, and
    // with settle false.
    auto opening = machine.engine().browser().openBackup(machine.engine().files().backups().front());
    ASSERT_TRUE(testing::waitUntil([&] { return machine.engine().activity().isSyncing(); }, 5000));
    look(*surface, u"loading"_s, false);
    awaitTask(std::move(opening));
    ASSERT_EQ(machine.engine().browser().previewRecords().size(), 5000u);
    // The first photo's thumbnail is decoded in the background.
    const std::vector<CloudClipboardRecord>& listed = machine.engine().browser().previewRecords();
    // The first record that is an image and carries a payload, taken from the engine's own list.
    const auto firstPhoto = std::find_if(listed.begin(), listed.end(),
                                         [](const CloudClipboardRecord& record) { return isImageKind(record.kind) && record.payload; });
    ASSERT_NE(firstPhoto, listed.end());
    // The predicate holds a reference into `listed`, which must stay alive and unchanged for as
    // long as the wait polls it.
    const auto thumbnailOf = [](const CloudClipboardRecord& record) {
        return [&record] { return ClipboardBackupThumbnails::shared().thumbnail(record).has_value(); };
    };
    ASSERT_TRUE(testing::waitUntil(thumbnailOf(*firstPhoto), 10000));
    look(*surface, u"5000-items"_s);
    // Scrolls to the bottom so the lower part of the long list is pictured too.
    surface->verticalScrollBar()->setValue(surface->verticalScrollBar()->maximum());
    look(*surface, u"5000-items-lower"_s);

    // A photo's card with its thumbnail, and an expanded text preview.
    ClipboardBackupRecordsModel* records = screen->recordsModel();
    // Row 24 is taken as a photo: the wait below fails unless its thumbnail appears once the row
    // is scrolled to the top.
    screen->recordCards()->scrollTo(records->index(24), QAbstractItemView::PositionAtTop);
    ASSERT_TRUE(testing::waitUntil(thumbnailOf(records->recordAt(24)), 10000));
    // Row 26's text is expanded for one picture, then row 24's photo for the next.
    records->setExpandedRecord(records->recordAt(26).id);
    look(*surface, u"5000-items-preview"_s);
    records->setExpandedRecord(records->recordAt(24).id);
    look(*surface, u"5000-items-photo"_s);

    // A failed listing.
    server.failNextDriveRequest(500, R"({"error":{"message":"Backend Error"}})");
    awaitTask(machine.engine().browser().refreshBackups());
    ASSERT_TRUE(machine.engine().activity().status().startsWith(u"Could not load backups: "_s));
    // Scrolls back to the top before the error picture.
    surface->verticalScrollBar()->setValue(0);
    look(*surface, u"error"_s);
    // No request may be left in flight when the engine goes.
    EXPECT_TRUE(testing::waitUntil([&] { return !machine.engine().activity().isSyncing(); }, 10000));

    // With automatic sync off, a copy saved after a round: the status says it waits. The
    // screen shows the settings the engine uses (every item backed up, not pinned ones only).
    machine.engineDefaults().setBool(u"clipboard.autoSync"_s, false);
    Settings::write(UserDefaults::standard(), Settings::cloudPinnedOnly, false);
    {
        // The scope guard unregisters the scheduler when the block ends, even when an ASSERT
        // inside returns early.
        ClipboardSyncScheduler::registerScheduler(&machine.engine().round());
        const auto unregister = qScopeGuard([] { ClipboardSyncScheduler::registerScheduler(nullptr); });
        awaitTask(machine.engine().round().syncNow(machine.model()));
        const QString claim = machine.engine().activity().status();
        // Either status counts as a successful round.
        ASSERT_TRUE(claim.startsWith(u"Synced "_s) || claim == u"Google Drive backup is up to date"_s) << claim.toStdString();
        // A copy added after the round must move the status to the waiting text within 10 s.
        machine.model().add(ClipboardKind::text, u"copied after the round"_s, QByteArray("copied after the round"), u"txt"_s);
        // The status changes once the copy is saved, not when a round ends.
        ASSERT_TRUE(testing::waitUntil([&] { return machine.engine().activity().status() == u"New copies wait for Sync Now"_s; }, 10000))
            << machine.engine().activity().status().toStdString();
    }
    // The waiting status is pictured after the scheduler has been unregistered.
    look(*surface, u"copies-wait"_s);

    // Disconnected while the keyring would not let go of the token: the longest status,
    // which wraps rather than being cut.
    machine.keychain()->failWith(KeychainStatus::interactionNotAllowed);
    // Disconnects while the keychain refuses to release the token, so the status must start with
    // "Not connected, but ".
    machine.engine().connection().disconnect();
    // The keyring answers on its own thread.
    ASSERT_TRUE(testing::waitUntil([&] { return machine.engine().activity().status().startsWith(u"Not connected, but "_s); }, 10000))
        << machine.engine().activity().status().toStdString();
    // The keychain is made to succeed again before the picture is taken, so later keychain calls
    // are not refused.
    machine.keychain()->failWith(KeychainStatus::success);
    look(*surface, u"token-kept"_s);
}

TEST_P(BackupScreensReadability, TheGuideDriveCardInEveryState)
{
    // The guide's style comes from the look's curated theme and paints the page's palette, which
    // is filled because auto-fill is on.
    const OnboardingStyle style(ClipboardAppTheme::resolve(QString::fromLatin1(GetParam().curated)));
    ClipboardDriveSummary summary;
    // Every action is a no-op, since only the texts are checked.
    ClipboardDriveSummary::Actions actions;
    actions.connect = [] {};
    actions.syncNow = [](ClipboardModel&) {};
    actions.confirmAccount = [] {};
    actions.declineAccount = [] {};
    summary.setActions(actions);
    auto page = std::make_unique<QWidget>();
    page->setObjectName(u"guide-drive-card"_s);
    page->setLayoutDirection(direction());
    page->setAutoFillBackground(true);
    style.applyPalette(page.get());
    page->resize(460, 360);
    auto* layout = new QVBoxLayout(page.get());
    layout->setContentsMargins(16, 16, 16, 16);
    auto* card = new ClipboardOnboardingDriveCard(summary, machine.model(), UserDefaults::standard());
    // The drive card is wrapped in the guide's green glass card inside a 460×360 page.
    layout->addWidget(OnboardingBlocks::glassCard(style.green, false, card, style, true, page.get()));
    layout->addStretch(1);

    // Five states follow, each set on the shared summary and then pictured: not connected,
    // waiting, connected, failed, and asking to confirm an account.
    summary.setState({false, false, u"Not connected"_s, {}});
    look(*page, u"empty"_s);
    summary.setState({false, true, u"Waiting for Google authorization in your browser…"_s, {}});
    look(*page, u"loading"_s);
    summary.setState({true, false, u"Google Drive backup is up to date"_s, u"ada@example.com"_s});
    look(*page, u"connected"_s);
    summary.setState({false, false, u"Sign-in failed: The Google sign-in was cancelled."_s, {}});
    look(*page, u"error"_s);
    // Only this state passes a fifth value, the address awaiting confirmation.
    summary.setState({false, false, u"Back up to ada@example.com?"_s, {}, u"ada@example.com"_s});
    look(*page, u"confirm-account"_s);
}

// Test names must be identifiers, so hyphens become underscores, for example "native-light"
// becomes "native_light".
INSTANTIATE_TEST_SUITE_P(Looks, BackupScreensReadability,
                         ::testing::ValuesIn(testing::looksToWalk(looks, {"curated", "native-light", "arabic"})),
                         [](const ::testing::TestParamInfo<Look>& info) {
                             std::string name = info.param.name;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

} // namespace
} // namespace kelmar
