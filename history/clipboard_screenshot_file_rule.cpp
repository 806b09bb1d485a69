#include "history/clipboard_screenshot_file_rule.h"

#include <QRegularExpression>

#include <array>

namespace kelmar {
namespace {

const std::array<QRegularExpression, 7>& screenshotNamePatterns()
{
    static const QString counter = QStringLiteral("(?:-\\d+|_\\d+| \\(\\d+\\))?");
    // In any case, also where the rest of the name is matched as written; \z is the very
    // end ($ would also match before a final line feed, which a file name may hold).
    static const QString extension = QStringLiteral("\\.(?i:png|jpe?g|webp|tiff?|bmp)\\z");
    const auto pattern = [](const QString& stem) {
        return QRegularExpression(QStringLiteral("^") + stem + counter + extension,
                                  QRegularExpression::CaseInsensitiveOption);
    };
    static const std::array<QRegularExpression, 7> patterns = {
        // GNOME Screenshot and GNOME Shell.
        QRegularExpression(QStringLiteral("^Screenshot [Ff]rom \\d{4}-\\d{2}-\\d{2} \\d{2}-\\d{2}-\\d{2}") + counter +
                               extension,
                           QRegularExpression::NoPatternOption),
        // Spectacle.
        pattern(QStringLiteral("Screenshot_\\d{8}_\\d{6}")),
        // xfce4-screenshooter.
        pattern(QStringLiteral("Screenshot_\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}-\\d{2}")),
        // Flameshot's default name, with or without seconds.
        pattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}_\\d{2}-\\d{2}(?:-\\d{2})?")),
        // Flameshot's older and configured names.
        QRegularExpression(QStringLiteral("^flameshot") + QStringLiteral(".*") + extension,
                           QRegularExpression::CaseInsensitiveOption),
        // grim.
        pattern(QStringLiteral("\\d{8}_\\d{2}h\\d{2}m\\d{2}s_grim")),
        // scrot.
        pattern(QStringLiteral("\\d{4}-\\d{2}-\\d{2}-\\d{6}_\\d+x\\d+_scrot")),
    };
    return patterns;
}

} // namespace

bool ClipboardScreenshotFileRule::isScreenshotName(const QString& fileName)
{
    for (const QRegularExpression& pattern : screenshotNamePatterns())
        if (pattern.match(fileName).hasMatch())
            return true;
    return false;
}

bool ClipboardScreenshotFileRule::isScreenshotMark(const QByteArray& attributeValue)
{
    const QByteArray mark = attributeValue.trimmed().toLower();
    return mark == "1" || mark == "true";
}

} // namespace kelmar
