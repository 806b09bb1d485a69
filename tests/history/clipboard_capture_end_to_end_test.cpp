// The capture loop end to end: the history running in its own process on the X
// server of the test run, fed by real clipboard owners (xclip and a password-manager
// stand-in), and the sealed history it leaves on disk.
#include "clipboard_model_fixture.h"
#include "encoded_image.h"

#include "platform/crypto.h"
#include "platform/file_lock.h"
#include "platform/paths.h"
#include "support/fake_selection_owner.h"
#include "support/private_x_server.h"
#include "support/wait_until.h"
#include "support/x_clipboard_turn.h"

#include <QBuffer>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace kelmar {
namespace {

using namespace Qt::Literals::StringLiterals;
using testing::ClipboardModelTest;

constexpr int patienceMilliseconds = 20000;

// A program of the test whose standard output is read line by line.
class DrivenProgram final {
public:
    explicit DrivenProgram(const QString& program, const QStringList& arguments)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
        process_.setProcessEnvironment(environment);
        process_.start(program, arguments);
        EXPECT_TRUE(process_.waitForStarted(10000)) << program.toStdString();
    }
    ~DrivenProgram() { finish(); }

    QProcess& process() { return process_; }
    QString output() const { return output_; }

    // Waits for an output line that satisfies the test; false on a time-out or exit.
    bool waitForLine(const std::function<bool(const QString&)>& wanted, int milliseconds = patienceMilliseconds)
    {
        QElapsedTimer elapsed;
        elapsed.start();
        for (;;) {
            while (process_.canReadLine()) {
                const QString line = QString::fromUtf8(process_.readLine()).trimmed();
                output_ += line + u'\n';
                if (wanted(line))
                    return true;
            }
            if (elapsed.elapsed() > milliseconds || process_.state() == QProcess::NotRunning)
                return false;
            process_.waitForReadyRead(100);
        }
    }
    bool waitForLine(const QString& line) { return waitForLine([&](const QString& got) { return got == line; }); }

    // Closes its standard input (the programs end on that) and waits for the end.
    int finish()
    {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitCode();
        process_.closeWriteChannel();
        if (!process_.waitForFinished(10000)) {
            process_.kill();
            process_.waitForFinished(5000);
            return -1;
        }
        output_ += QString::fromUtf8(process_.readAllStandardOutput() + process_.readAllStandardError());
        return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
    }

private:
    QProcess process_;
    QString output_;
};

class ClipboardCaptureEndToEndTest : public ClipboardModelTest {
protected:
    void SetUp() override
    {
        ClipboardModelTest::SetUp();
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X server (DISPLAY)";
        xclip = QStandardPaths::findExecutable(u"xclip"_s);
        ASSERT_FALSE(xclip.isEmpty()) << "xclip is not installed (scripts/install-deps installs it)";
        const auto turn = testing::takeXClipboardTurn();
        ASSERT_TRUE(turn) << turn.error().text().toStdString();
    }

    QString xclip;

    // Whether the X clipboard offers this text, asked with xclip until it does (at most 10 s).
    bool clipboardHolds(const QByteArray& text) const
    {
        return testing::waitUntil(
            [&] {
                QProcess reader;
                reader.start(xclip, {u"-o"_s, u"-selection"_s, u"clipboard"_s});
                return reader.waitForFinished(5000) && reader.readAllStandardOutput() == text;
            },
            10000);
    }

    // The history as the other process wrote it, read while it runs.
    std::vector<ClipboardRecord> indexOnDisk() const
    {
        const auto plain = ClipboardSecureStorage::peek(path(u"history.json"_s));
        if (!plain)
            return {};
        auto records = decodeHistoryIndex(plain->plaintext);
        return records ? *records : std::vector<ClipboardRecord>{};
    }

    bool waitForItems(std::size_t count, DrivenProgram& probe) const
    {
        QElapsedTimer elapsed;
        elapsed.start();
        while (elapsed.elapsed() < patienceMilliseconds) {
            if (indexOnDisk().size() == count)
                return true;
            probe.waitForLine([](const QString&) { return false; }, 100);
        }
        return false;
    }

