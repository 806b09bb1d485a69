// While the keyring keeps the history waiting for its key (the first write after a start
// looks it up, and the desktop may bring up an unlock prompt that takes its time), every
// history operation returns at once: the items change now, the event loop goes on, and the
// status tells the change only once the keyring has answered and the save is written.
// Nothing that waits in the keyring meanwhile runs where the end of the program waits.
#include "clipboard_model_fixture.h"

#include "history/clipboard_history_backup.h"
#include "history/cloud_clipboard_record.h"
#include "support/recording_keychain.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>
#include <QThreadPool>
#include <QTimer>

#include <qcoro/qcorotask.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;

// Lets go of the held keyring should the test not get so far in time: an operation that
// waits for it on the GUI thread then fails the test instead of hanging it.
class KeyringFuse final {
public:
    explicit KeyringFuse(testing::RecordingKeychain& keychain)
        : thread_([this, &keychain] {
              std::unique_lock lock(mutex_);
              if (!ended_.wait_for(lock, std::chrono::seconds(20), [this] { return done_; }))
                  keychain.releaseCalls();
          })
    {
    }
    ~KeyringFuse()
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

// Notes when a task ends; the task runs on by itself meanwhile.
template <typename T>
std::shared_ptr<bool> whenFinished(QCoro::Task<T> task, QObject* context)
{
    auto finished = std::make_shared<bool>(false);
    QCoro::connect(std::move(task), context, [finished] { *finished = true; });
    return finished;
}

class ClipboardModelKeyringWaitTest : public ClipboardModelTest {
protected:
    struct Operation {
        const char* name;
        // Starts it; what it hands back is set once a task it started has ended (none: the
        // operation has nothing to await).
        std::function<std::shared_ptr<bool>(ClipboardModel&)> act;
        // What the items show right after it returned.
        std::function<void(const ClipboardModel&)> shownAtOnce;
        QString doneText; // the status once it is saved; empty: the status stays
    };

    void SetUp() override
    {
        ClipboardModelTest::SetUp();
        keychain_ = std::make_shared<testing::RecordingKeychain>();
    }

    // An item to remove, a pinned one, one 40 days old, and fillers up to 52 items under a
    // limit of 60, so the limit can be lowered to 50 with effect.
    std::vector<ClipboardRecord> history()
    {
        std::vector<ClipboardRecord> records{text(u"to remove"_s, 10), text(u"pinned"_s, 20, true),
                                             text(u"forty days old"_s, 40 * 86400.0)};
        for (int i = 0; i < 49; ++i)
            records.push_back(text(u"filler %1"_s.arg(i), 100 + i));
        return records;
    }

    static ClipboardRecord named(const ClipboardModel& model, const QString& preview)
    {
        const auto& items = model.items();
        const auto found = std::find_if(items.begin(), items.end(),
                                        [&](const ClipboardRecord& item) { return item.preview == preview; });
        EXPECT_NE(found, items.end()) << preview.toStdString();
        return found != items.end() ? *found : ClipboardRecord{};
    }
    static bool shows(const ClipboardModel& model, const QString& preview)
    {
        return std::any_of(model.items().begin(), model.items().end(),
                           [&](const ClipboardRecord& item) { return item.preview == preview; });
    }

    // A fresh history of history() on a keyring that holds every call off the GUI thread.
    std::unique_ptr<ClipboardModel> startHeld()
    {
        renewHome();
        keychain_ = std::make_shared<testing::RecordingKeychain>();
        Keychain::setShared(keychain_);
        Settings::write(UserDefaults::standard(), Settings::maximumItems, 60);
        writeIndex(history());
        auto model = start();
        EXPECT_TRUE(model->storageIsReady());
        keychain_->holdCalls();
        return model;
    }

    std::vector<Operation> operations()
    {
        const auto clearAll = [](bool keepPinned) {
            return [keepPinned](ClipboardModel& model) -> std::shared_ptr<bool> {
                Settings::write(UserDefaults::standard(), Settings::preservePinnedOnClearAll, keepPinned);
                model.clearAll();
                return nullptr;
            };
        };
        return {
            {"remove",
             [](ClipboardModel& model) -> std::shared_ptr<bool> {
                 model.remove(named(model, u"to remove"_s));
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_FALSE(shows(model, u"to remove"_s)); },
             u"Clipboard item removed"_s},
            {"clear all, keeping pins", clearAll(true),
             [](const ClipboardModel& model) { EXPECT_EQ(previews(model.items()), std::vector<QString>{u"pinned"_s}); },
             u"Clipboard history cleared; pinned items kept"_s},
            {"clear all", clearAll(false), [](const ClipboardModel& model) { EXPECT_TRUE(model.items().empty()); },
             u"Clipboard history cleared"_s},
            {"pin",
             [](ClipboardModel& model) -> std::shared_ptr<bool> {
                 model.togglePin(named(model, u"to remove"_s));
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_TRUE(named(model, u"to remove"_s).isPinned); },
             u"Pinned item saved at the top"_s},
            {"unpin",
             [](ClipboardModel& model) -> std::shared_ptr<bool> {
                 model.togglePin(named(model, u"pinned"_s));
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_FALSE(named(model, u"pinned"_s).isPinned); }, u"Item unpinned"_s},
            {"expiry sweep",
             [](ClipboardModel&) -> std::shared_ptr<bool> {
                 Settings::write(UserDefaults::standard(), Settings::deleteAfter30Days, true);
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_FALSE(shows(model, u"forty days old"_s)); },
             u"Removed 1 clipboard item older than 30 days"_s},
            {"trim to a lower limit",
             [](ClipboardModel&) -> std::shared_ptr<bool> {
                 Settings::write(UserDefaults::standard(), Settings::maximumItems, 50);
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_EQ(model.items().size(), 51u); }, QString()},
            {"another sort order",
             [](ClipboardModel&) -> std::shared_ptr<bool> {
                 Settings::write(UserDefaults::standard(), Settings::sortOrder, QStringLiteral("Oldest first"));
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_EQ(model.items().at(1).preview, u"forty days old"_s); }, QString()},
            {"edited text",
             [](ClipboardModel& model) -> std::shared_ptr<bool> {
                 model.saveEditedText(u"edited"_s);
                 return nullptr;
             },
             [](const ClipboardModel& model) { EXPECT_TRUE(shows(model, u"edited"_s)); },
             u"Saved text \u2022 53 of 60 items"_s},
            // Nothing of these changes before the item's content is read, through the key.
            {"copy back",
             [](ClipboardModel& model) { return whenFinished(model.restore(named(model, u"filler 3"_s), false), &model); },
             [](const ClipboardModel& model) { EXPECT_NE(model.items().at(1).preview, u"filler 3"_s); },
             u"Copied back to clipboard"_s},
            {"restore from Drive",
             [this](ClipboardModel& model) {
                 const CloudClipboardRecord restored{QUuid::createUuid(), ClipboardKind::text, u"from Drive"_s,
                                                     now_, false, std::nullopt, QByteArray("from Drive"), {}};
                 return whenFinished(model.backup().restoreCloudRecords({restored}), &model);
             },
             [](const ClipboardModel& model) { EXPECT_FALSE(shows(model, u"from Drive"_s)); },
             u"Restored 1 item from Google Drive"_s},
        };
    }

