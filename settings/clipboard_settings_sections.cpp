/*
 * Builds the widget shown for each Settings section other than General, choosing it by comparing
 * the section name. `make` is the single entry point. It builds the fixed sections here and takes
 * the account and updates sections from factories registered in ClipboardSettingsServices. Any
 * name left unmatched falls through to a plain description label, including those two sections
 * when no factory is registered. The help and About contents share `column()` for a margin-free
 * vertical layout. `marketingVersion` reads the bundle's information relative to the running
 * program and also feeds the About content.
 */
#include "settings/clipboard_settings_sections.h"

#include "settings/clipboard_settings_services.h"

#include "translations/clipboard_l10n.h"
#include "platform/app_bundle.h"
#include "settings/clipboard_add_tools_section.h"
#include "settings/clipboard_clipboard_section.h"
#include "settings/clipboard_customize_settings.h"
#include "settings/clipboard_legal_view.h"
#include "widgets/clipboard_settings_style.h"
#include "settings/clipboard_settings_view.h"
#include "settings/clipboard_support_destinations.h"
#include "settings/clipboard_support_link.h"
#include "settings/clipboard_tools_summary.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QLabel>
#include <QVBoxLayout>

namespace kelmar::ClipboardSettingsSections {
namespace {

using ClipboardSettingsStyle::TextStyle;

// Creates a named vertical column with no margins and 14-pixel spacing; callers reach its layout
// through `widget->layout()` and cast it back.
QWidget* column(QWidget* parent, const char* name)
{
    auto* widget = new QWidget(parent);
    widget->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    return widget;
}

QWidget* helpAndSupport(QWidget* parent)
{
    QWidget* section = column(parent, "clipboard-help-support");
    // The static cast is sound only because `column()` installed a QVBoxLayout on this widget.
    auto* layout = static_cast<QVBoxLayout*>(section->layout());
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Get help with Kelmar Clipboard History or contact support."), TextStyle::body, true, section));
    // Each configured destination is optional; a link given no URL is still added, and how it
    // shows a missing destination is up to ClipboardSupportLink.
    const ClipboardSupportDestinations& destinations = ClipboardSupportDestinations::configured();
    std::optional<QUrl> mail;
    QString mailTitle = ClipboardL10n::string("Email");
    // Only a configured address gives the email row a mail link and a title naming the address;
    // otherwise the row keeps the bare "Email" title and has no URL.
    if (destinations.email) {
        mail = ClipboardSupportDestinations::mailLink(*destinations.email);
        mailTitle = ClipboardL10n::format("Email %@", *destinations.email);
    }
    // The links are parented to the section, which owns them; the array only holds the pointers
    // for the loop below.
    const ClipboardSupportLink* links[] = {
        new ClipboardSupportLink(ClipboardL10n::string("Kelmar Help & Support"), destinations.webPage,
                                 QStringLiteral("globe"), QColor(0x0A, 0x84, 0xFF), section),
        new ClipboardSupportLink(mailTitle, mail, QStringLiteral("envelope"), QColor(0x5E, 0x5C, 0xE6), section),
        new ClipboardSupportLink(ClipboardL10n::string("WhatsApp Support"), destinations.whatsApp, std::nullopt,
                                 QColor(0x0A, 0x84, 0xFF), section),
    };
    for (const ClipboardSupportLink* link : links) {
        // Each link's request goes to the system handler for its URL; the section is the
        // connection's context, so the connection ends when the section is deleted.
        QObject::connect(link, &ClipboardSupportLink::openRequested, section,
                         [](const QUrl& destination) { QDesktopServices::openUrl(destination); });
        // The const_cast only undoes the const of the array element; each object was created
        // non-const.
        layout->addWidget(const_cast<ClipboardSupportLink*>(link));
    }
    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Support links open in your default browser or mail app."), TextStyle::caption, true, section));
    return section;
}

QWidget* about(QWidget* parent)
{
    QWidget* section = column(parent, "clipboard-about");
    // The legal view comes first, then the version line.
    section->layout()->addWidget(new ClipboardLegalView(section));
    auto* version = ClipboardSettingsStyle::label(ClipboardL10n::format("Version %@", marketingVersion()), TextStyle::body,
                                                  false, section);
    // The object name lets the version label be found by name.
    version->setObjectName(QStringLiteral("clipboard-version"));
    section->layout()->addWidget(version);
    return section;
}

} // namespace

QString marketingVersion()
{
    // The program runs inside the application folder: <bundle>/Contents/MacOS/<program>.
    const QString bundle = QDir(QCoreApplication::applicationDirPath() + QStringLiteral("/../..")).absolutePath();
    // Falls back to "1.0" both when the information cannot be read and when it lacks the short
    // version key.
    if (const auto info = AppBundle::readInfo(bundle)) {
        if (const auto version = AppBundle::infoText(*info, AppBundle::shortVersionKey))
            return *version;
    }
    return QStringLiteral("1.0");
}

// Names are compared exactly and case-sensitively against the English section keys. When a factory
// is missing, the function returns the overview label rather than null.
QWidget* make(const QString& section, ClipboardModel& model, ClipboardCustomLimitState& customLimit,
              const ClipboardUpdateInstallError& installError, QWidget* parent)
{
    if (section == QLatin1String("Clipboard"))
        return new ClipboardClipboardSection(model, customLimit, parent);
    if (section == QLatin1String("Kelmar Account")) {
        // The factory is looked up on every call, so a registration made after start is used the
        // next time the section is built.
        if (const auto& makeAccount = ClipboardSettingsServices::services().makeAccountSection)
            return makeAccount(model, parent);
    }
    if (section == QLatin1String("Updates")) {
        // The install error is a shared pointer, so the built section and the caller share one
        // slot for the last failure.
        if (const auto& makeUpdates = ClipboardSettingsServices::services().makeUpdatesSection)
            return makeUpdates(parent, installError);
    }
    if (section == QLatin1String("Customize"))
        return new ClipboardCustomizeSettings(model, parent);
    if (section == QLatin1String("Help & Support"))
        return helpAndSupport(parent);
    if (section == QLatin1String("About"))
        return about(parent);
    if (section == QLatin1String("Add Tools"))
        return new ClipboardAddToolsSection(ClipboardToolsSummary::shared(), parent);
    // Unknown names end here; "General" is handled by the Settings view before this function is
    // called.
    auto* text = ClipboardSettingsStyle::label(
        ClipboardL10n::string("Clipboard monitoring starts when Kelmar Clipboard History opens. Copies are saved on this "
                              "computer. Configure optional Google Drive backup in Kelmar Account. Use the system tray "
                              "control to pause monitoring or quit completely."),
        TextStyle::body, false, parent);
    text->setObjectName(QStringLiteral("clipboard-settings-overview"));
    return text;
}

} // namespace kelmar::ClipboardSettingsSections
