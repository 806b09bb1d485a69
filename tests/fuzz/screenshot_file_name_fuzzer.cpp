// Which files of the screenshot folder are screenshots (ClipboardScreenshotFileRule): the
// name of a new file there, as the folder lists it, and the value of its attribute. Anyone
// who can write in the folder chooses both. The input is the name's bytes, which are also
// tried as an attribute value.
// Properties: a name counts only when it ends with an image format's extension, and the
// case of that extension changes nothing; a mark counts only when it is "1" or "true" in
// any case with white space around.

#include "fuzz_support.h"

#include "history/clipboard_screenshot_file_rule.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr std::array<const char*, 7> imageExtensions{".png", ".jpg", ".jpeg", ".webp", ".tif", ".tiff", ".bmp"};

// The name's extension, when it is one of the image formats' (its ASCII letters in any case).
QString imageExtensionOf(const QString& name)
{
    for (const char* extension : imageExtensions) {
        const QString tail = name.right(qsizetype(std::strlen(extension)));
        const bool ascii = std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.unicode() < 0x80; });
        if (ascii && tail.toLatin1().toLower() == extension)
            return tail;
    }
    return {};
}

bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

} // namespace

KELMAR_FUZZ_HARNESS(screenshot_file_name)
{
    using kelmar::ClipboardScreenshotFileRule;
    const QByteArray bytes = kelmar::fuzz::inputBytes(data, size);
    // As the folder watcher names the file.
    const QString name = QFile::decodeName(bytes);
    const bool screenshot = ClipboardScreenshotFileRule::isScreenshotName(name);
    const QString extension = imageExtensionOf(name);
    if (screenshot)
        FUZZ_CHECK(!extension.isEmpty());
    if (!extension.isEmpty()) {
        const QString stem = name.chopped(extension.size());
        FUZZ_CHECK(ClipboardScreenshotFileRule::isScreenshotName(stem + extension.toUpper()) == screenshot);
        FUZZ_CHECK(ClipboardScreenshotFileRule::isScreenshotName(stem + extension.toLower()) == screenshot);
    }

    qsizetype first = 0, last = bytes.size();
    while (first < last && isAsciiSpace(bytes[first]))
        ++first;
    while (last > first && isAsciiSpace(bytes[last - 1]))
        --last;
    const QByteArray mark = bytes.mid(first, last - first).toLower();
    FUZZ_CHECK(ClipboardScreenshotFileRule::isScreenshotMark(bytes) == (mark == "1" || mark == "true"));
    return 0;
}