    std::shared_ptr<testing::RecordingKeychain> keychain_;
};

TEST_F(ClipboardModelKeyringWaitTest, EveryOperationReturnsAtOnceAndTellsItsChangeOnceTheKeyringAnswers)
{
    for (const Operation& operation : operations()) {
        SCOPED_TRACE(operation.name);
        auto model = startHeld();
        const KeyringFuse fuse(*keychain_);
        const QString statusBefore = model->message();
        const int guiThreadCalls = keychain_->guiThreadCalls(); // those of writing and loading the history
        QSignalSpy changed(model.get(), &ClipboardModel::itemsChanged);
        bool turned = false;
        QTimer::singleShot(0, model.get(), [&turned] { turned = true; });

        const std::shared_ptr<bool> finished = operation.act(*model);
        operation.shownAtOnce(*model);
        // The keyring holds the save (or the read) now, the event loop goes on meanwhile,
        // and nothing is told as done yet.
        ASSERT_TRUE(QTest::qWaitFor([&] { return keychain_->heldCalls() > 0; }, 10000))
            << "the operation waited for the keyring before it returned";
        EXPECT_TRUE(QTest::qWaitFor([&] { return turned; }, 10000));
        EXPECT_GT(keychain_->heldCalls(), 0);
        EXPECT_EQ(model->message(), statusBefore);
        if (finished) {
            EXPECT_FALSE(*finished);
        } else {
            EXPECT_GE(changed.count(), 1) << "the views are told of the change at once";
        }
        // Nothing waits in the keyring where the end of the program waits.
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
        EXPECT_EQ(keychain_->guiThreadCalls(), guiThreadCalls) << "the keyring was asked on the GUI thread";

        // It answers: the change is saved and told.
        keychain_->releaseCalls();
        if (finished) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return *finished; }, 10000));
        }
        model->waitForSaves();
        EXPECT_EQ(model->message(), operation.doneText.isEmpty() ? statusBefore : operation.doneText);
        EXPECT_EQ(model->saveWait(), ClipboardModel::SaveWait::none);
        EXPECT_EQ(model->notSavedChangeCount(), 0);
        EXPECT_EQ(model->notSavedCount(), 0);
        EXPECT_EQ(ids(readIndex()), ids(model->items()));
    }
}

// Reading an item's content looks its key up: while the keyring keeps that waiting, the
// pool the end of the program waits for stays free, and the read ends once it answers.
TEST_F(ClipboardModelKeyringWaitTest, ReadsThatWaitForTheKeyringHoldNothingTheEndWaitsFor)
{
    struct Read {
        const char* name;
        std::function<std::shared_ptr<bool>(ClipboardModel&, const ClipboardRecord&)> start;
    };
    const Read reads[] = {
        {"full text", [](ClipboardModel& m, const ClipboardRecord& r) { return whenFinished(m.loadFullText(r), &m); }},
        {"start of the text",
         [](ClipboardModel& m, const ClipboardRecord& r) { return whenFinished(m.loadTextStart(r, 100), &m); }},
        {"text counts", [](ClipboardModel& m, const ClipboardRecord& r) { return whenFinished(m.loadTextCounts(r), &m); }},
        {"payload", [](ClipboardModel& m, const ClipboardRecord& r) { return whenFinished(m.loadPayload(r), &m); }},
        {"backup records",
         [](ClipboardModel& m, const ClipboardRecord& r) {
             return whenFinished(m.backup().makeCloudRecords({r}), &m);
         }},
    };
    for (const Read& read : reads) {
        SCOPED_TRACE(read.name);
        auto model = startHeld();
        const KeyringFuse fuse(*keychain_);
        const std::shared_ptr<bool> finished = read.start(*model, named(*model, u"to remove"_s));
        ASSERT_TRUE(QTest::qWaitFor([&] { return keychain_->heldCalls() > 0; }, 10000));
        EXPECT_TRUE(QThreadPool::globalInstance()->waitForDone(5000));
        EXPECT_FALSE(*finished);
        keychain_->releaseCalls();
        EXPECT_TRUE(QTest::qWaitFor([&] { return *finished; }, 10000));
    }
}

} // namespace
} // namespace kelmar
