/*
 * Builds a settings section with a fixed list of applications, each with an install button, plus a
 * catalog refresh button and two message labels. Each button calls an action published by the
 * shared ClipboardToolsSummary, and only when that action is set. showState reads the summary's
 * state and actions again on each changed signal. It then enables the buttons and shows or hides
 * the catalog error and the install message, keeping no copy of that state.
 */
#include "settings/clipboard_add_tools_section.h"

#include "translations/clipboard_l10n.h"
#include "platform/localized_text.h"
#include "widgets/clipboard_settings_style.h"
#include "widgets/clipboard_wrapping_text.h"
#include "settings/clipboard_tools_summary.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar {

using ClipboardSettingsStyle::TextStyle;

// Built once on first call and shared by every section; the identifiers are string literals, so
// their pointers stay valid for the program's lifetime.
const QList<ClipboardAddToolsSection::Offer>& ClipboardAddToolsSection::offers()
{
    static const QList<Offer> list = {
        {"com.kelmar.framekeeper", KELMAR_TEXT("Frame Keeper")},
        {"com.kelmar.pagephotokit", KELMAR_TEXT("Page & Photo Kit")},
        {"com.kelmar.reelfetcher", KELMAR_TEXT("Reel Fetcher")},
    };
    return list;
}

ClipboardAddToolsSection::ClipboardAddToolsSection(ClipboardToolsSummary& tools, QWidget* parent)
    : QWidget(parent), tools_(tools)
{
    setObjectName(QStringLiteral("clipboard-add-tools"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);

    layout->addWidget(ClipboardSettingsStyle::label(
        ClipboardL10n::string("Compatible signed tools can be installed as separate applications. Adding code here requires a "
                              "verified host update."),
        TextStyle::body, false, this));

    refresh_ = new QPushButton(ClipboardL10n::string("Refresh Official Catalog"), this);
    refresh_->setObjectName(QStringLiteral("clipboard-refresh-catalog"));
    // The action is looked up at click time, so a summary that sets or clears it later is
    // followed; an empty action makes the click do nothing.
    connect(refresh_, &QPushButton::clicked, this, [this] {
        if (tools_.actions().refreshCatalog)
            tools_.actions().refreshCatalog();
    });
    layout->addWidget(refresh_, 0, Qt::AlignLeading);

    catalogError_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, this);
    catalogError_->setObjectName(QStringLiteral("clipboard-catalog-error"));
    layout->addWidget(catalogError_);

    for (const Offer& offer : offers()) {
        auto* row = new QWidget(this);
        auto* rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(0, 0, 0, 0);
        auto* label = ClipboardSettingsStyle::label(ClipboardL10n::string(offer.label), TextStyle::body, false, row);
        // Without wrapping the name stays on one line beside its button.
        label->setWordWrap(false);
        rowLayout->addWidget(label, 0, Qt::AlignVCenter);
        rowLayout->addStretch(1);
        auto* install = new QPushButton(ClipboardL10n::string("Install as Separate App"), row);
        // Copied into the lambda by value, so each button installs its own application after the
        // loop has moved on.
        const QString applicationID = QString::fromLatin1(offer.applicationID);
        install->setObjectName(QStringLiteral("clipboard-install-") + applicationID);
        // Every install button has the same text, so the accessible name adds the application's
        // name, e.g. "Reel Fetcher: Install as Separate App".
        install->setAccessibleName(label->text() + QStringLiteral(": ") + install->text());
        connect(install, &QPushButton::clicked, this, [this, applicationID] {
            if (tools_.actions().installStandaloneApplication)
                tools_.actions().installStandaloneApplication(applicationID);
        });
        rowLayout->addWidget(install, 0, Qt::AlignVCenter);
        // Kept so showState can enable or disable all install buttons together.
        installs_.append(install);
        layout->addWidget(row);
    }

    installMessage_ = ClipboardSettingsStyle::label(QString(), TextStyle::body, false, this);
    installMessage_->setObjectName(QStringLiteral("clipboard-standalone-install-message"));
    layout->addWidget(installMessage_);

    // Each published change re-runs showState; the direct call below shows the state as it is at
    // construction.
    connect(&tools_, &ClipboardToolsSummary::changed, this, &ClipboardAddToolsSection::showState);
    showState();
}

void ClipboardAddToolsSection::showState()
{
    const ClipboardToolsSummary::State& state = tools_.state();
    // A button is enabled only while its action is set; install buttons are also disabled while a
    // standalone install is running, so a second one cannot be started from here.
    refresh_->setEnabled(bool(tools_.actions().refreshCatalog));
    for (QPushButton* install : std::as_const(installs_))
        install->setEnabled(bool(tools_.actions().installStandaloneApplication) && !state.isInstallingStandalone);
    // Messages are localised when shown; an empty optional clears the label and hides it.
    ClipboardWrappingText::setText(*catalogError_, state.catalogError ? ClipboardL10n::message(*state.catalogError) : QString());
    catalogError_->setVisible(bool(state.catalogError));
    ClipboardWrappingText::setText(*installMessage_,
                                  state.standaloneInstallMessage ? ClipboardL10n::message(*state.standaloneInstallMessage) : QString());
    installMessage_->setVisible(bool(state.standaloneInstallMessage));
}

} // namespace kelmar

#include "moc_clipboard_add_tools_section.cpp"
