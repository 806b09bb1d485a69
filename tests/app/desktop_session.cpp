/*
 * Sets up a private X display for end-to-end tests of the packaged program, and gives each test a
 * throwaway home folder for that program. DesktopSession starts the display server and opens an
 * XDisplayView on it, then starts trayer and openbox on request. It drives input through xdotool,
 * which run() launches with this display set, and it judges the program's answers by polling
 * screen pictures through waitUntil. ApplicationHome reads and writes the program's JSON defaults
 * file in its temporary folder, and checks the journal or log file for the program's lines. It
 * starts the program with an environment built for a given session and keeps each QProcess it
 * starts.
 */
#include "desktop_session.h"

#include "x_display_view.h"

#include "support/application_home_folders.h"
#include "support/private_x_server.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QThread>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <csignal>

#include <sys/stat.h>

namespace kelmar::testing {

// The folder comes from the build through the KELMAR_BUNDLE_DIR macro; the program path is fixed
// inside it.
QString applicationBundle() { return QStringLiteral(KELMAR_BUNDLE_DIR); }
QString applicationProgram() { return applicationBundle() + QStringLiteral("/Contents/MacOS/KelmarClipboard"); }

DesktopSession::DesktopSession()
{
    // The first missing tool sets failure_ and returns, leaving server_ and view_ null; the
    // methods that use view_ check it and return empty results.
    for (const char* tool : {"Xvfb", "trayer", "xdotool"}) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty()) {
            failure_ = QStringLiteral("%1 is not installed (scripts/install-deps installs it).").arg(QLatin1String(tool));
            return;
        }
    }
    server_ = std::make_unique<PrivateXServer>(screenWidth, screenHeight);
    // failure_ is copied even when empty, and display_ is taken before the check, so display()
    // names the display even for a failed server.
    failure_ = server_->failure();
    display_ = server_->display();
    if (!failure_.isEmpty())
        return;
    view_ = std::make_unique<XDisplayView>(display_);
    if (!view_->isOpen())
        failure_ = QStringLiteral("The test could not connect to its X server %1.").arg(display_);
}

namespace {

// Sends a polite terminate and allows it 3 s, then kills and waits up to 3 s more; a null or
// already ended helper is skipped.
void stopHelper(QProcess* process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(3000))
        process->kill();
    process->waitForFinished(3000);
}

} // namespace

DesktopSession::~DesktopSession()
{
    // The helpers go first so that they, as clients of the server, end before it does.
    stopHelper(tray_.get());
    stopHelper(windowManager_.get());
    view_.reset();
    server_.reset(); // after the tray, the window manager and this process's connection, its clients
}

bool DesktopSession::startWindowManager()
{
    // Returns false without starting anything when openbox is not on the PATH.
    if (QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty())
        return false;
    // Its own configuration and cache folders, so nothing of the user's is read or written.
    windowManagerHome_ = std::make_unique<QTemporaryDir>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("HOME"), windowManagerHome_->path());
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), windowManagerHome_->path() + QStringLiteral("/config"));
    environment.insert(QStringLiteral("XDG_CACHE_HOME"), windowManagerHome_->path() + QStringLiteral("/cache"));
    windowManager_ = std::make_unique<QProcess>();
    windowManager_->setProcessEnvironment(environment);
    windowManager_->setStandardOutputFile(QProcess::nullDevice());
    windowManager_->setStandardErrorFile(QProcess::nullDevice());
    // --sm-disable keeps openbox from trying to reach a session manager.
    windowManager_->start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    // Up once it announces itself on the root window.
    return waitUntil([&] {
        // xprop prints "window id" only once the property is set; before that, or on an error, the
        // text lacks it and polling goes on for up to 10 s.
        return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
            .contains(QStringLiteral("window id"));
    }, 10000);
}

QString DesktopSession::activeWindow() const
{
    return view_ ? view_->activeWindow() : QString();
}

