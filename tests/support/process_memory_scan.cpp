/*
 * Searches this process's readable memory for test secrets, to show where copies were left behind.
 * HiddenText holds each secret only XOR-masked, so its own storage never holds the plain text.
 * foundInProcessMemory unmasks the texts as UTF-8 and UTF-16 into one private mapping. It then
 * reads the regions listed in /proc/self/maps through /proc/self/mem, in overlapping chunks, into
 * a second mapping and searches them with memmem. The scan skips both mappings so that the needles
 * do not find themselves; both are zeroed before they are released.
 */
#include "support/process_memory_scan.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace kelmar::testing {
namespace {

// XOR with the same value both masks and unmasks a byte.
constexpr char mask = 0x5A;

// A private anonymous mapping the scan leaves out of its search.
class PrivateMapping final {
public:
    // mmap reports failure as MAP_FAILED, not as null; isValid checks for that, and the destructor
    // only touches a real mapping.
    explicit PrivateMapping(std::size_t size)
        : size_(size), start_(static_cast<char*>(::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0)))
    {
    }
    ~PrivateMapping()
    {
        if (start_ != MAP_FAILED) {
            explicit_bzero(start_, size_);
            ::munmap(start_, size_);
        }
    }
    PrivateMapping(const PrivateMapping&) = delete;
    PrivateMapping& operator=(const PrivateMapping&) = delete;

    bool isValid() const { return start_ != MAP_FAILED; }
    char* data() const { return start_; }
    std::size_t size() const { return size_; }
    quintptr begin() const { return reinterpret_cast<quintptr>(start_); }
    quintptr end() const { return begin() + size_; }

private:
    std::size_t size_;
    char* start_;
};

struct Region final {
    quintptr begin = 0;
    quintptr end = 0;
};

// The readable regions of this process, as /proc/self/maps lists them.
std::vector<Region> readableRegions()
{
    std::vector<Region> regions;
    const int fd = ::open("/proc/self/maps", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return regions;
    std::string maps;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        // Reads interrupted by a signal are retried; end of file or an error ends the read.
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        maps.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(fd);
    std::size_t at = 0;
    while (at < maps.size()) {
        std::size_t end = maps.find('\n', at);
        if (end == std::string::npos)
            end = maps.size();
        const std::string line = maps.substr(at, end - at);
        at = end + 1;
        unsigned long long begin = 0, finish = 0;
        char permissions[5] = {};
        // A line starts with a range and a permission field such as r-xp; a line that does not
        // parse, or whose first permission letter is not r, is skipped.
        if (std::sscanf(line.c_str(), "%llx-%llx %4s", &begin, &finish, permissions) != 3 || permissions[0] != 'r')
            continue;
        if (line.find("[vvar]") != std::string::npos || line.find("[vsyscall]") != std::string::npos)
            continue;
        // The sanitizer's reserved shadow spans terabytes of pages never touched.
        if (finish - begin > (1ULL << 34))
            continue;
        regions.push_back({static_cast<quintptr>(begin), static_cast<quintptr>(finish)});
    }
    return regions;
}

// Where a text was found and what lies around it (printable bytes only), to tell which
// buffer still holds it.
void reportFind(const QString& label, std::size_t length, const char* hit, quintptr address, const Region& region,
                QByteArrayView piece)
{
    std::fprintf(stderr, "found %s (%zu bytes) at %llx in %llx-%llx:\n", qPrintable(label), length,
                 static_cast<unsigned long long>(address), static_cast<unsigned long long>(region.begin),
                 static_cast<unsigned long long>(region.end));
    // Shows up to 96 bytes before the hit and 32 after it, clamped to the chunk actually read.
    const char* from = std::max(piece.data(), hit - 96);
    const char* to = std::min(piece.data() + piece.size(), hit + length + 32);
    for (const char* c = from; c < to; ++c)
        std::fputc(*c >= 32 && *c < 127 ? *c : '.', stderr);
    std::fputc('\n', stderr);
}

} // namespace

HiddenText HiddenText::make(const char* label)
{
    HiddenText text;
    text.label_ = QString::fromLatin1(label);
    char digits[32];
    for (char& digit : digits)
        digit = "0123456789abcdef"[QRandomGenerator::system()->bounded(16)];
    // The plain form is the label, a dash and 32 random hex digits, masked byte by byte; the plain
    // digits are wiped once they are masked.
    QByteArray masked = QByteArray(label) + '-';
    for (char& byte : masked)
        byte ^= mask;
    for (const char digit : digits)
        masked.append(static_cast<char>(digit ^ mask));
    explicit_bzero(digits, sizeof digits);
    text.masked_ = masked;
    return text;
}

