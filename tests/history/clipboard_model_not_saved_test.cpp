// What the history tells of what it could not save yet: a change the read-only history
// folder cannot take is never told as done; it is retried, asked about at Quit, and counted
// at the end and told at the next start when it is lost. The end waits for a keyring that
// never answers no longer than its last try.
#include "clipboard_model_fixture.h"

#include "history/clipboard_history_backup.h"
#include "history/cloud_clipboard_record.h"
#include "support/captured_log.h"
#include "support/recording_keychain.h"
#include "support/small_disk.h"

#include <QElapsedTimer>
#include <QTest>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;

const QString notWritten = u"A history file could not be written securely."_s;
const QString changesWait = u"The latest changes to the history could not be saved yet. They are kept until the app "
                            u"quits, and saving is tried again shortly. "_s + notWritten;
const QString copiesWait = u"The latest copies could not be saved yet. They are kept until the app quits, and saving "
                           u"is tried again shortly. "_s + notWritten;

// What an operation leaves waiting when its save cannot be written.
enum class Waiting {
    change,              // a change the user made: asked about at Quit, counted at the end
    changeRedoneAtStart, // made again by the next start itself: told, not counted
    copy,                // a new item
    nothing,             // nothing of the history waits
};

struct Operation {
    const char* name;
    std::function<void(ClipboardModel&)> act;
    QString doneText;   // what the status says once it is saved
    Waiting waiting;
    QString waitText;   // what the status says while it is not saved (empty: as it was)
};

class ClipboardModelUnsavedChangesTest : public ClipboardModelTest {
protected:
    // The history every operation starts from: an item to remove, a pinned one, one 40
    // days old, and enough others for the item limit of 60 to be lowered to 50 with effect.
    std::vector<ClipboardRecord> history()
    {
        std::vector<ClipboardRecord> records{text(u"to remove"_s, 10), text(u"pinned"_s, 20, true),
                                             text(u"forty days old"_s, 40 * 86400.0)};
        for (int i = 0; i < 49; ++i)
            records.push_back(record(ClipboardKind::text, u"filler %1"_s.arg(i), 100 + i));
        return records;
    }

    static const ClipboardRecord& named(const ClipboardModel& model, const QString& preview)
    {
        const auto& items = model.items();
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const ClipboardRecord& item) { return item.preview == preview; });
        EXPECT_NE(found, items.end()) << preview.toStdString();
        return *found;
    }

    std::vector<Operation> operations()
    {
        const auto clearAll = [](bool keepPinned) {
            return [keepPinned](ClipboardModel& model) {
                Settings::write(UserDefaults::standard(), Settings::preservePinnedOnClearAll, keepPinned);
                model.clearAll();
            };
        };
        return {
            {"remove", [](ClipboardModel& model) { model.remove(named(model, u"to remove"_s)); },
             u"Clipboard item removed"_s, Waiting::change, changesWait},
            {"clear all, keeping pins", clearAll(true), u"Clipboard history cleared; pinned items kept"_s,
             Waiting::change, changesWait},
            {"clear all", clearAll(false), u"Clipboard history cleared"_s, Waiting::change, changesWait},
            {"pin", [](ClipboardModel& model) { model.togglePin(named(model, u"to remove"_s)); },
             u"Pinned item saved at the top"_s, Waiting::change, changesWait},
            {"unpin", [](ClipboardModel& model) { model.togglePin(named(model, u"pinned"_s)); }, u"Item unpinned"_s,
             Waiting::change, changesWait},
            {"expiry sweep",
             [](ClipboardModel&) { Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true); },
             u"Removed 1 clipboard item older than 30 days"_s, Waiting::changeRedoneAtStart, changesWait},
            {"trim to a lower limit",
             [](ClipboardModel&) { Settings::write(UserDefaults::standard(), Settings::maximumItems, 50); }, QString(),
             Waiting::changeRedoneAtStart, changesWait},
            {"edited text", [](ClipboardModel& model) { model.saveEditedText(u"edited"_s); },
             u"Saved text \u2022 53 of 60 items"_s, Waiting::copy, copiesWait},
            {"restore from Drive",
             [this](ClipboardModel& model) {
                 const CloudClipboardRecord restored{QUuid::createUuid(), ClipboardKind::text, u"from Drive"_s,
                                                     now_, false, std::nullopt, QByteArray("from Drive"), {}};
                 EXPECT_FALSE(QCoro::waitFor(model.backup().restoreCloudRecords({restored})));
             },
             u"Restored 1 item from Google Drive"_s, Waiting::nothing, QString()},
            // Its claim is the clipboard's, which holds the item: the item's new place is
            // only told, and comes back by itself with the item's next use.
            {"copy back", [](ClipboardModel& model) { (void)model.restore(named(model, u"to remove"_s), false); },
             QString(), Waiting::nothing, u"Copied back to clipboard"_s},
        };
    }
};