bool DesktopSession::startTray(const QString& align)
{
    // An earlier tray is killed outright and given up to 5 s to end, so only one trayer runs on
    // the display.
    if (tray_) {
        tray_->kill();
        tray_->waitForFinished(5000);
    }
    tray_ = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    tray_->setProcessEnvironment(environment);
    tray_->start(QStringLiteral("trayer"),
                 {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), align,
                  QStringLiteral("--widthtype"), QStringLiteral("request"), QStringLiteral("--height"),
                  QStringLiteral("24"), QStringLiteral("--SetDockType"), QStringLiteral("true"),
                  QStringLiteral("--expand"), QStringLiteral("false")});
    // The tray counts as up once xdotool finds a visible window of class trayer; trimmed() turns
    // output holding only a newline into empty.
    return waitUntil([&] {
        return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                QStringLiteral("--class"), QStringLiteral("trayer")})
                    .trimmed()
                    .isEmpty();
    }, 10000);
}

// Every tool gets this display and the xcb platform plugin, so a Qt tool connects here too. It
// waits at most 10 s and returns whatever standard output arrived; a tool that fails to start
// gives an empty string, and its standard error is not returned.
QString DesktopSession::run(const QString& program, const QStringList& arguments) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), display_);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

std::vector<DesktopSession::Window> DesktopSession::windowsOf(qint64 pid, bool onlyVisible) const
{
    // Copies the view's windows into this class's own Window type; with no view the list is empty.
    std::vector<Window> windows;
    if (view_)
        for (const XDisplayView::Window& window : view_->windowsOf(pid, onlyVisible))
            windows.push_back({window.id, window.frame});
    return windows;
}

std::optional<DesktopSession::Window> DesktopSession::windowOfWidth(qint64 pid, int width, bool exact) const
{
    // Returns the first match in windowsOf order, visible windows only. Not exact accepts any
    // narrower window: asking for 416 accepts a 400-wide one.
    for (const Window& window : windowsOf(pid))
        if (exact ? window.frame.width() == width : window.frame.width() <= width)
            return window;
    return std::nullopt;
}

void DesktopSession::pressKeys(const Window& window, const QString& keys) const
{
    // --sync blocks until the focus has moved, so the keys land in this window; --clearmodifiers
    // releases held modifiers for the duration of the keystrokes.
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.id});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    (void)waitUntilStill();
}

bool DesktopSession::openMoreMenu(qint64 pid, const Window& window, bool rightToLeft) const
{
    // Both cases sit 35 px inside an edge, because right() is left + width - 1. With left 45 and
    // width 1190, right() is 1234 and x is 1200.
    const int x = rightToLeft ? window.frame.left() + 35 : window.frame.right() - 34;
    const size_t before = windowsOf(pid).size();
    // Tries y = top+24, top+30, … top+96, 13 clicks in all. It stops at the first click after
    // which the process gains a window within 400 ms.
    for (int y = window.frame.top() + 24; y < window.frame.top() + 100; y += 6) {
        click(QPoint(x, y));
        if (waitUntil([&] { return windowsOf(pid).size() > before; }, 400))
            return true;
    }
    return false;
}

void DesktopSession::movePointer(const QPoint& point) const
{
    // xdotool warps the pointer there, which the server does not report as a device's
    // motion; a step of one pixel there and back is such a motion, as a mouse's last one
    // is (too small to be accelerated).
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y()),
                                    QStringLiteral("mousemove_relative"), QStringLiteral("--"), QStringLiteral("1"),
                                    QStringLiteral("0"), QStringLiteral("mousemove_relative"), QStringLiteral("--"),
                                    QStringLiteral("-1"), QStringLiteral("0")});
}

void DesktopSession::warpPointer(const QPoint& point) const
{
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(point.x()), QString::number(point.y())});
}

void DesktopSession::click(const QPoint& point) const
{
    // The device-like motion comes first, so the window under the pointer sees a real hover before
    // the left button is clicked.
    movePointer(point);
    run(QStringLiteral("xdotool"), {QStringLiteral("click"), QStringLiteral("1")});
}