QString HiddenText::reveal() const
{
    // Unmasks into a temporary that is wiped after conversion, so the returned QString holds the
    // only plain copy.
    QByteArray plain = masked_;
    for (char& byte : plain)
        byte ^= mask;
    QString text = QString::fromUtf8(plain);
    explicit_bzero(plain.data(), static_cast<std::size_t>(plain.size()));
    return text;
}

QStringList foundInProcessMemory(const std::vector<HiddenText>& texts)
{
    // Each text as UTF-8 and as UTF-16 (little-endian), unmasked only inside this mapping.
    struct Needle final {
        std::size_t offset = 0;
        std::size_t length = 0;
        qsizetype text = 0;
    };
    std::vector<Needle> needles;
    std::size_t needleBytes = 0;
    for (const HiddenText& text : texts)
        needleBytes += 3 * static_cast<std::size_t>(text.masked().size());
    // At least one byte, so that mmap is never asked for zero bytes when there are no texts.
    PrivateMapping unmasked(std::max<std::size_t>(needleBytes, 1));
    constexpr std::size_t chunkLength = std::size_t(1) << 20;
    std::size_t longest = 1;
    for (const HiddenText& text : texts)
        longest = std::max(longest, 2 * static_cast<std::size_t>(text.masked().size()));
    PrivateMapping chunk(chunkLength + longest);
    // A failure returns one explanatory entry, so it still shows as a non-empty result.
    if (!unmasked.isValid() || !chunk.isValid())
        return {QStringLiteral("(the scan could not map its buffers)")};
    std::size_t used = 0;
    for (qsizetype index = 0; index < qsizetype(texts.size()); ++index) {
        const QByteArray& masked = texts[std::size_t(index)].masked();
        char* utf8 = unmasked.data() + used;
        for (qsizetype i = 0; i < masked.size(); ++i)
            utf8[i] = static_cast<char>(masked[i] ^ mask);
        needles.push_back({used, std::size_t(masked.size()), index});
        used += std::size_t(masked.size());
        char* utf16 = unmasked.data() + used;
        for (qsizetype i = 0; i < masked.size(); ++i) {
            utf16[2 * i] = static_cast<char>(masked[i] ^ mask); // the texts are ASCII
            // The high byte of each UTF-16 code unit is zero.
            utf16[2 * i + 1] = 0;
        }
        needles.push_back({used, 2 * std::size_t(masked.size()), index});
        used += 2 * std::size_t(masked.size());
    }

    std::vector<bool> found(texts.size(), false);
    const int memory = ::open("/proc/self/mem", O_RDONLY | O_CLOEXEC);
    if (memory < 0)
        return {QStringLiteral("(the scan could not open /proc/self/mem)")};
    for (const Region& region : readableRegions()) {
        // Regions that overlap either of the scan's own mappings are skipped; otherwise the
        // needles would be found in the scan's own buffers.
        if (region.begin < unmasked.end() && unmasked.begin() < region.end)
            continue;
        if (region.begin < chunk.end() && chunk.begin() < region.end)
            continue;
        // Consecutive pieces overlap by the longest needle, so none is missed at a seam.
        for (quintptr at = region.begin; at < region.end;) {
            const std::size_t want = std::min<std::size_t>(chunk.size(), region.end - at);
            const ssize_t got = ::pread(memory, chunk.data(), want, static_cast<off_t>(at));
            // A failed or empty read ends this region, and the scan goes on with the next one.
            if (got <= 0)
                break;
            for (const Needle& needle : needles)
                if (const void* hit = ::memmem(chunk.data(), std::size_t(got), unmasked.data() + needle.offset, needle.length)) {
                    found[std::size_t(needle.text)] = true;
                    // Setting KELMAR_MEMORY_SCAN_REPORT prints each hit with its address and
                    // surroundings to stderr.
                    if (qEnvironmentVariableIsSet("KELMAR_MEMORY_SCAN_REPORT"))
                        reportFind(texts[std::size_t(needle.text)].label(), needle.length, static_cast<const char*>(hit),
                                   at + quintptr(static_cast<const char*>(hit) - chunk.data()), region,
                                   QByteArrayView(chunk.data(), got));
                }
            // A short read, or a read that reached the region's end, finishes the region.
            if (std::size_t(got) < want || at + std::size_t(got) >= region.end)
                break;
            // A full chunk of 1 MiB plus 64 bytes, with a longest needle of 64, moves on by 1 MiB
            // plus 1, so a needle across the seam lies whole in the next read.
            at += std::size_t(got) - (longest - 1);
        }
    }
    ::close(memory);
    // Labels follow the order of the texts, each once however many copies were found; an empty
    // list means none was found.
    QStringList labels;
    for (std::size_t i = 0; i < texts.size(); ++i)
        if (found[i])
            labels.append(texts[i].label());
    return labels;
}

} // namespace kelmar::testing