    // Every file below the temporary home as stored, and opened when sealed.
    static std::vector<std::pair<QString, QByteArray>> everythingStored()
    {
        std::vector<std::pair<QString, QByteArray>> stored;
        QDirIterator it(testing::TemporaryHome::path(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            QFile raw(file);
            if (!raw.open(QIODevice::ReadOnly))
                continue;
            const QByteArray bytes = raw.readAll();
            stored.emplace_back(file, bytes);
            if (bytes.startsWith(ClipboardSecureStorage::header())) {
                auto opened = ClipboardSecureStorage::peek(file);
                EXPECT_TRUE(opened) << file.toStdString();
                if (opened)
                    stored.emplace_back(file + u" (opened)"_s, opened->plaintext);
            }
        }
        return stored;
    }

    // Both processes open the history with the same key (the history key file), and
    // the probe monitors from its start.
    static void shareTheHistoryKey()
    {
        const QString keyFile = ClipboardSecureStorage::keyFilePath();
        ASSERT_TRUE(createPrivateFolder(QFileInfo(keyFile).path()));
        ASSERT_TRUE(writeFileAtomically(keyFile, crypto::randomBytes(crypto::aesGcmKeyLength)));
        UserDefaults::standard().setBool(Settings::onboardingCompleted.name, true);
    }
};

TEST_F(ClipboardCaptureEndToEndTest, CopiesOfOtherProgramsBecomeASealedHistoryAndSecretsStayOut)
{
    shareTheHistoryKey();

    const QByteArray text = "Copied by xclip:\n  two  lines\twith tabs ";
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(QColor(20, 120, 200, 180));
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    const QString pngFile = testing::TemporaryHome::path() + u"/tmp/copied.png"_s;
    putFile(pngFile, png);
    const QString secret = u"correct-horse-battery-staple-4471"_s;

    DrivenProgram probe(QStringLiteral(KELMAR_CAPTURE_PROBE), {u"--report-changes"_s});
    ASSERT_TRUE(probe.waitForLine(u"ready"_s)) << probe.output().toStdString();

    // A text, then a PNG, each offered by xclip until the next owner takes over.
    DrivenProgram textOwner(xclip, {u"-selection"_s, u"clipboard"_s, u"-quiet"_s});
    textOwner.process().write(text);
    ASSERT_TRUE(textOwner.process().waitForBytesWritten(10000));
    textOwner.process().closeWriteChannel();
    if (!waitForItems(1, probe)) {
        // What the X server's clipboard offers now, to tell a silent owner from a deaf probe.
        QProcess targets;
        targets.start(xclip, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, u"TARGETS"_s});
        targets.waitForFinished(5000);
        FAIL() << "probe: " << probe.output().toStdString() << "clipboard targets: "
               << (targets.readAllStandardOutput() + targets.readAllStandardError()).toStdString();
    }