TEST_F(ClipboardModelUnsavedChangesTest, AChangeNotSavedIsToldSoRetriedAskedAboutAndCountedAtTheEnd)
{
    for (const bool lostAtTheEnd : {false, true}) {
        for (const Operation& operation : operations()) {
            SCOPED_TRACE(std::string(operation.name) + (lostAtTheEnd ? ", lost at the end" : ", retried"));
            renewHome();
            testing::SmallDisk disk(folder_, 4 * 1024 * 1024);
            if (disk.notPermitted())
                GTEST_SKIP() << disk.failure().toStdString();
            ASSERT_TRUE(disk.failure().isEmpty()) << disk.failure().toStdString();
            Settings::write(UserDefaults::standard(), Settings::maximumItems, 60);
            writeIndex(history());
            auto model = start();
            ASSERT_TRUE(model->storageIsReady());
            const QStringList before = ids(model->items());
            const QString statusBefore = model->message();
            ASSERT_TRUE(disk.setReadOnly(true));

            operation.act(*model);
            if (!operation.doneText.isEmpty()) {
                EXPECT_NE(model->message(), operation.doneText);
            }
            EXPECT_EQ(model->message(), operation.waitText.isEmpty() ? statusBefore : operation.waitText);
            const int changes = operation.waiting == Waiting::change ? 1 : 0;
            const int copies = operation.waiting == Waiting::copy ? 1 : 0;
            EXPECT_EQ(model->notSavedChangeCount(), changes);
            EXPECT_EQ(model->notSavedCount(), copies);
            // Quitting now asks about it.
            EXPECT_EQ(model->saveBeforeQuit(), changes + copies);
            const auto shown = model->items();
            auto* retry = model->findChild<QTimer*>(u"clipboard-save-retry"_s);
            if (operation.waiting != Waiting::nothing) {
                ASSERT_TRUE(retry && retry->isActive());
            }

            if (!lostAtTheEnd) {
                // Room to write again: the retry saves it, and a restart shows it as it was left.
                ASSERT_TRUE(disk.setReadOnly(false));
                if (retry && retry->isActive()) {
                    ASSERT_TRUE(QMetaObject::invokeMethod(retry, "timeout"));
                    model->waitForSaves();
                    EXPECT_EQ(model->message(), u"The clipboard history is saved again."_s);
                }
                EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
                EXPECT_EQ(model->notSavedChangeCount(), 0);
                EXPECT_EQ(model->notSavedCount(), 0);
                QStringList onDisk = ids(readIndex()), shownIds = ids(model->items());
                onDisk.sort();
                shownIds.sort();
                EXPECT_EQ(onDisk, shownIds);
                model.reset();
                model = start();
                EXPECT_EQ(ids(model->items()), ids(shown));
                continue;
            }

            // The session ends before it could be saved: lost, logged, told at the next start.
            const testing::CapturedLog log;
            EXPECT_EQ(model->saveBeforeEnding(false), changes + copies);
            if (changes > 0) {
                EXPECT_EQ(log.linesContaining(u"kelmar.history: 1 change to the history could not be saved and is lost as "
                                              u"the program ends: writing them failed"_s).size(), 1)
                    << log.lines().join(u'\n').toStdString();
            }
            model.reset();
            ASSERT_TRUE(disk.setReadOnly(false));
            model = start();
            if (changes > 0) {
                EXPECT_EQ(model->message(), u"When the app last ended, 1 changes to the history could not be saved and "
                                            u"were lost, so the history is as it was before them."_s);
                EXPECT_EQ(ids(model->items()), before);
            } else if (copies > 0) {
                EXPECT_EQ(model->message(), u"When the app last ended, 1 copies could not be saved and were lost."_s);
            } else {
                EXPECT_FALSE(model->message().startsWith(u"When the app last ended"_s)) << model->message().toStdString();
            }
        }
    }
}

// Lets go of a keyring held by a test should the test not get so far within a minute:
// code that waits for it without a deadline then fails instead of hanging the suite.
class KeyringRelease final {
public:
    explicit KeyringRelease(testing::RecordingKeychain& keychain)
        : thread_([this, &keychain] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::minutes(1), [this] { return done_; }))
                  keychain.releaseCalls();
          })
    {
    }
    ~KeyringRelease()
    {
        {
            const std::lock_guard lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        thread_.join();
    }

private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread thread_;
};

