/*
 * Reads, writes and edits the stored list of user themes as a JSON array, and writes one theme
 * into the settings. decode and encode convert between the whole list and ClipboardSavedTheme
 * values, dropping elements that fail to decode or to show. appending and removing work on the
 * parsed array itself, so untouched elements keep their exact JSON. appendTo and removeFrom run
 * those edits on the stored text in UserDefaults, and apply sends the colour overrides, the
 * switches, the selection token and the mode in one update call.
 */
#include "appearance/clipboard_saved_theme.h"

#include "appearance/clipboard_hex_color.h"
#include "translations/clipboard_l10n.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"
#include "platform/uuid_text.h"

#include <nlohmann/json.hpp>

#include <optional>

namespace kelmar {
namespace {

using ordered_json = nlohmann::ordered_json;

// Parses without exceptions (the false argument), so malformed JSON comes back discarded. Valid
// JSON that is not an array, such as an object or a number, is refused as well, so callers see
// only nullopt or an array.
std::optional<ordered_json> parsedArray(const QString& storedText)
{
    const QByteArray bytes = storedText.toUtf8();
    ordered_json parsed = ordered_json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array())
        return std::nullopt;
    return parsed;
}

// A missing key and a key whose value is not a string both give nullopt; a number stored under
// "name" is not turned into text.
std::optional<QString> stringField(const ordered_json& element, const char* key)
{
    const auto found = element.find(key);
    if (found == element.end() || !found->is_string())
        return std::nullopt;
    return QString::fromStdString(found->get<std::string>());
}

// Keeps only objects with all six string fields and an id that parseUuidText accepts; the colours
// are not checked here, isShowable does that in decode.
std::optional<ClipboardSavedTheme> decodeElement(const ordered_json& element)
{
    if (!element.is_object())
        return std::nullopt;
    const auto id = stringField(element, "id");
    const auto name = stringField(element, "name");
    const auto background = stringField(element, "background");
    const auto surface = stringField(element, "surface");
    const auto accent = stringField(element, "accent");
    const auto text = stringField(element, "text");
    if (!id || !name || !background || !surface || !accent || !text)
        return std::nullopt;
    const auto uuid = parseUuidText(*id);
    if (!uuid)
        return std::nullopt;
    return ClipboardSavedTheme{*uuid, *name, *background, *surface, *accent, *text};
}

// A name of only whitespace counts as blank. Each colour must be accepted by
// ClipboardHexColor::normalized, yet the theme keeps the colour text as stored, not its normalised
// form.
bool isShowable(const ClipboardSavedTheme& theme)
{
    return !theme.name.trimmed().isEmpty() && ClipboardHexColor::normalized(theme.background)
        && ClipboardHexColor::normalized(theme.surface) && ClipboardHexColor::normalized(theme.accent)
        && ClipboardHexColor::normalized(theme.text);
}

// ordered_json keeps insertion order, so the stored element lists id, name, then the four colours
// in this order.
ordered_json encodeElement(const ClipboardSavedTheme& theme)
{
    ordered_json element = ordered_json::object();
    element["id"] = uuidText(theme.id).toStdString();
    element["name"] = theme.name.toStdString();
    element["background"] = theme.background.toStdString();
    element["surface"] = theme.surface.toStdString();
    element["accent"] = theme.accent.toStdString();
    element["text"] = theme.text.toStdString();
    return element;
}

// The indent of -1 gives the compact form. The replace handler writes a replacement character for
// invalid UTF-8 instead of throwing while dumping.
QString compactText(const ordered_json& array)
{
    return QString::fromStdString(array.dump(-1, ' ', false, ordered_json::error_handler_t::replace));
}

} // namespace

std::vector<ClipboardSavedTheme> ClipboardSavedTheme::decode(const QString& storedText)
{
    std::vector<ClipboardSavedTheme> themes;
    const auto array = parsedArray(storedText);
    if (!array)
        return themes;
    // Each element is judged alone: one that fails decodeElement or isShowable is skipped and the
    // loop goes on.
    for (const auto& element : *array) {
        auto theme = decodeElement(element);
        if (theme && isShowable(*theme))
            themes.push_back(std::move(*theme));
    }
    return themes;
}

QString ClipboardSavedTheme::encode(const std::vector<ClipboardSavedTheme>& themes)
{
    ordered_json array = ordered_json::array();
    for (const auto& theme : themes)
        array.push_back(encodeElement(theme));
    return compactText(array);
}

