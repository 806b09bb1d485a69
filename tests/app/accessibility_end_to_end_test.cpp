// The real KelmarClipboard program through the real accessibility bus (at-spi2-core), as
// a screen reader such as Orca sees it, and from the keyboard alone: every control of
// the history window has a name a person hears, each row is a list item whose "Press"
// copies it, the detail pane's text tells its caret and selection, a text wrapped
// anywhere is read and selected as it is, and Tab, the arrows, Return and Delete reach
// and work the list.
#include "desktop_session.h"

#include "support/private_session_bus.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPoint>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <iostream>

#include <functional>
#include <memory>
#include <optional>

namespace kelmar {
namespace {

using testing::ApplicationHome;
using testing::DesktopSession;
using testing::waitUntil;

const QString onboardingCompletedKey = QStringLiteral("clipboard.onboarding.completed");
constexpr int historyWindowWidth = 1190;
const QString probe = QStringLiteral(KELMAR_SOURCE_DIR "/tests/app/accessibility_probe.py");

// The system's Python, for which the Debian packages install the AT-SPI client (a
// python3 earlier on the PATH, such as a per-user one, may not have it).
QString systemPython()
{
    const QString system = QStringLiteral("/usr/bin/python3");
    return QFileInfo(system).isExecutable() ? system : QStringLiteral("python3");
}

// The roles a person operates; each must have a name.
const QStringList controlRoles{QStringLiteral("push button"), QStringLiteral("toggle button"),
                               QStringLiteral("check box"),   QStringLiteral("radio button"),
                               QStringLiteral("combo box"),   QStringLiteral("text"),
                               QStringLiteral("entry"),       QStringLiteral("spin button"),
                               QStringLiteral("slider"),      QStringLiteral("list item"),
                               QStringLiteral("list"),        QStringLiteral("push button menu")};

class AccessibilityEndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("DISPLAY"))
            GTEST_SKIP() << "needs an X display (run under xvfb-run)";
        ASSERT_TRUE(QFileInfo(testing::applicationProgram()).isExecutable()) << "build KelmarClipboard first";
        for (const char* tool : {"xclip", "dbus-daemon"})
            ASSERT_FALSE(QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty())
                << tool << " is not installed (scripts/install-deps installs it)";
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher")))
            << "at-spi2-core is not installed (scripts/install-deps installs it)";
        QProcess check;
        check.start(systemPython(), {QStringLiteral("-c"),
                                                QStringLiteral("import gi; gi.require_version('Atspi', '2.0'); "
                                                               "from gi.repository import Atspi")});
        ASSERT_TRUE(check.waitForFinished(20000) && check.exitCode() == 0)
            << "the AT-SPI Python client is missing (scripts/install-deps installs gir1.2-atspi-2.0 and python3-gi)";
        // A session bus of the test's own, so that the accessibility bus it starts is this
        // test's alone.
        bus = std::make_unique<testing::PrivateSessionBus>();
        ASSERT_TRUE(bus->isRunning()) << qPrintable(bus->failure());
        session = std::make_unique<DesktopSession>();
        ASSERT_TRUE(session->failure().isEmpty()) << qPrintable(session->failure());
    }

    // The application with its accessibility bridge on, showing the history window with
    // the texts (copied oldest first, so the last is on top).
    void openHistoryWith(const QStringList& texts)
    {
        home.storeBool(onboardingCompletedKey, true);
        app = startAccessible({testing::backgroundLaunchArgument});
        ASSERT_TRUE(home.waitForLaunch(app)) << "the application did not launch";
        const QString index = home.path() + QStringLiteral("/.local/share/com.kelmar.clipboard/Clipboard/history.json");
        for (const QString& text : texts) {
            const qint64 before = QFileInfo(index).size();
            QProcess owner;
            owner.setProcessEnvironment(home.environment(*session));
            owner.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                  QStringLiteral("-quiet")});
            ASSERT_TRUE(owner.waitForStarted(10000));
            owner.write(text.toUtf8());
            owner.closeWriteChannel();
            ASSERT_TRUE(waitUntil([&] { return clipboardText() == text; }, 10000));
            ASSERT_TRUE(waitUntil([&] { return QFileInfo(index).size() != before; }, 20000))
                << "\"" << text.toStdString() << "\" was not captured";
            owner.terminate();
            owner.waitForFinished(5000);
        }
        QProcess* second = startAccessible({});
        ASSERT_TRUE(second->waitForFinished(10000));
        ASSERT_TRUE(waitUntil([&] { return session->windowOfWidth(app->processId(), historyWindowWidth).has_value(); },
                              15000))
            << "the history window did not open";
        window = session->windowOfWidth(app->processId(), historyWindowWidth);
    }

    QProcess* startAccessible(const QStringList& arguments)
    {
        // The bridge is on whatever the desktop says (there is no desktop here to say it).
        qputenv("QT_ACCESSIBILITY", "1");
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
        QProcess* process = home.start(*session, arguments);
        qunsetenv("QT_ACCESSIBILITY");
        qunsetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON");
        return process;
    }

    QString clipboardText() const
    {
        return session->run(QStringLiteral("xclip"),
                            {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    }

    // Runs the probe against the application; its standard output, or nothing on failure.
    // A probe that only looks (inside a wait) may fail while the bus is slow to answer
    // (a loaded machine): it says nothing then, and the wait asks again.
    enum class OnFailure { fail, retry };
    std::optional<QByteArray> runProbe(const QStringList& arguments, OnFailure onFailure = OnFailure::fail) const
    {
        QProcess process;
        process.setProcessEnvironment(home.environment(*session));
        process.start(systemPython(), QStringList{probe} + arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            if (onFailure == OnFailure::fail)
                ADD_FAILURE() << "the probe failed: " << process.readAllStandardError().toStdString();
            return std::nullopt;
        }
        return process.readAllStandardOutput();
    }

    QJsonArray tree() const
    {
        const auto output = runProbe({QStringLiteral("tree"), QString::number(app->processId())}, OnFailure::retry);
        return output ? QJsonDocument::fromJson(*output).array() : QJsonArray();
    }

    // The object with the keyboard focus, as the bus tells it.
    // Listens to the events the application sends while `act` runs: the focus, selection
    // and state changes a screen reader hears.
    QJsonArray eventsDuring(const std::function<void()>& act) const
    {
        QProcess listener;
        listener.setProcessEnvironment(home.environment(*session));
        listener.start(systemPython(), {probe, QStringLiteral("listen"), QString::number(app->processId()),
                                        QStringLiteral("90")});
        if (!listener.waitForReadyRead(60000) || !listener.readLine().startsWith("listening")) {
            ADD_FAILURE() << "the probe did not listen: " << listener.readAllStandardError().toStdString();
            return {};
        }
        act();
        listener.closeWriteChannel(); // done: the probe stops once the program is quiet
        if (!listener.waitForFinished(120000) || listener.exitCode() != 0) {
            ADD_FAILURE() << "the probe failed: " << listener.readAllStandardError().toStdString();
            return {};
        }
        return QJsonDocument::fromJson(listener.readAllStandardOutput().trimmed()).array();
    }

    QJsonObject focused() const
    {
        const auto output = runProbe({QStringLiteral("focused"), QString::number(app->processId())});
        return output ? QJsonDocument::fromJson(*output).object() : QJsonObject();
    }

    // The nodes of the history window (the showing frame whose list is the history).
    static QList<QJsonObject> listItems(const QJsonArray& nodes)
    {
        QList<QJsonObject> items;
        for (const QJsonValue& value : nodes) {
            const QJsonObject node = value.toObject();
            if (node.value("role").toString() == QLatin1String("list item")
                && node.value("states").toArray().contains(QStringLiteral("showing")))
                items << node;
        }
        return items;
    }

    void pressKeys(const QString& keys) const { session->pressKeys(*window, keys); }

    std::unique_ptr<testing::PrivateSessionBus> bus;
    std::unique_ptr<DesktopSession> session;
    ApplicationHome home;
    QProcess* app = nullptr;
    std::optional<DesktopSession::Window> window;
};

TEST_F(AccessibilityEndToEnd, EveryControlIsNamedAndARowsPressCopiesIt)
{
    const QStringList texts{QStringLiteral("first copied text"), QStringLiteral("second copied text"),
                            QStringLiteral("third copied text"), QStringLiteral("fourth copied text"),
                            QStringLiteral("fifth copied text")};
    // A screenshot folder whose name is one long run: Settings shows it wrapped anywhere.
    const QString folder = home.path() + QStringLiteral("/Pictures/screenshots_of_the_quarterly_review_meeting_notes");
    ASSERT_TRUE(QDir().mkpath(folder));
    home.storeString(QStringLiteral("clipboard.screenshotFolder.path"), folder);
    openHistoryWith(texts);
    ASSERT_TRUE(window);
    QJsonArray nodes;
    ASSERT_TRUE(waitUntil([&] {
        nodes = tree();
        return listItems(nodes).size() == texts.size();
    }, 90000)) << "the rows are not on the bus";

    // The tree as a screen reader reads it, in the test's own folder (no other user can
    // place or read a file there), and shown when the test fails.
    QByteArray dumped;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        if (!node.value("states").toArray().contains(QStringLiteral("showing")))
            continue;
        dumped += QString(node.value("depth").toInt() * 2, QLatin1Char(' ')).toUtf8() + node.value("role").toString().toUtf8()
                  + " \"" + node.value("name").toString().toUtf8() + "\""
                  + (node.value("description").toString().isEmpty()
                         ? QByteArray()
                         : " — " + node.value("description").toString().toUtf8())
                  + (node.value("actions").toArray().isEmpty()
                         ? QByteArray()
                         : " [" + QJsonDocument(node.value("actions").toArray()).toJson(QJsonDocument::Compact) + "]")
                  + "\n";
    }
    QFile dump(home.path() + QStringLiteral("/accessibility-tree.txt"));
    if (dump.open(QIODevice::WriteOnly | QIODevice::Truncate))
        dump.write(dumped);
    const auto showTreeOnFailure = qScopeGuard([&] {
        if (HasFailure())
            std::cout << "The accessibility tree:\n" << dumped.toStdString();
    });

    // Every control a person operates has a name, and none is an identifier.
    static const QRegularExpression identifier(QStringLiteral("^[a-z0-9]+([-_.][a-z0-9]+)+$"));
    int controls = 0;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        if (!controlRoles.contains(node.value("role").toString())
            || !node.value("states").toArray().contains(QStringLiteral("showing")))
            continue;
        ++controls;
        const QString name = node.value("name").toString();
        EXPECT_FALSE(name.trimmed().isEmpty()) << "an unnamed " << node.value("role").toString().toStdString()
                                               << " at " << node.value("path").toString().toStdString();
        EXPECT_FALSE(identifier.match(name).hasMatch())
            << node.value("role").toString().toStdString() << " named by its identifier " << name.toStdString();
    }
    EXPECT_GT(controls, 15);

    // The rows: list items named by their texts, newest first, described, with Press.
    const QList<QJsonObject> rows = listItems(nodes);
    for (qsizetype index = 0; index < rows.size(); ++index) {
        EXPECT_EQ(rows[index].value("name").toString(), texts[texts.size() - 1 - index]);
        EXPECT_TRUE(rows[index].value("description").toString().startsWith(QStringLiteral("Text, ")))
            << rows[index].value("description").toString().toStdString();
        EXPECT_TRUE(rows[index].value("actions").toArray().contains(QStringLiteral("Press")));
        EXPECT_TRUE(rows[index].value("states").toArray().contains(QStringLiteral("focusable")));
    }
    EXPECT_TRUE(rows[0].value("states").toArray().contains(QStringLiteral("selected")));
    // The section headers are not rows; the RECENT header's actions button is in the tree.
    bool historyActions = false;
    for (const QJsonValue& value : nodes)
        historyActions |= value.toObject().value("name").toString() == QLatin1String("History actions");
    EXPECT_TRUE(historyActions);

    // The detail pane's text, of the selected row, reads whole as text.
    QString previewPath;
    for (const QJsonValue& value : nodes) {
        const QJsonObject node = value.toObject();
        if (node.value("role").toString() == QLatin1String("text") && node.value("name").toString() == QLatin1String("Preview")
            && node.value("states").toArray().contains(QStringLiteral("showing")))
            previewPath = node.value("path").toString();
    }
    ASSERT_FALSE(previewPath.isEmpty()) << "the detail pane's text is not on the bus";
    const auto preview = runProbe({QStringLiteral("text"), QString::number(app->processId()), previewPath});
    ASSERT_TRUE(preview);
    const QJsonObject read = QJsonDocument::fromJson(*preview).object();
    EXPECT_EQ(read.value("text").toString(), texts.last());
    EXPECT_EQ(read.value("count").toInt(), texts.last().size());

    // The keys move its caret and select with Shift, and the bus tells both.
    ASSERT_TRUE(runProbe({QStringLiteral("focus"), QString::number(app->processId()), previewPath}));
    for (const char* key : {"ctrl+End", "shift+Left", "shift+Left"})
        pressKeys(QString::fromLatin1(key));
    const int count = int(texts.last().size());
    QJsonObject caret;
    EXPECT_TRUE(waitUntil([&] {
        const auto output = runProbe({QStringLiteral("text"), QString::number(app->processId()), previewPath},
                                     OnFailure::retry);
        caret = output ? QJsonDocument::fromJson(*output).object() : QJsonObject();
        return caret.value("caret").toInt() == count - 2;
    }, 15000)) << QJsonDocument(caret).toJson(QJsonDocument::Compact).toStdString();
    // One selection, of the last two characters (built apart: a braced array inside a braced
    // array may be taken for a copy of the inner one).
    QJsonArray selections;
    selections.append(QJsonArray{count - 2, count});
    EXPECT_EQ(caret.value("selections").toArray(), selections);

    // Pressing the third row through the bus copies it.
    ASSERT_TRUE(runProbe({QStringLiteral("act"), QString::number(app->processId()),
                          rows[2].value("path").toString(), QStringLiteral("Press")}));
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == texts[2]; }, 10000))
        << "the clipboard holds \"" << clipboardText().toStdString() << "\"";

    // In Settings, the wrapped folder path is read out as it is, and selected with the mouse
    // it is in the primary selection as it is: none of the marks where it may break leaves.
    pressKeys(QStringLiteral("ctrl+comma"));
    for (const char* key : {"Home", "Down", "Down"}) // General, Kelmar Account, Clipboard
        pressKeys(QString::fromLatin1(key));
    QString labelPath;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue& value : tree()) {
            const QJsonObject node = value.toObject();
            if (node.value("name").toString() == folder && node.value("states").toArray().contains(QStringLiteral("showing")))
                labelPath = node.value("path").toString();
        }
        return !labelPath.isEmpty();
    }, 30000)) << "no label on the bus reads the folder's path as it is";
    const auto place = runProbe({QStringLiteral("place"), QString::number(app->processId()), labelPath});
    ASSERT_TRUE(place);
    const QJsonObject extents = QJsonDocument::fromJson(*place).object();
    const QPoint middle(extents.value("x").toInt() + extents.value("width").toInt() / 2,
                        extents.value("y").toInt() + extents.value("height").toInt() / 2);
    // A triple click selects all of it.
    session->run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(middle.x()),
                                             QString::number(middle.y()), QStringLiteral("click"),
                                             QStringLiteral("--repeat"), QStringLiteral("3"), QStringLiteral("--delay"),
                                             QStringLiteral("60"), QStringLiteral("1")});
    QString primary;
    EXPECT_TRUE(waitUntil([&] {
        primary = session->run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("primary"),
                                                         QStringLiteral("-o")});
        return primary == folder;
    }, 10000)) << "the primary selection holds \"" << primary.toStdString() << "\" (" << primary.size() << " characters)";
    EXPECT_NE(app->state(), QProcess::NotRunning);
}