    DrivenProgram imageOwner(xclip, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"image/png"_s, u"-quiet"_s, pngFile});
    ASSERT_TRUE(waitForItems(2, probe)) << probe.output().toStdString();

    // The picture copied back: other programs get its PNG from the history at once, and
    // the other image formats from the same owner once it has decoded the picture off
    // its GUI thread.
    probe.process().write("copy back\n");
    ASSERT_TRUE(probe.waitForLine(u"copied back"_s)) << probe.output().toStdString();
    const auto offered = [&](const QString& type) {
        QProcess reader;
        reader.start(xclip, {u"-o"_s, u"-selection"_s, u"clipboard"_s, u"-t"_s, type});
        return reader.waitForFinished(5000) ? reader.readAllStandardOutput() : QByteArray();
    };
    EXPECT_TRUE(testing::waitUntil([&] { return offered(u"image/png"_s) == png; }, 10000));
    EXPECT_TRUE(testing::waitUntil([&] { return offered(u"TARGETS"_s).split('\n').contains("image/bmp"); }, 10000))
        << offered(u"TARGETS"_s).toStdString();
    EXPECT_EQ(QImage::fromData(offered(u"image/bmp"_s), "BMP").size(), image.size());

    // The password manager's copy: the probe looks at the change and keeps nothing.
    qint64 handledBefore = 0;
    for (const QString& line : probe.output().split(u'\n'))
        if (line.startsWith(u"handled "))
            handledBefore = line.mid(8).toLongLong();
    DrivenProgram passwordManager(QStringLiteral(KELMAR_SECRET_OFFER), {secret});
    ASSERT_TRUE(passwordManager.waitForLine(u"offered"_s)) << passwordManager.output().toStdString();
    ASSERT_TRUE(probe.waitForLine(
        [&](const QString& line) { return line.startsWith(u"handled ") && line.mid(8).toLongLong() > handledBefore; }))
        << probe.output().toStdString();
    // A few more ticks, in case the change is announced twice.
    probe.waitForLine([](const QString&) { return false; }, 1500);

    EXPECT_EQ(probe.finish(), 0) << probe.output().toStdString();
    EXPECT_EQ(passwordManager.finish(), 0);

    const std::vector<ClipboardRecord> history = readIndex();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].kind, ClipboardKind::image);
    EXPECT_EQ(history[0].preview, u"Copied image \u2022 64 \u00D7 48"_s);
    EXPECT_EQ(ClipboardSecureStorage::read(path(*history[0].dataFile)).value(), png);
    EXPECT_EQ(history[1].kind, ClipboardKind::text);
    EXPECT_EQ(history[1].preview, u"Copied by xclip: two lines with tabs"_s);
    EXPECT_EQ(ClipboardSecureStorage::read(path(*history[1].dataFile)).value(), text);
    // Payloads and index only, all of them sealed.
    for (const QString& name : folderEntries()) {
        QFile file(path(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_TRUE(file.readAll().startsWith(ClipboardSecureStorage::header())) << name.toStdString();
    }
    EXPECT_EQ(folderEntries().size(), 3);

    const QByteArray secretBytes = secret.toUtf8();
    for (const auto& [file, bytes] : everythingStored()) {
        EXPECT_FALSE(bytes.contains(secretBytes)) << file.toStdString();
        EXPECT_FALSE(bytes.contains(secret.toUtf8().toBase64())) << file.toStdString();
    }
    EXPECT_FALSE(probe.output().contains(secret));
}

TEST_F(ClipboardCaptureEndToEndTest, TenCopiesATenthOfASecondApartAreAllCapturedInOrder)
{
    shareTheHistoryKey();

    DrivenProgram probe(QStringLiteral(KELMAR_CAPTURE_PROBE), {});
    ASSERT_TRUE(probe.waitForLine(u"ready"_s)) << probe.output().toStdString();

    // Each xclip owns the clipboard until the next one takes it over, 100 ms later. The
    // pace counts from the moment the clipboard is seen to hold an owner's text, not
    // from its start, nor from its word that it waits for requests (said just before it
    // owns the clipboard): on a busy machine either would leave two owners a few
    // milliseconds apart, which count as one change.
    constexpr int copies = 10;
    std::vector<std::unique_ptr<DrivenProgram>> owners;
    QElapsedTimer pace;
    for (int i = 0; i < copies; ++i) {
        while (pace.isValid() && pace.elapsed() < 100)
            QThread::msleep(2);
        owners.push_back(std::make_unique<DrivenProgram>(
            xclip, QStringList{u"-selection"_s, u"clipboard"_s, u"-verbose"_s}));
        QProcess& owner = owners.back()->process();
        owner.write(QByteArray("burst copy ") + QByteArray::number(i));
        ASSERT_TRUE(owner.waitForBytesWritten(5000));
        owner.closeWriteChannel();
        owner.setReadChannel(QProcess::StandardError);
        ASSERT_TRUE(owners.back()->waitForLine(u"Waiting for selection requests, Control-C to quit"_s))
            << owners.back()->output().toStdString();
        ASSERT_TRUE(clipboardHolds(QByteArray("burst copy ") + QByteArray::number(i))) << "copy " << i;
        pace.start();
    }
    const bool allCaptured = waitForItems(copies, probe);
    EXPECT_EQ(probe.finish(), 0) << probe.output().toStdString();
    // The last owner keeps the clipboard until it is stopped.
    for (const auto& owner : owners)
        owner->process().kill();
    QStringList captured;
    for (const ClipboardRecord& record : indexOnDisk())
        captured.append(record.preview);
    ASSERT_TRUE(allCaptured) << captured.size() << " of " << copies << " captured: "
                             << captured.join(u", "_s).toStdString();

    // Newest first: the last copy on top, down to the first.
    const std::vector<ClipboardRecord> history = readIndex();
    ASSERT_EQ(history.size(), std::size_t(copies));
    for (int i = 0; i < copies; ++i)
        EXPECT_EQ(history[std::size_t(i)].preview, u"burst copy %1"_s.arg(copies - 1 - i));
}

// A password manager copies a secret while the history still reads an earlier copy:
// owner A offers a text and a picture it needs 2 s to make (or to refuse), and the secret
// comes while the picture is awaited. Nothing of the secret is kept, and nothing mixed
// of the two owners: what is kept of A is A's alone.
TEST_F(ClipboardCaptureEndToEndTest, ASecretCopiedWhileAnEarlierCopyIsReadIsNeverKept)
{
    shareTheHistoryKey();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    const QByteArray png = testing::encodedImage(image, "png");
    const QByteArray secret = "correct-horse-battery-staple-9182";

    DrivenProgram probe(QStringLiteral(KELMAR_CAPTURE_PROBE), {});
    ASSERT_TRUE(probe.waitForLine(u"ready"_s)) << probe.output().toStdString();
    const auto historyHolds = [&](const QString& preview) {
        const auto history = indexOnDisk();
        return std::any_of(history.begin(), history.end(),
                           [&](const ClipboardRecord& record) { return record.preview == preview; });
    };

    std::map<QString, QByteArray> allowed; // preview: payload
    for (const bool pictureArrives : {true, false}) {
        SCOPED_TRACE(pictureArrives ? "the picture arrives after 2 s" : "the picture is refused after 2 s");
        const QByteArray before = "Copied before the secret, " + QByteArray(pictureArrives ? "with" : "without") +
                                  " its picture";
        allowed[QString::fromUtf8(before)] = before;
        allowed[u"Copied image \u2022 8 \u00D7 8"_s] = png;
        testing::FakeSelectionOwner first({{"UTF8_STRING", before}, {"image/png", png, 2000, !pictureArrives}});
        ASSERT_TRUE(first.takeClipboard()) << first.failure().toStdString();
        ASSERT_TRUE(testing::waitUntil([&] { return first.requests().contains("image/png"); }, patienceMilliseconds))
            << probe.output().toStdString();
        testing::FakeSelectionOwner passwordManager(
            {{"UTF8_STRING", secret}, {"x-kde-passwordManagerHint", "secret"}});
        ASSERT_TRUE(passwordManager.takeClipboard()) << passwordManager.failure().toStdString();
        // The picture is answered, and the password manager's copy looked at.
        ASSERT_TRUE(testing::waitUntil(
            [&] { return first.answers() == first.requests().size() && passwordManager.requests().contains("TARGETS"); },
            patienceMilliseconds));

        // A copy after both: once it is kept, the probe is done with them.
        const QByteArray after = "Copied after the secret, " + QByteArray(pictureArrives ? "first" : "second");
        allowed[QString::fromUtf8(after)] = after;
        testing::FakeSelectionOwner next({{"UTF8_STRING", after}});
        ASSERT_TRUE(next.takeClipboard()) << next.failure().toStdString();
        ASSERT_TRUE(testing::waitUntil([&] { return historyHolds(QString::fromUtf8(after)); }, patienceMilliseconds))
            << probe.output().toStdString();
    }
    EXPECT_EQ(probe.finish(), 0) << probe.output().toStdString();

    for (const ClipboardRecord& record : readIndex()) {
        SCOPED_TRACE(record.preview.text().toStdString());
        ASSERT_TRUE(allowed.count(record.preview.text()));
        EXPECT_EQ(ClipboardSecureStorage::read(path(*record.dataFile)).value(), allowed.at(record.preview.text()));
    }
    for (const auto& [file, bytes] : everythingStored())
        EXPECT_FALSE(bytes.contains(secret)) << file.toStdString();
    EXPECT_FALSE(probe.output().contains(QString::fromUtf8(secret)));
}

// An owner lists 16,000 type names of 4,009 characters, alike but for their ends. Reading
// such a list costs no more than reading a real one: a copy made while it is read is
// captured, and so is the next. (With repeats found by comparing every name with every
// other, the list alone took over a minute, and a copy made meanwhile waited that long,
// or was lost when another came.) On an X server of its own: the names stay in the server.
TEST_F(ClipboardCaptureEndToEndTest, ACopyMadeWhileAHostileListOfTypesIsReadIsCaptured)
{
    testing::PrivateXServer server(640, 480);
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    const QByteArray runDisplay = qgetenv("DISPLAY");
    qputenv("DISPLAY", server.display().toLocal8Bit());
    const auto restoreDisplay = qScopeGuard([&] { qputenv("DISPLAY", runDisplay); });
    shareTheHistoryKey();
    DrivenProgram probe(QStringLiteral(KELMAR_CAPTURE_PROBE), {});
    ASSERT_TRUE(probe.waitForLine(u"ready"_s)) << probe.output().toStdString();
    const auto historyHolds = [&](const QString& preview) {
        const auto history = indexOnDisk();
        return std::any_of(history.begin(), history.end(),
                           [&](const ClipboardRecord& record) { return record.preview == preview; });
    };

    QList<QByteArray> names;
    for (int i = 0; i < 16000; ++i)
        names.append(QByteArray(4000, 'x') + "-" + QByteArray::number(i).rightJustified(8, '0'));
    testing::FakeSelectionOwner hostile(
        std::vector<testing::FakeSelectionOwner::Offer>{{"UTF8_STRING", "Offered with a hostile list of types"}});
    hostile.listAlso(names);
    ASSERT_TRUE(hostile.takeClipboard()) << hostile.failure().toStdString();
    ASSERT_TRUE(testing::waitUntil([&] { return hostile.requests().contains("TARGETS"); }, patienceMilliseconds))
        << probe.output().toStdString();

    for (const QByteArray& text : {QByteArray("Copied while the list is read"), QByteArray("Copied after it")}) {
        testing::FakeSelectionOwner owner({{"UTF8_STRING", text}});
        ASSERT_TRUE(owner.takeClipboard()) << owner.failure().toStdString();
        ASSERT_TRUE(testing::waitUntil([&] { return historyHolds(QString::fromUtf8(text)); }, patienceMilliseconds))
            << text.toStdString() << ": " << probe.output().toStdString();
    }
    EXPECT_EQ(probe.finish(), 0) << probe.output().toStdString();
}

// Browsers and office programs may offer a copy as HTML alone: it is kept as the text it
// shows. With a plain text beside it, the plain text is kept.
TEST_F(ClipboardCaptureEndToEndTest, ACopyOfferedAsHtmlAloneIsKeptAsItsText)
{
    shareTheHistoryKey();
    DrivenProgram probe(QStringLiteral(KELMAR_CAPTURE_PROBE), {});
    ASSERT_TRUE(probe.waitForLine(u"ready"_s)) << probe.output().toStdString();

    const QByteArray html = "<meta charset=\"utf-8\"><h2>Kelmar &amp; friends</h2><p>Gr\xc3\xbc\xc3\x9f"
                            "e<br>second&nbsp;line</p><script>alert('never text')</script>";
    DrivenProgram htmlOwner(xclip, {u"-selection"_s, u"clipboard"_s, u"-t"_s, u"text/html"_s, u"-quiet"_s});
    htmlOwner.process().write(html);
    ASSERT_TRUE(htmlOwner.process().waitForBytesWritten(10000));
    htmlOwner.process().closeWriteChannel();
    ASSERT_TRUE(waitForItems(1, probe)) << probe.output().toStdString();

    testing::FakeSelectionOwner both({{"text/html", "<b>bold</b> words"}, {"UTF8_STRING", "the plain text"}});
    ASSERT_TRUE(both.takeClipboard()) << both.failure().toStdString();
    ASSERT_TRUE(waitForItems(2, probe)) << probe.output().toStdString();
    EXPECT_EQ(probe.finish(), 0) << probe.output().toStdString();

    const std::vector<ClipboardRecord> history = readIndex();
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].kind, ClipboardKind::text);
    EXPECT_EQ(history[1].preview, u"Kelmar & friends Grüße second line"_s);
    EXPECT_EQ(ClipboardSecureStorage::read(path(*history[1].dataFile)).value(),
              QByteArray("Kelmar & friends\n\nGr\xc3\xbc\xc3\x9f" "e\nsecond line"));
    EXPECT_EQ(history[0].kind, ClipboardKind::text);
    EXPECT_EQ(history[0].preview, u"the plain text"_s);
    EXPECT_EQ(ClipboardSecureStorage::read(path(*history[0].dataFile)).value(), QByteArray("the plain text"));
}

} // namespace
} // namespace kelmar
