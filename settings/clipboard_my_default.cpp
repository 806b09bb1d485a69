#include "settings/clipboard_my_default.h"

#include "appearance/clipboard_theme_keys.h"
#include "history/clipboard_model.h"
#include "platform/user_defaults.h"

#include <nlohmann/json.hpp>

namespace kelmar::ClipboardMyDefault {
namespace {

QString latin1(const char* text)
{
    return QString::fromLatin1(text);
}

// The preference's current value as text: a Bool preference only from a stored Bool, a
// text preference from a stored text or number; the factory value otherwise.
QString currentText(const UserDefaults& defaults, const QString& key, const QString& factory)
{
    if (factory == QLatin1String("true") || factory == QLatin1String("false")) {
        if (const auto value = defaults.boolValue(key))
            return *value ? QStringLiteral("true") : QStringLiteral("false");
        return factory;
    }
    if (const auto text = defaults.stringValue(key))
        return *text;
    if (const auto whole = defaults.integerValue(key))
        return QString::number(*whole);
    if (const auto number = defaults.doubleValue(key))
        return QString::number(*number);
    return factory;
}

} // namespace

const std::vector<std::pair<QString, QString>>& preferenceDefaults()
{
    using namespace ClipboardThemeKey;
    static const std::vector<std::pair<QString, QString>> table{
        {QStringLiteral("clipboard.launchAtLogin"), QStringLiteral("true")},
        {latin1(showInDock), QStringLiteral("true")},
        {QStringLiteral("clipboard.allowFullScreen"), QStringLiteral("false")},
        {latin1(ClipboardModel::monitorAtLaunchKey), QStringLiteral("true")},
        {QStringLiteral("clipboard.autoSync"), QStringLiteral("true")},
        {latin1(ClipboardModel::copySoundKey), QStringLiteral("true")},
        {QStringLiteral("clipboard.cloudPinnedOnly"), QStringLiteral("true")},
        {latin1(mode), latin1(ClipboardThemeFallback::mode)},
        {latin1(curated), latin1(ClipboardThemeFallback::curated)},
        {latin1(app), QStringLiteral("true")},
        {latin1(menu), QStringLiteral("true")},
        {latin1(userPresets), latin1(ClipboardThemeFallback::userPresets)},
        {latin1(menuBackground), latin1(ClipboardThemeFallback::menuBackground)},
        {latin1(menuAccent), latin1(ClipboardThemeFallback::menuAccent)},
        {latin1(useMenuBackground), QStringLiteral("true")},
        {latin1(useMenuAccent), QStringLiteral("true")},
        {latin1(background), latin1(ClipboardThemeFallback::background)},
        {latin1(text), latin1(ClipboardThemeFallback::text)},
        {latin1(accent), latin1(ClipboardThemeFallback::accent)},
        {latin1(cards), latin1(ClipboardThemeFallback::cards)},
        {latin1(borders), latin1(ClipboardThemeFallback::borders)},
        {latin1(useBackground), QStringLiteral("true")},
        {latin1(useText), QStringLiteral("true")},
        {latin1(useAccent), QStringLiteral("true")},
        {latin1(useCards), QStringLiteral("true")},
        {latin1(useBorders), QStringLiteral("true")},
    };
    return table;
}

QByteArray encode(const ClipboardModel& model, const UserDefaults& defaults)
{
    nlohmann::ordered_json preferences = nlohmann::ordered_json::object();
    for (const auto& [key, factory] : preferenceDefaults())
        preferences[key.toStdString()] = currentText(defaults, key, factory).toStdString();
    nlohmann::ordered_json snapshot = nlohmann::ordered_json::object();
    snapshot["maximumItems"] = model.maximumItems();
    snapshot["deleteAfter30Days"] = model.deleteItemsAfter30Days();
    snapshot["preservePinned"] = model.preservePinnedOnClearAll();
    snapshot["savesText"] = model.savesText();
    snapshot["savesRichText"] = model.savesRichText();
    snapshot["savesImages"] = model.savesImages();
    snapshot["sortOrder"] = model.sortOrder().toStdString();
    snapshot["isMonitoring"] = model.isMonitoring();
    snapshot["preferences"] = std::move(preferences);
    const std::string text = snapshot.dump();
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

void save(const ClipboardModel& model, UserDefaults& defaults)
{
    defaults.setData(QString::fromLatin1(key), encode(model, defaults));
}

void saveIfMissing(const ClipboardModel& model, UserDefaults& defaults)
{
    if (defaults.dataValue(QString::fromLatin1(key)))
        return;
    save(model, defaults);
}

} // namespace kelmar::ClipboardMyDefault