TEST_F(AccessibilityEndToEnd, TheKeysAloneReachTheListCopyTheThirdRowAndDeleteIt)
{
    const QStringList texts{QStringLiteral("alpha by keys"), QStringLiteral("bravo by keys"),
                            QStringLiteral("charlie by keys"), QStringLiteral("delta by keys")};
    openHistoryWith(texts);
    ASSERT_TRUE(window);
    ASSERT_TRUE(waitUntil([&] { return listItems(tree()).size() == texts.size(); }, 90000)) << "the rows are not on the bus";

    // From the search field (Ctrl+F), Tab until the list has the focus.
    pressKeys(QStringLiteral("ctrl+f"));
    ASSERT_EQ(focused().value("role").toString(), QStringLiteral("text")) << "Ctrl+F does not reach the search field";
    QJsonObject current;
    for (int stops = 0; stops < 30; ++stops) {
        pressKeys(QStringLiteral("Tab"));
        current = focused();
        if (current.value("role").toString() == QLatin1String("list item"))
            break;
    }
    ASSERT_EQ(current.value("role").toString(), QStringLiteral("list item")) << "Tab never reaches the list";
    EXPECT_EQ(current.value("name").toString(), texts[3]) << "the list starts on its first row";

    // Each move is heard: the row that became current is focused and selected.
    const QJsonArray heard = eventsDuring([&] {
        pressKeys(QStringLiteral("Down"));
        pressKeys(QStringLiteral("Down"));
    });
    const auto announced = [&heard](const QString& type, const QString& name) {
        for (const QJsonValue& value : heard) {
            const QJsonObject event = value.toObject();
            if (event.value("type").toString() == type && event.value("name").toString() == name
                && event.value("detail1").toInt() == 1 && event.value("role").toString() == QLatin1String("list item"))
                return true;
        }
        return false;
    };
    for (const QString& name : {texts[2], texts[1]}) {
        EXPECT_TRUE(announced(QStringLiteral("object:state-changed:focused"), name))
            << name.toStdString() << " was not announced as focused: "
            << QJsonDocument(heard).toJson(QJsonDocument::Compact).toStdString();
        EXPECT_TRUE(announced(QStringLiteral("object:state-changed:selected"), name))
            << name.toStdString() << " was not announced as selected: "
            << QJsonDocument(heard).toJson(QJsonDocument::Compact).toStdString();
    }
    current = focused();
    EXPECT_EQ(current.value("name").toString(), texts[1]);
    EXPECT_TRUE(current.value("states").toArray().contains(QStringLiteral("selected")));

    pressKeys(QStringLiteral("Return"));
    EXPECT_TRUE(waitUntil([&] { return clipboardText() == texts[1]; }, 10000))
        << "the clipboard holds \"" << clipboardText().toStdString() << "\"";
    // The copied row went to the top and the list went with it.
    EXPECT_EQ(focused().value("name").toString(), texts[1]);

    // Delete removes a single item at once, as the row's delete button does.
    pressKeys(QStringLiteral("Delete"));
    QList<QJsonObject> rows;
    ASSERT_TRUE(waitUntil([&] {
        rows = listItems(tree());
        return rows.size() == texts.size() - 1;
    }, 10000)) << "the row was not deleted";
    for (const QJsonObject& row : rows)
        EXPECT_NE(row.value("name").toString(), texts[1]);
    EXPECT_EQ(focused().value("role").toString(), QStringLiteral("list item")) << "the keys stay in the list";
    EXPECT_NE(app->state(), QProcess::NotRunning);
}

} // namespace
} // namespace kelmar