bool DesktopSession::screenshot(const QString& path) const
{
    return !picture(path).isNull();
}

QImage DesktopSession::picture() const
{
    return view_ ? view_->picture() : QImage();
}

QImage DesktopSession::picture(const QString& path) const
{
    QImage shown = picture();
    // A picture that could not be saved comes back null, so screenshot() reports the failure; a
    // null picture is returned without a save.
    if (!shown.isNull() && !shown.save(path, "PNG"))
        return {};
    return shown;
}

bool DesktopSession::waitUntilChangedFrom(const QImage& before, bool serveEvents, int timeoutMilliseconds) const
{
    // More than a text caret's blink: the answer shows.
    constexpr int answerPixels = 150;
    // A null picture counts as unchanged, a picture of another size as changed. A null `before`
    // with a real picture now therefore counts as changed.
    const auto changed = [&] {
        const QImage now = picture();
        if (now.isNull() || now.size() != before.size())
            return !now.isNull();
        int differing = 0;
        // Both pictures are converted to one 32-bit format, so pixels compare as plain words
        // whatever their source formats.
        const QImage a = now.convertToFormat(QImage::Format_RGB32);
        const QImage b = before.convertToFormat(QImage::Format_RGB32);
        // Counting stops at the first row that ends with the total past 150; only whether it
        // exceeds the threshold matters.
        for (int y = 0; y < a.height() && differing <= answerPixels; ++y) {
            const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
            const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
            for (int x = 0; x < a.width(); ++x)
                differing += lineA[x] != lineB[x];
        }
        return differing > answerPixels;
    };
    if (serveEvents)
        return waitUntil(changed, timeoutMilliseconds);
    QElapsedTimer clock;
    clock.start();
    // The picture is checked before the clock, so even a timeout of zero makes one comparison.
    while (!changed()) {
        if (clock.elapsed() > timeoutMilliseconds)
            return false;
        QThread::msleep(25); // the polling step, with this process's event loop at rest
    }
    return true;
}

bool DesktopSession::pressKeysAndWaitForAnswer(const Window& window, const QString& keys) const
{
    // The picture is taken before the keys go in, so the change is measured against the screen as
    // it was before the input.
    const QImage before = picture();
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), window.id});
    run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("--clearmodifiers"), keys});
    // A null `before` fails at once; if no change appears, waitUntilStill is not called.
    return !before.isNull() && waitUntilChangedFrom(before) && waitUntilStill();
}

bool DesktopSession::waitUntilStill(int timeoutMilliseconds) const
{
    constexpr qint64 stillMilliseconds = 250;
    QImage last;
    QElapsedTimer unchanged;
    return waitUntil(
        [&] {
            // `last` starts null, so the first picture always restarts the clock. A null picture
            // restarts it too, so a display that yields no pictures runs out the timeout and
            // returns false.
            const QImage now = picture();
            if (now.isNull() || now != last) {
                last = now;
                unchanged.start();
                return false;
            }
            // True only once one picture has held for 250 ms; any change in between restarts the
            // count from zero.
            return unchanged.elapsed() >= stillMilliseconds;
        },
        timeoutMilliseconds);
}

ApplicationHome::ApplicationHome()
{
    prepareApplicationHomeFolders(folder_.path());
    // Launch at login off: with it on, a launch would start the real watchdog, which
    // outlives the test and reopens the application whenever the test ends it.
    storeBool(launchAtLoginKey, false);
}

QProcessEnvironment ApplicationHome::environment(const DesktopSession& session) const
{
    // The extra variables are applied last, so they replace values of the same name in the home's
    // own environment.
    QProcessEnvironment environment = applicationHomeEnvironment(folder_.path(), session.display());
    for (const QString& name : extraEnvironment_.keys())
        environment.insert(name, extraEnvironment_.value(name));
    return environment;
}

