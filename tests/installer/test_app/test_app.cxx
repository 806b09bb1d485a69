// A stand-in application for the installer tests. The tests copy it into the bundles they
// sign as Contents/MacOS/<program>; what it does is read from the bundle's
// Contents/Resources/test-app-behaviour:
//   stay         keep running (at most two minutes, so nothing outlives a test run)
//   exit-soon    exit half a second after starting
//   crash        abort a third of a second after starting
//   ignore-term  like stay, but ignore the termination signal
//   leave        replace itself at once with another program (so it never shows up
//                as an instance of its bundle)
// When KELMAR_TEST_APP_LOG names a file, one line per start is appended to it:
//   started <pid> <program path> TMPDIR=<value> exchange-lock=<held|free|absent>
// where exchange-lock tells whether an installer held the exchange lock beside the bundle.
#include <cerrno>
#include <climits>
#include <csignal>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string programPath()
{
    char buffer[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<size_t>(length)) : std::string();
}

std::string behaviour(const std::string& program)
{
    const std::string folder = program.substr(0, program.rfind('/'));
    const std::string file = folder + "/../Resources/test-app-behaviour";
    FILE* input = std::fopen(file.c_str(), "r");
    if (!input)
        return "stay";
    char line[64] = {};
    const bool read = std::fgets(line, sizeof line, input) != nullptr;
    std::fclose(input);
    std::string text = read ? line : "stay";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return text;
}

// ".<Name>.app.kelmar-update.lock" beside the bundle that holds this program.
const char* exchangeLockState(const std::string& program)
{
    std::string bundle = program.substr(0, program.rfind('/')); // …/Contents/MacOS
    bundle = bundle.substr(0, bundle.rfind('/'));                // …/Contents
    bundle = bundle.substr(0, bundle.rfind('/'));                // the bundle
    const std::string folder = bundle.substr(0, bundle.rfind('/'));
    const std::string lock = folder + "/." + bundle.substr(bundle.rfind('/') + 1) + ".kelmar-update.lock";
    const int fd = ::open(lock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return "absent";
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held ? "held" : "free";
}

void logStart(const std::string& program)
{
    const char* log = std::getenv("KELMAR_TEST_APP_LOG");
    if (!log || !*log)
        return;
    const int fd = ::open(log, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char* tmpdir = std::getenv("TMPDIR");
    const std::string line = "started " + std::to_string(::getpid()) + " " + program + " TMPDIR=" + (tmpdir ? tmpdir : "")
        + " exchange-lock=" + exchangeLockState(program) + "\n";
    (void)!::write(fd, line.data(), line.size());
    ::close(fd);
}

// How long each behaviour runs before it ends (it is a stand-in for a whole program, so
// it simply blocks meanwhile).
constexpr long exitSoonMilliseconds = 500;
constexpr long crashAfterMilliseconds = 300;
constexpr long stayAtMostMilliseconds = 120'000;

void sleepMilliseconds(long milliseconds)
{
    timespec pause{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
}

} // namespace

int main()
{
    const std::string program = programPath();
    logStart(program);
    const std::string what = behaviour(program);
    if (what == "exit-soon") {
        sleepMilliseconds(exitSoonMilliseconds);
        return 0;
    }
    if (what == "crash") {
        sleepMilliseconds(crashAfterMilliseconds);
        std::abort();
    }
    if (what == "leave") {
        ::execl("/bin/sleep", "sleep", "15", static_cast<char*>(nullptr));
        return 1;
    }
    if (what == "ignore-term")
        std::signal(SIGTERM, SIG_IGN);
    sleepMilliseconds(stayAtMostMilliseconds);
    return 0;
}
