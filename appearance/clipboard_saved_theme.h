#pragma once

#include <QString>
#include <QUuid>

#include <vector>

namespace kelmar {

class UserDefaults;

// A theme the user made: four colours (hex texts as ClipboardHexColor::normalized
// accepts them) under a name. The list of them is stored as a compact JSON array in
// "clipboard.theme.userPresets", in the order they were made.
struct ClipboardSavedTheme final {
    QUuid id;
    QString name;
    QString background; // window background
    QString surface;    // surface, card and sidebar
    QString accent;     // buttons and selections
    QString text;       // primary text

    bool operator==(const ClipboardSavedTheme&) const = default;

    // The themes of a stored list that can be shown, in stored order: elements with all
    // six keys as strings, a UUID id, a name that is not blank and four colours that
    // normalise. Other elements are passed over, so one damaged element does not hide
    // the others; text that is not a JSON array gives an empty list.
    static std::vector<ClipboardSavedTheme> decode(const QString& storedText);
    // The compact JSON array of the themes; "[]" for none.
    static QString encode(const std::vector<ClipboardSavedTheme>& themes);

    // The name of a new theme whose name was left blank: "Custom #" and the normalised
    // primary colour, or "Custom Theme " and the next number when the primary is invalid.
    static QString defaultName(const QString& primary, qsizetype existingCount);

    // Edits of a stored list that touch only the element concerned: every other element
    // is kept exactly, even one this version cannot read. Appending to text that is not
    // a JSON array starts a new list; removing from it changes nothing.
    static QString appending(const QString& storedText, const ClipboardSavedTheme& theme);
    static QString removing(const QString& storedText, const QUuid& id);

    // Appends the theme to the stored list.
    void appendTo(UserDefaults& defaults) const;
    // Removes the theme from the stored list; when it was the selected theme, selects
    // the first curated theme in the curated mode. The colour overrides it wrote stay.
    void removeFrom(UserDefaults& defaults) const;

    // "custom:" and the upper-case UUID: the selection stored in "clipboard.theme.curated".
    QString selectionToken() const;

    // Writes the theme into the seven colour overrides (the border is the surface
    // moved 30 % towards the accent), turns the seven override switches on, selects
    // the theme and switches the mode to "Custom".
    void apply(UserDefaults& defaults) const;
};

} // namespace kelmar
