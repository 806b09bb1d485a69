#include "translations/clipboard_qt_translations.h"

#include "translations/clipboard_language.h"
#include "platform/log_categories.h"
#include "platform/user_defaults.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QPointer>
#include <QTranslator>

#include <utility>

namespace kelmar {
namespace {

// The interface codes whose Qt catalogue has another name; the rest take their own code
// with "_" for "-".
const std::pair<const char*, const char*> qtCatalogueNames[] = {
    {"zh-Hans", "zh_CN"}, // Qt names Chinese by country
    {"zh-Hant", "zh_TW"},
    {"pt", "pt_PT"},      // Qt's bare "pt" would be no catalogue at all
    {"es-MX", "es"},      // one Spanish catalogue
    {"ar-AE", "ar"},      // one Arabic catalogue
    {"en-GB", nullptr},   // Qt's own English
    {"en", nullptr},
};

QPointer<QTranslator>& installedQtTranslator()
{
    static QPointer<QTranslator> translator;
    return translator;
}

// The language last applied.
QString& appliedQtLanguage()
{
    static QString code;
    return code;
}

} // namespace

std::optional<QString> ClipboardQtTranslations::catalogue(const QString& languageCode)
{
    for (const auto& [code, name] : qtCatalogueNames) {
        if (languageCode == QLatin1String(code))
            return name ? std::optional<QString>(QStringLiteral("qt_") + QLatin1String(name)) : std::nullopt;
    }
    // Only the interface's own codes name a file.
    if (!ClipboardLanguage::fromRawValue(languageCode))
        return std::nullopt;
    return QStringLiteral("qt_") + QString(languageCode).replace(QLatin1Char('-'), QLatin1Char('_'));
}

bool ClipboardQtTranslations::apply(const QString& languageCode, const std::optional<QString>& folder)
{
    appliedQtLanguage() = languageCode;
    if (auto* application = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        application->setLayoutDirection(ClipboardLanguage::layoutDirection(languageCode));

    QPointer<QTranslator>& installed = installedQtTranslator();
    if (installed) {
        QCoreApplication::removeTranslator(installed);
        delete installed;
    }
    const std::optional<QString> name = catalogue(languageCode);
    if (!name || !QCoreApplication::instance())
        return false;
    auto translator = std::make_unique<QTranslator>(QCoreApplication::instance());
    const QString from = folder.value_or(QLibraryInfo::path(QLibraryInfo::TranslationsPath));
    // Only the exact catalogue: QTranslator's own fallback would strip "qt_pt_PT" down to
    // other names. A catalogue pulls in the ones it depends on (qtbase_de beside qt_de).
    const QString path = from + QLatin1Char('/') + *name + QStringLiteral(".qm");
    if (!QFileInfo(path).isFile() || !translator->load(path) || translator->isEmpty()) {
        qCInfo(lcTranslations).noquote() << "Qt has no translation" << *name << "in" << from
                                       << "; its own texts stay English";
        return false;
    }
    installed = translator.release();
    QCoreApplication::installTranslator(installed);
    return true;
}

void ClipboardQtTranslations::followStoredLanguage()
{
    apply(ClipboardLanguage::storedCode());
    static bool following = false;
    if (std::exchange(following, true))
        return;
    Settings::onChange(UserDefaults::standard(), Settings::language, QCoreApplication::instance(), [] {
        if (const QString code = ClipboardLanguage::storedCode(); code != appliedQtLanguage())
            apply(code);
    });
}

} // namespace kelmar
