#pragma once

#include "platform/expected.h"

#include <QByteArray>
#include <QString>

#include <optional>

namespace kelmar {

// Why the desktop could not be told about the program.
struct DesktopIntegrationError final {
    enum class Code {
        unwritablePath,  // the program's path cannot be written safely into an Exec line
        changeableByOthers, // another user can change a folder on the program's path
        missingResource, // the entry template or the icon is not in the resources
        readFailed,      // an existing file could not be read
        writeFailed,     // a file could not be written
    };
    Code code = Code::writeFailed;
    QString path;
    QString detail; // the file layer's own description, when there is one

    QString description() const;
};

// What one registration changed; all false when everything was already as wanted.
struct DesktopIntegrationChanges final {
    bool entry = false;
    bool icon = false;
    bool defaultHandler = false;

    bool any() const { return entry || icon || defaultHandler; }
};

// Where the registration writes, for the user in this environment.
struct DesktopIntegrationPlaces final {
    QString applicationsFolder; // $XDG_DATA_HOME/applications
    QString iconsFolder;        // $XDG_DATA_HOME/icons/hicolor/scalable/apps
    QString mimeAppsList;       // $XDG_CONFIG_HOME/mimeapps.list
    // Where a link to a program whose path holds "%" is kept; empty: no link is made
    // and the path is written escaped.
    QString launchersFolder;    // $XDG_DATA_HOME/com.kelmar.clipboard/Launchers

    static DesktopIntegrationPlaces forCurrentUser();
};

// Tells the desktop about the program: its desktop entry (so menus and launchers show it
// and browsers can start it), its icon in the user's hicolor theme, and the entry as the
// default handler of kelmar-clipboard URLs (the browser sign-in callback). Each file is
// written only when it differs from what is wanted, atomically; mimeapps.list keeps every
// byte except the one line of our URL type in its [Default Applications] group.
class DesktopIntegration final {
public:
    DesktopIntegration() = delete;

    static constexpr const char* desktopFileId = "com.kelmar.clipboard.desktop";
    static constexpr const char* iconName = "com.kelmar.clipboard";
    static constexpr const char* urlSchemeType = "x-scheme-handler/kelmar-clipboard";
    // In the resources folder: the entry every written entry starts from, and the icon.
    static constexpr const char* entryTemplateResource = "com.kelmar.clipboard.desktop";
    static constexpr const char* iconResource = "com.kelmar.clipboard.svg";

    // The entry for a program: the template's [Desktop Entry] group with Exec (the
    // program's quoted absolute path and %u), TryExec, Icon and NoDisplay=false set.
    static Expected<QByteArray, DesktopIntegrationError> entryFor(const QByteArray& entryTemplate,
                                                                  const QString& programPath);

    // mimeapps.list with desktopId as the default of the type: the type's line in the
    // [Default Applications] group replaced (later duplicates of it removed), or added
    // at the group's end, or the group added at the file's end. Nothing when the file
    // already says exactly that. An absent file counts as empty.
    static std::optional<QByteArray> withDefaultHandler(const std::optional<QByteArray>& mimeApps, const QByteArray& type,
                                                        const QByteArray& desktopId);

    // Writes what differs for the program, taking the template and the icon from the
    // resources folder: the entry first, then the icon, then the default handler. Nothing
    // is written when another user could change a folder on the program's path; a path
    // with "%" is registered through a link without it.
    static Expected<DesktopIntegrationChanges, DesktopIntegrationError>
    registerProgram(const QString& programPath, const QString& resourcesFolder, const DesktopIntegrationPlaces& places);

    // At start, off the GUI thread: registers the running program when it runs from its
    // application folder, and logs what it did or why it did nothing.
    static void registerRunningApplication();
};

} // namespace kelmar
