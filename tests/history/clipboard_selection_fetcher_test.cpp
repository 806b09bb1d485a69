// The X clipboard read off the GUI thread, against an X server of this test's own (tests
// running beside it set the run's clipboard through Qt whenever they like): real owners
// (xclip, which hands large data over in chunks) and an owner that never answers.
#include "encoded_image.h"

#include "history/clipboard_selection_fetcher.h"
#include "platform/file_lock.h"
#include "support/fake_selection_owner.h"
#include "support/private_x_server.h"
#include "support/qstring_printer.h"
#include "support/wait_until.h"
#include "support/x_clipboard_turn.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;

class ClipboardSelectionFetcherTest : public ::testing::Test {
protected:
    // The reader, xclip and the fake owners all find the server through DISPLAY.
    static void SetUpTestSuite()
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            return;
        server = new testing::PrivateXServer(640, 480);
        runDisplay = qgetenv("DISPLAY");
        if (server->failure().isEmpty())
            qputenv("DISPLAY", server->display().toLocal8Bit());
    }

    // The suites after this one find the run's own server again, not this one's, gone.
    static void TearDownTestSuite()
    {
        if (server)
            qputenv("DISPLAY", runDisplay);
        delete server;
        server = nullptr;
    }

    void SetUp() override
    {
        if (!server)
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        ASSERT_TRUE(server->failure().isEmpty()) << server->failure().toStdString();
        xclip = QStandardPaths::findExecutable(u"xclip"_s);
        ASSERT_FALSE(xclip.isEmpty()) << "xclip is not installed (scripts/install-deps installs it)";
        const auto turn = testing::takeXClipboardTurn();
        ASSERT_TRUE(turn) << turn.error().text().toStdString();
    }

    void TearDown() override
    {
        if (owner.state() != QProcess::NotRunning) {
            owner.kill();
            owner.waitForFinished(5000);
        }
    }

    // Has xclip own the clipboard with these bytes under one type, and waits until the
    // X server names it the owner.
    void offer(const QByteArray& bytes, const QString& type)
    {
        QTemporaryFile file;
        ASSERT_TRUE(file.open());
        file.write(bytes);
        file.close();
        owner.setProcessChannelMode(QProcess::MergedChannels);
        owner.start(xclip, {u"-selection"_s, u"clipboard"_s, u"-t"_s, type, u"-verbose"_s, file.fileName()});
        ASSERT_TRUE(owner.waitForStarted(10000));
        QElapsedTimer elapsed;
        elapsed.start();
        QByteArray said;
        while (!said.contains("Waiting for selection requests") && elapsed.elapsed() < 20000) {
            owner.waitForReadyRead(100);
            said += owner.readAll();
        }
        ASSERT_TRUE(said.contains("Waiting for selection requests")) << said.toStdString();
        // xclip says so before the X server has taken its claim: ask the clipboard itself
        // until it offers the type.
        const bool offered = testing::waitUntil(
            [&] {
                QProcess targets;
                targets.start(xclip, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"TARGETS"_s});
                return targets.waitForFinished(5000) && targets.exitCode() == 0
                    && targets.readAllStandardOutput().split('\n').contains(type.toLatin1());
            },
            10000);
        ASSERT_TRUE(offered) << "the clipboard never offered " << type.toStdString();
    }

    // The offer of one request, waited for on the event loop; counts the loop's turns meanwhile.
    std::optional<ClipboardOffer> fetchOnce(ClipboardSelectionFetcher& fetcher, int* loopTurns = nullptr)
    {
        std::optional<ClipboardOffer> got;
        QObject::connect(&fetcher, &ClipboardSelectionFetcher::fetched, &fetcher,
                         [&](const ClipboardFetchRequest&, const ClipboardOffer& offer) { got = offer; });
        QTimer turns;
        int count = 0;
        QObject::connect(&turns, &QTimer::timeout, [&] { ++count; });
        turns.start(10);
        fetcher.fetch(ClipboardFetchRequest{1, false, true, {u"x-kde-passwordManagerHint"_s}});
        EXPECT_TRUE(QTest::qWaitFor([&] { return got.has_value(); }, 60000));
        EXPECT_FALSE(fetcher.isBusy());
        if (loopTurns)
            *loopTurns = count;
        return got;
    }

    static inline testing::PrivateXServer* server = nullptr;
    static inline QByteArray runDisplay;
    QString xclip;
    QProcess owner;
};

QByteArray randomText(qsizetype size)
{
    QByteArray bytes(size * 3 / 4 + 3, Qt::Uninitialized);
    QRandomGenerator generator(4711);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return bytes.toBase64().left(size);
}