// A valid primary gives "Custom #" with its normalised hex; an invalid one with 2 existing themes
// gives "Custom Theme 3". The cast matches the 64-bit %lld.
QString ClipboardSavedTheme::defaultName(const QString& primary, qsizetype existingCount)
{
    if (const auto normalizedPrimary = ClipboardHexColor::normalized(primary))
        return ClipboardL10n::format("Custom #%@", *normalizedPrimary);
    return ClipboardL10n::format("Custom Theme %lld", static_cast<qint64>(existingCount + 1));
}

QString ClipboardSavedTheme::appending(const QString& storedText, const ClipboardSavedTheme& theme)
{
    // Stored text that does not parse as an array is replaced, so the result is a one-element
    // array and the unreadable text is dropped.
    ordered_json array = parsedArray(storedText).value_or(ordered_json::array());
    array.push_back(encodeElement(theme));
    return compactText(array);
}

// Elements are copied as parsed, not re-encoded, so keys this code does not know survive; every
// element whose id matches is dropped, duplicates included.
QString ClipboardSavedTheme::removing(const QString& storedText, const QUuid& id)
{
    const auto array = parsedArray(storedText);
    // Returning the input as it is keeps unreadable stored text instead of overwriting it with an
    // empty list.
    if (!array)
        return storedText;
    ordered_json kept = ordered_json::array();
    for (const auto& element : *array) {
        // An element that is not an object, or whose id is missing or not a UUID, can never match
        // and is kept.
        const auto elementId = element.is_object() ? stringField(element, "id") : std::nullopt;
        const auto uuid = elementId ? parseUuidText(*elementId) : std::nullopt;
        if (uuid && *uuid == id)
            continue;
        kept.push_back(element);
    }
    return compactText(kept);
}

void ClipboardSavedTheme::appendTo(UserDefaults& defaults) const
{
    Settings::write(defaults, Settings::themeUserPresets, appending(Settings::read(defaults, Settings::themeUserPresets), *this));
}

void ClipboardSavedTheme::removeFrom(UserDefaults& defaults) const
{
    const QString stored = Settings::read(defaults, Settings::themeUserPresets);
    // The list edit and any change of selection are collected so that they reach defaults in a
    // single update call.
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    changes.emplace_back(Settings::key(Settings::themeUserPresets), nlohmann::json(removing(stored, id).toStdString()));
    // Curated and mode change only when the stored selection is this theme's token; a different
    // selection is left alone.
    if (Settings::read(defaults, Settings::themeCurated) == selectionToken()) {
        changes.emplace_back(Settings::key(Settings::themeCurated), nlohmann::json(Settings::themeCurated.fallback));
        // Writes the mode as the literal text "Curated", the counterpart of the "Custom" that
        // apply writes.
        changes.emplace_back(QString::fromLatin1(Settings::themeMode.name), nlohmann::json("Curated"));
    }
    defaults.update(changes);
}

QString ClipboardSavedTheme::selectionToken() const
{
    return QStringLiteral("custom:") + uuidText(id);
}

void ClipboardSavedTheme::apply(UserDefaults& defaults) const
{
    std::vector<std::pair<QString, std::optional<nlohmann::json>>> changes;
    // put queues each key with its JSON value; nothing is written until the single update at the
    // end.
    const auto put = [&changes](const char* key, nlohmann::json value) {
        changes.emplace_back(QString::fromLatin1(key), std::move(value));
    };
    put(Settings::themeBackground.name, background.toStdString());
    put(Settings::themeMenuBackground.name, background.toStdString());
    put(Settings::themeCards.name, surface.toStdString());
    put(Settings::themeAccent.name, accent.toStdString());
    put(Settings::themeMenuAccent.name, accent.toStdString());
    put(Settings::themeText.name, text.toStdString());
    // The border is derived from surface and accent with weight 0.3, as ClipboardHexColor::blend
    // defines the mix.
    put(Settings::themeBorders.name, ClipboardHexColor::blend(surface, accent, 0.3).toStdString());
    // All seven switches are turned on, so every override written above takes effect, the derived
    // border included.
    for (const char* useKey : {Settings::themeUseBackground.name, Settings::themeUseMenuBackground.name, Settings::themeUseCards.name, Settings::themeUseAccent.name,
                               Settings::themeUseMenuAccent.name, Settings::themeUseText.name, Settings::themeUseBorders.name})
        put(useKey, true);
    // Storing the token lets removeFrom tell later whether this theme is the selected one.
    put(Settings::themeCurated.name, selectionToken().toStdString());
    put(Settings::themeMode.name, "Custom");
    defaults.update(changes);
}

} // namespace kelmar