// The keyring's unlock prompt is up and nobody answers it: the history's writer waits in
// the keyring for the key of a copy just taken. Quitting asks about that copy, and the end
// of the session loses it with its count and cause, each within the last try's time.
TEST_F(ClipboardModelTest, TheEndWaitsForAKeyringThatNeverAnswersNoLongerThanItsLastTry)
{
    for (const bool sessionEnds : {false, true}) {
        SCOPED_TRACE(sessionEnds ? "the session ends" : "the user quits");
        renewHome();
        auto keychain = std::make_shared<testing::RecordingKeychain>();
        Keychain::setShared(keychain);
        auto model = start();
        keychain->holdCalls();
        const KeyringRelease release(*keychain);
        const QString copied = u"copied while the prompt is up"_s;
        model->addItem(ClipboardKind::text, copied, std::nullopt, copied, u"txt"_s);
        ASSERT_TRUE(QTest::qWaitFor([&] { return keychain->heldCalls() > 0; }, 10000));

        const testing::CapturedLog log;
        QElapsedTimer elapsed;
        elapsed.start();
        if (sessionEnds) {
            EXPECT_EQ(model->saveBeforeEnding(false), 1);
            EXPECT_EQ(log.linesContaining(u"kelmar.history: 1 copy could not be saved and is lost as the program ends: "
                                          u"the keyring did not answer within 3 s"_s).size(), 1)
                << log.lines().join(u'\n').toStdString();
            EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::copiesLostAtLastEnd), 1);
        } else {
            EXPECT_EQ(model->saveBeforeQuit(), 1);
        }
        // Never waited for: the prompt holds it still.
        EXPECT_LT(elapsed.elapsed(), std::chrono::milliseconds(ClipboardModel::lastSaveTry).count() + 30000);
        EXPECT_EQ(keychain->heldCalls(), 1);
        EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::keyUnavailable);
        EXPECT_TRUE(model->isNotSaved(model->items().front().id));

        // Answered after all, the copy is saved.
        keychain->releaseCalls();
        model->waitForSaves();
        EXPECT_EQ(model->notSavedCount(), 0);
        model.reset();
    }
}

// The end of the program has one deadline, and what it counts as lost is what is not on
// disk. A copy whose write waits in a keyring prompt when nothing of the end's time is
// left is counted lost at once; should the prompt be answered before the end's last step,
// the copy is saved and taken off the count; answered only after it, the copy is never
// written (the history is closed by then), so the count stands.
TEST_F(ClipboardModelTest, WhatTheEndCountsAsLostIsWhatIsNotOnDisk)
{
    for (const bool answeredBeforeTheLastStep : {false, true}) {
        SCOPED_TRACE(answeredBeforeTheLastStep ? "answered before the end's last step" : "answered after it");
        renewHome();
        auto keychain = std::make_shared<testing::RecordingKeychain>();
        Keychain::setShared(keychain);
        auto model = start();
        keychain->holdCalls();
        const KeyringRelease release(*keychain);
        const QString copied = u"copied while the prompt is up"_s;
        model->addItem(ClipboardKind::text, copied, std::nullopt, copied, u"txt"_s);
        const QUuid copy = model->items().front().id;
        ASSERT_TRUE(QTest::qWaitFor([&] { return keychain->heldCalls() > 0; }, 10000));

        const testing::CapturedLog log;
        // Asked to end as long ago as the end may last: nothing of its time is left.
        model->beginEnd(ClipboardModel::EndClock::now() - ClipboardModel::lastSaveTry);
        EXPECT_EQ(model->saveBeforeEnding(false), 1);
        EXPECT_EQ(log.linesContaining(u"kelmar.history: 1 copy could not be saved and is lost as the program ends: "
                                      u"the keyring did not answer within 3 s"_s).size(), 1)
            << log.lines().join(u'\n').toStdString();
        EXPECT_EQ(Settings::read(UserDefaults::standard(), Settings::copiesLostAtLastEnd), 1);
        if (answeredBeforeTheLastStep) {
            keychain->releaseCalls();
            ASSERT_TRUE(QTest::qWaitFor([&] { return !model->isNotSaved(copy) && model->notSavedCount() == 0; }, 10000));
            EXPECT_FALSE(UserDefaults::standard().contains(Settings::key(Settings::copiesLostAtLastEnd)));
            EXPECT_EQ(log.linesContaining(u"kelmar.history: 1 copy and 0 changes counted as lost as the program ended "
                                          u"were saved after all"_s).size(), 1);
        }
        model->finishEnd();
        keychain->releaseCalls();
        model.reset(); // the writer finishes what it was handed

        // On disk exactly when not counted as lost.
        const std::vector<ClipboardRecord> onDisk = QFile::exists(path(u"history.json"_s)) ? readIndex() : std::vector<ClipboardRecord>{};
        EXPECT_EQ(onDisk.size(), answeredBeforeTheLastStep ? 1u : 0u);
        model = start();
        EXPECT_EQ(model->items().size(), answeredBeforeTheLastStep ? 1u : 0u);
        EXPECT_EQ(model->message() == u"When the app last ended, 1 copies could not be saved and were lost."_s,
                  !answeredBeforeTheLastStep)
            << model->message().toStdString();
    }
}

} // namespace
} // namespace kelmar