// A picture arrives as its owner gave it: the capture decodes it, off the fetcher's
// thread, so that a large one holds up no later copy's read.
TEST_F(ClipboardSelectionFetcherTest, LargeCopiesArriveWholeAndPicturesAsTheirOwnerGaveThem)
{
    QImage picture(1500, 1000, QImage::Format_RGB32);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    const QByteArray png = testing::encodedImage(picture, "png");
    const QByteArray bmp = testing::encodedImage(picture, "bmp"); // about 4.5 MB
    const QByteArray text = randomText(8 * 1024 * 1024);

    struct Case {
        const char* name;
        QByteArray bytes;
        QString type;
    };
    const Case cases[] = {
        // Beyond what an owner puts in one property: xclip hands it over in chunks.
        {"8 MB text", text, u"UTF8_STRING"_s},
        {"PNG", png, u"image/png"_s},
        {"BMP", bmp, u"image/bmp"_s},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(offer(row.bytes, row.type));
        ClipboardSelectionFetcher fetcher(16 * 1024 * 1024);
        const auto got = fetchOnce(fetcher);
        ASSERT_TRUE(got);
        if (row.type == u"UTF8_STRING"_s) {
            EXPECT_TRUE(got->types.contains(u"text/plain"_s)) << got->types.join(u", "_s).toStdString();
            ASSERT_TRUE(got->text);
            EXPECT_EQ(got->text->size(), row.bytes.size());
            EXPECT_TRUE(*got->text == QString::fromLatin1(row.bytes));
            continue;
        }
        ASSERT_TRUE(got->data.count(row.type)) << got->types.join(u", "_s).toStdString();
        EXPECT_TRUE(got->data.at(row.type) == row.bytes);
        EXPECT_FALSE(got->pictureRefusal);
    }
}

TEST_F(ClipboardSelectionFetcherTest, ATextBeyondTheCapArrivesCutToIt)
{
    const QByteArray text = randomText(3 * 1024 * 1024);
    ASSERT_NO_FATAL_FAILURE(offer(text, u"UTF8_STRING"_s));
    // A cap of 256 K code units reads at most 3 bytes for each, and a few more.
    ClipboardSelectionFetcher fetcher(256 * 1024);
    const auto got = fetchOnce(fetcher);
    ASSERT_TRUE(got && got->text);
    EXPECT_EQ(got->text->size(), 3 * 256 * 1024 + 4);
    EXPECT_TRUE(*got->text == QString::fromLatin1(text.left(3 * 256 * 1024 + 4)));
}

// Owner A offers a text and a picture it needs 2 s to make. While the reader waits for
// the picture, a password manager takes the clipboard with a secret marked private, and
// answers whatever it is asked (the request for A's text too, were it sent). The reader
// drops what it read of A and reads the new offer afresh, its markers first: the secret
// is never asked for, and nothing of A comes with the password manager's types.
TEST_F(ClipboardSelectionFetcherTest, AnOfferThatChangesHandsWhileReadIsReadAfreshMarkersFirst)
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkMagenta);
    const QByteArray png = testing::encodedImage(image, "png");
    const QString marker = u"x-kde-passwordManagerHint"_s;
    for (const bool pictureArrives : {true, false}) {
        SCOPED_TRACE(pictureArrives ? "the picture arrives after 2 s" : "the picture is refused after 2 s");
        ClipboardSelectionFetcher fetcher(16 * 1024 * 1024);
        std::vector<ClipboardOffer> got;
        QObject::connect(&fetcher, &ClipboardSelectionFetcher::fetched, &fetcher,
                         [&](const ClipboardFetchRequest&, const ClipboardOffer& offer) { got.push_back(offer); });
        // Once a first request is answered the reader hears of every owner after it.
        fetcher.fetch(ClipboardFetchRequest{1, false, true, {marker}});
        ASSERT_TRUE(testing::waitUntil([&] { return got.size() == 1; }, 20000));

        testing::FakeSelectionOwner first({{"UTF8_STRING", "Copied before the secret"},
                                           {"image/png", png, 2000, !pictureArrives}});
        ASSERT_TRUE(first.takeClipboard()) << first.failure().toStdString();
        fetcher.fetch(ClipboardFetchRequest{2, false, true, {marker}});
        ASSERT_TRUE(testing::waitUntil([&] { return first.requests().contains("image/png"); }, 20000));
        testing::FakeSelectionOwner passwordManager({{"UTF8_STRING", "correct-horse-battery-staple"},
                                                     {marker.toLatin1(), "secret"}});
        ASSERT_TRUE(passwordManager.takeClipboard()) << passwordManager.failure().toStdString();
        ASSERT_TRUE(testing::waitUntil([&] { return got.size() == 2; }, 60000));

        const ClipboardOffer& offer = got.back();
        EXPECT_EQ(offer.types, (QStringList{u"text/plain"_s, marker}));
        EXPECT_FALSE(offer.text);
        EXPECT_TRUE(offer.data.empty());
        EXPECT_EQ(passwordManager.requests(), QList<QByteArray>{"TARGETS"});
        EXPECT_EQ(first.requests(), (QList<QByteArray>{"TARGETS", "image/png"}));
        // Each owner was asked with the time it took the clipboard.
        for (const uint32_t time : first.requestTimes())
            EXPECT_EQ(time, first.clipboardTime());
        for (const uint32_t time : passwordManager.requestTimes())
            EXPECT_EQ(time, passwordManager.clipboardTime());
    }
}