std::optional<bool> ApplicationHome::storedBool(const QString& key) const
{
    const auto value = storedValue(key);
    // An absent file or key, invalid JSON, and a value of another type all give nullopt; a stored
    // string "true" is not a bool.
    if (!value || !value->is_boolean())
        return std::nullopt;
    return value->get<bool>();
}

std::optional<nlohmann::json> ApplicationHome::storedValue(const QString& key) const
{
    QFile file(folder_.path() + QStringLiteral("/.config/com.kelmar.clipboard/defaults.json"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Parsing with exceptions off yields a discarded value on bad input, which fails the object
    // check below.
    const auto json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto found = json.find(key.toStdString());
    if (found == json.end())
        return std::nullopt;
    return *found;
}

bool ApplicationHome::logged(qint64 pid, const QByteArray& text) const
{
    // When the journal socket exists, only the journal is searched and the log file is not read.
    // `-o cat` prints bare messages, filtered to the process id.
    if (QFileInfo::exists(QStringLiteral("/run/systemd/journal/socket"))) {
        QProcess query;
        query.start(QStringLiteral("journalctl"),
                    {QStringLiteral("-o"), QStringLiteral("cat"), QStringLiteral("_PID=%1").arg(pid)});
        return query.waitForFinished(10000) && query.readAllStandardOutput().contains(text);
    }
    QFile log(folder_.path() + QStringLiteral("/.local/state/kelmar-clipboard/kelmar-clipboard.log"));
    if (!log.open(QIODevice::ReadOnly))
        return false;
    // In the log file, a line belongs to the process when it holds "[pid]", for example "[4711]".
    const QByteArray program = "[" + QByteArray::number(pid) + "]";
    const QList<QByteArray> lines = log.readAll().split('\n');
    return std::any_of(lines.begin(), lines.end(),
                       [&](const QByteArray& line) { return line.contains(program) && line.contains(text); });
}

bool ApplicationHome::loggedAPaintingFault(qint64 pid) const
{
    // Each check calls logged(), so with a journal this can run journalctl twice.
    return logged(pid, "QPainter::") || logged(pid, "Painter not active");
}

void ApplicationHome::storeBool(const QString& key, bool value) const
{
    storeJson(key, value);
}

void ApplicationHome::storeString(const QString& key, const QString& value) const
{
    storeJson(key, value.toStdString());
}

void ApplicationHome::storeJson(const QString& key, const nlohmann::json& value) const
{
    const QString folder = folder_.path() + QStringLiteral("/.config/com.kelmar.clipboard");
    // The folder may not exist before the first store, so it is created first.
    QDir().mkpath(folder);
    QFile file(folder + QStringLiteral("/defaults.json"));
    // The file is read, changed and rewritten. A missing or invalid file starts from an empty
    // object; other keys are kept and this key is overwritten.
    nlohmann::json json = nlohmann::json::object();
    if (file.open(QIODevice::ReadOnly)) {
        json = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        file.close();
        if (!json.is_object())
            json = nlohmann::json::object();
    }
    json[key.toStdString()] = value;
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(QByteArray::fromStdString(json.dump()));
    file.close();
    ::chmod(QFile::encodeName(file.fileName()).constData(), 0600);
}

// processes_ owns each QProcess, so the returned pointer stays valid for this home's lifetime.
// Standard error goes to the test's own, while standard output stays with the QProcess. The
// pointer is returned even when the start failed.
QProcess* ApplicationHome::start(const DesktopSession& session, const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment(session));
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(applicationProgram(), arguments);
    processes_.push_back(std::move(process));
    return processes_.back().get();
}

bool ApplicationHome::waitForLaunch(QProcess* process, int timeoutMilliseconds) const
{
    const auto running = [process] { return process->state() != QProcess::NotRunning; };
    // Polling stops once the key reads false or the process has ended. The final running() check
    // makes an exit count as failure even if the process had written false before it ended.
    return waitUntil([&] { return storedBool(intentionalQuitKey) == std::optional<bool>(false) || !running(); },
                     timeoutMilliseconds)
           && running();
}

} // namespace kelmar::testing