// An owner declares what its data is: a text is taken only from 8-bit data of a text
// type (and decoded as the type it was declared), every other content only as 8-bit data,
// and a list of types only as 32-bit atoms. 32-bit data offered as UTF8_STRING would
// otherwise become a text full of zero characters.
TEST_F(ClipboardSelectionFetcherTest, DataIsTakenOnlyAsTheTypeAndFormatItsOwnerDeclares)
{
    QImage image(4, 4, QImage::Format_RGB32);
    image.fill(Qt::darkBlue);
    const QByteArray png = testing::encodedImage(image, "png");
    const QByteArray atoms("\x01\0\0\0\x02\0\0\0\x03\0\0\0\x04\0\0\0", 16);
    using Offer = testing::FakeSelectionOwner::Offer;
    struct Case {
        const char* what;
        Offer offer;
        int listFormat = 32;
        // What is taken: the text, or the data under the offer's target.
        std::optional<QString> text;
        bool dataTaken = false;
    };
    const Case cases[] = {
        {"8-bit UTF-8 text", {"UTF8_STRING", "plain words"}, 32, u"plain words"_s},
        {"Latin-1 text declared as STRING", {"UTF8_STRING", "caf\xe9", 0, false, 8, "STRING"}, 32, u"caf\u00e9"_s},
        {"32-bit items as UTF8_STRING", {"UTF8_STRING", atoms, 0, false, 32}},
        {"16-bit items as UTF8_STRING", {"UTF8_STRING", atoms, 0, false, 16}},
        {"8-bit data declared as atoms", {"UTF8_STRING", "plain words", 0, false, 8, "ATOM"}},
        {"8-bit data declared as a picture", {"text/plain;charset=utf-8", "plain words", 0, false, 8, "image/png"}},
        {"32-bit items as rich text", {"text/rtf", atoms, 0, false, 32}},
        {"32-bit items as a file list", {"text/uri-list", atoms, 0, false, 32}},
        {"a picture as 32-bit items", {"image/png", png, 0, false, 32}},
        {"8-bit rich text", {"text/rtf", "{\\rtf1 words}"}, 32, std::nullopt, true},
        {"8-bit picture", {"image/png", png}, 32, std::nullopt, true},
        {"a list of types in 8-bit items", {"UTF8_STRING", "plain words"}, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing::FakeSelectionOwner owner({c.offer});
        owner.listAlso({}, c.listFormat);
        ASSERT_TRUE(owner.takeClipboard()) << owner.failure().toStdString();
        ClipboardSelectionFetcher fetcher(16 * 1024 * 1024);
        const auto got = fetchOnce(fetcher);
        ASSERT_TRUE(got);
        EXPECT_EQ(got->text, c.text);
        const QString target = QString::fromLatin1(c.offer.target);
        EXPECT_EQ(got->data.count(target) == 1, c.dataTaken) << target.toStdString();
        if (c.dataTaken) {
            EXPECT_TRUE(got->data.at(target) == c.offer.bytes);
        }
        // A list of types that is no list offers nothing to read.
        if (c.listFormat != 32) {
            EXPECT_TRUE(got->types.isEmpty()) << got->types.join(u", "_s).toStdString();
        }
    }
}

// An owner that takes the clipboard and never answers: the read gives up, and the GUI
// thread turns on meanwhile.
TEST_F(ClipboardSelectionFetcherTest, AnOwnerThatNeverAnswersTimesOutWithoutHoldingTheGuiThread)
{
    xcb_connection_t* silent = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(silent));
    const auto closeSilent = qScopeGuard([&] { xcb_disconnect(silent); });
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(silent)).data;
    const xcb_window_t window = xcb_generate_id(silent);
    xcb_create_window(silent, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const char clipboardName[] = "CLIPBOARD";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> clipboard(
        xcb_intern_atom_reply(silent, xcb_intern_atom(silent, 0, sizeof clipboardName - 1, clipboardName), nullptr),
        &std::free);
    ASSERT_TRUE(clipboard);
    xcb_set_selection_owner(silent, window, clipboard->atom, XCB_CURRENT_TIME);
    std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owned(
        xcb_get_selection_owner_reply(silent, xcb_get_selection_owner(silent, clipboard->atom), nullptr), &std::free);
    ASSERT_TRUE(owned && owned->owner == window);

    ClipboardSelectionFetcher fetcher(16 * 1024 * 1024, X11SelectionReader::Patience(1500));
    QElapsedTimer elapsed;
    elapsed.start();
    int loopTurns = 0;
    const auto got = fetchOnce(fetcher, &loopTurns);
    ASSERT_TRUE(got);
    EXPECT_TRUE(got->types.isEmpty());
    EXPECT_FALSE(got->text);
    EXPECT_GE(elapsed.elapsed(), 1400);
    // A 10 ms timer turned on and on while the owner was waited for.
    EXPECT_GE(loopTurns, 20);
}

} // namespace
} // namespace kelmar
