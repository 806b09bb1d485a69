/*
 * Builds the first-run guide's setup page as a column of card groups with a hover tilt: the
 * screenshot folder, the capture switches, the phone-photos permission, and then a row of three
 * fact tiles. Each control writes straight to the model's capture object, the settings store or
 * the onboarding preferences. Labels and buttons are refreshed from signals those objects emit, so
 * the page follows changes made elsewhere while it is open. Every connection names a widget or the
 * model as its context object, so it is dropped once that receiver is destroyed.
 */
#include "onboarding/onboarding_pages.h"

#include "translations/clipboard_l10n.h"
#include "history/clipboard_capture.h"
#include "history/clipboard_model.h"
#include "history/clipboard_screenshot_preferences.h"
#include "onboarding/clipboard_onboarding_preferences.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_card_frame.h"
#include "onboarding/onboarding_style.h"
#include "onboarding/onboarding_tilt_effect.h"
#include "platform/settings_registry.h"
#include "platform/user_defaults.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelmar::OnboardingPages {

namespace {

// The grouped-content container of the setup page, with the hover tilt.
OnboardingCardFrame* group(const OnboardingStyle& style, const QColor& tint, bool reduceMotion, QWidget* parent)
{
    OnboardingCardFrame::Look look;
    look.cornerRadius = 8;
    // The fill is black at 4% in a light scheme and white at 5% in a dark one, so the card sits
    // just off the page in either scheme.
    look.fill = style.isLight() ? withAlpha(Qt::black, 0.04) : withAlpha(Qt::white, 0.05);
    look.border = withAlpha(style.primary, 0.09);
    look.borderWidth = 0.6;
    auto* box = new OnboardingCardFrame(look, parent);
    // Each group passes its own tint: the accent for the folder and photo groups, the sheen for
    // the switches.
    OnboardingTiltEffect::attach(box, tint, reduceMotion, true);
    return box;
}

QPushButton* smallButton(const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setFont(OnboardingStyle::font(11));
    return button;
}

// A heading: the symbol in the accent, at the font's size, before the text.
QHBoxLayout* headingWithSymbol(const QString& symbol, const QString& text, const QFont& font,
                               const OnboardingStyle& style, QWidget* parent)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    // The symbol's size is the heading font's pixel size; fonts from OnboardingStyle::font always
    // have a pixel size set, so this is never -1.
    row->addWidget(OnboardingBlocks::symbol(symbol, style.accent, font.pixelSize(), parent), 0, Qt::AlignVCenter);
    row->addWidget(OnboardingStyle::label(text, font, style.primary, parent));
    // The stretch keeps the symbol and text packed at the leading edge instead of spreading them
    // across the row.
    row->addStretch(1);
    return row;
}

} // namespace

QWidget* setup(const OnboardingPageContext& context, QWidget* parent)
{
    const OnboardingStyle& style = context.style;
    // Plain pointers are taken so that the lambdas below capture the model and preferences
    // themselves, not the context, which is only a reference parameter of this call.
    ClipboardModel* model = &context.model;
    ClipboardOnboardingPreferences* preferences = &context.preferences;
    auto* page = new QWidget(parent);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(13);

    // 1. Screenshot folder.
    auto* folder = group(style, style.accent, context.reduceMotion, page);
    folder->setObjectName(QStringLiteral("onboardingScreenshotGroup"));
    auto* folderColumn = new QVBoxLayout(folder);
    folderColumn->setContentsMargins(10, 10, 10, 10);
    folderColumn->setSpacing(8);
    folderColumn->addLayout(headingWithSymbol(QStringLiteral("folder.badge.gearshape"),
                                              ClipboardL10n::string("Screenshot Capture Source"),
                                              OnboardingStyle::font(13, QFont::Bold), style, folder));
    folderColumn->addWidget(OnboardingStyle::label(ClipboardL10n::string("Use the Default Screenshot Folder"),
                                                   OnboardingStyle::font(11, QFont::Medium), style.primary, folder));
    auto* path = OnboardingStyle::label(QString(), OnboardingStyle::font(10, QFont::Normal, true), style.secondary,
                                        folder, true);
    path->setObjectName(QStringLiteral("onboardingScreenshotPath"));
    path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // This caps the wrapping path at two lines plus 2 px. For example, a line spacing of 13 gives
    // 28 px, so a long path is cut there instead of growing the group.
    path->setMaximumHeight(path->fontMetrics().lineSpacing() * 2 + 2);
    folderColumn->addWidget(path);
    // The note's visibility is set only by refreshFolder below, from the capture object's
    // missing-folder check.
    auto* missing = OnboardingStyle::label(ClipboardL10n::string(ClipboardCapture::missingScreenshotFolderNote()),
                                           OnboardingStyle::font(10), style.secondary, folder, true);
    missing->setObjectName(QStringLiteral("onboardingScreenshotFolderMissing"));
    folderColumn->addWidget(missing);
    folderColumn->addWidget(OnboardingStyle::label(
        ClipboardL10n::string("Choose the folder where your screenshots are saved."), OnboardingStyle::font(10),
        style.secondary, folder, true));
    auto* buttons = new QHBoxLayout;
    auto* choose = smallButton(ClipboardL10n::string("Choose Folder…"), folder);
    choose->setObjectName(QStringLiteral("onboardingChooseFolder"));
    auto* reset = smallButton(ClipboardL10n::string("Reset to Default"), folder);
    reset->setObjectName(QStringLiteral("onboardingResetFolder"));
    buttons->addWidget(choose);
    buttons->addWidget(reset);
    buttons->addStretch(1);
    folderColumn->addLayout(buttons);
    QObject::connect(choose, &QPushButton::clicked, model, [model, choose] { model->capture().chooseScreenshotFolder(choose); });
    // Passing no folder clears the chosen one; the change then comes back through
    // screenshotFolderPathChanged to refreshFolder.
    QObject::connect(reset, &QPushButton::clicked, model, [model] { model->capture().setScreenshotFolder(std::nullopt); });
    // The path shown is read from the user defaults, while the missing note and the reset button
    // follow the capture object. Reset stays disabled while the capture object reports an empty
    // folder path.
    auto refreshFolder = [model, path, missing, reset] {
        path->setText(ClipboardScreenshotPreferences::directory(UserDefaults::standard()));
        missing->setVisible(model->capture().screenshotFolderIsMissing());
        reset->setEnabled(!model->capture().screenshotFolderPath().isEmpty());
    };
    // Run once now so the page opens filled in, before any change signal arrives.
    refreshFolder();
    QObject::connect(&model->capture(), &ClipboardCapture::screenshotFolderPathChanged, path, refreshFolder);
    column->addWidget(folder);

    // 2. Capture switches.
    auto* capture = group(style, style.sheen, context.reduceMotion, page);
    auto* captureColumn = new QVBoxLayout(capture);
    captureColumn->setContentsMargins(10, 10, 10, 10);
    captureColumn->setSpacing(7);
    auto* screenshots = new QCheckBox(ClipboardL10n::string("Automatically copy screenshots"), capture);
    screenshots->setObjectName(QStringLiteral("onboardingAutomaticScreenshots"));
    screenshots->setChecked(Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots));
    // It writes only when the stored value differs. A change made elsewhere arrives through
    // onChange below and sets the box; the toggled signal that follows then finds the value
    // already stored, so no write echoes back.
    QObject::connect(screenshots, &QCheckBox::toggled, screenshots, [](bool on) {
        if (Settings::read(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots) != on)
            Settings::write(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots, on);
    });
    Settings::onChange(UserDefaults::standard(), Settings::automaticallyCopiesScreenshots, screenshots,
                       [screenshots](bool on) { screenshots->setChecked(on); });
    auto* concealed = new QCheckBox(ClipboardL10n::string("Ignore concealed items"), capture);
    concealed->setObjectName(QStringLiteral("onboardingIgnoreConcealed"));
    // The concealed-items and login switches are read once here and write through to the
    // preferences on each toggle.
    concealed->setChecked(preferences->ignoreConcealedItems());
    QObject::connect(concealed, &QCheckBox::toggled, concealed,
                     [preferences](bool on) { preferences->setIgnoreConcealedItems(on); });
    auto* login = new QCheckBox(ClipboardL10n::string("Open automatically at login"), capture);
    login->setObjectName(QStringLiteral("onboardingLaunchAtLogin"));
    login->setChecked(preferences->launchAtLogin());
    QObject::connect(login, &QCheckBox::toggled, login, [preferences](bool on) { preferences->setLaunchAtLogin(on); });
    // All three switches share one font and take this order in the column.
    for (QCheckBox* toggle : {screenshots, concealed, login}) {
        toggle->setFont(OnboardingStyle::font(12));
        captureColumn->addWidget(toggle);
    }
    column->addWidget(capture);

    // 3. Phone photos.
    auto* photos = group(style, style.accent, context.reduceMotion, page);
    auto* photosRow = new QHBoxLayout(photos);
    photosRow->setContentsMargins(10, 10, 10, 10);
    photosRow->setSpacing(12);
    auto* photosTexts = new QVBoxLayout;
    photosTexts->setSpacing(4);
    photosTexts->addLayout(headingWithSymbol(QStringLiteral("iphone.gen3"),
                                             ClipboardL10n::string("Allow iPhone Clipboard Photos"),
                                             OnboardingStyle::font(11, QFont::Medium), style, photos));
    photosTexts->addWidget(OnboardingStyle::label(
        ClipboardL10n::string("Allow access once to save photos copied from your iPhone."), OnboardingStyle::font(10),
        style.secondary, photos, true));
    // What became of a request (no such folder here, a permission not saved): the guide
    // has no status line of its own, so the model's message shows under the caption once
    // the button was pressed.
    auto* photosStatus = OnboardingStyle::label(QString(), OnboardingStyle::font(10), style.secondary, photos, true);
    photosStatus->setObjectName(QStringLiteral("onboardingPhotosStatus"));
    photosStatus->setTextFormat(Qt::PlainText);
    // The label stays hidden until showStatus finds a non-empty message.
    photosStatus->hide();
    photosTexts->addWidget(photosStatus);
    photosRow->addLayout(photosTexts, 1);
    photosRow->addSpacing(4);
    auto* allow = smallButton(ClipboardL10n::string("Allow iPhone Photos…"), photos);
    allow->setObjectName(QStringLiteral("onboardingAllowPhotos"));
    photosRow->addWidget(allow, 0, Qt::AlignVCenter);
    // The model's message is translated, then shown only when non-empty, so an empty message hides
    // the line again.
    const auto showStatus = [model, photosStatus] {
        const QString status = ClipboardL10n::message(model->message());
        photosStatus->setText(status);
        photosStatus->setVisible(!status.isEmpty());
    };
    QObject::connect(allow, &QPushButton::clicked, model, [model, allow, photosStatus, showStatus] {
        // The dynamic property "following" makes the messageChanged connection happen only on the
        // first click. Otherwise each click would add another connection and run showStatus once
        // more per message.
        if (!photosStatus->property("following").toBool()) {
            photosStatus->setProperty("following", true);
            QObject::connect(model, &ClipboardModel::messageChanged, photosStatus, showStatus);
        }
        // The request comes after the connection, so a message the request itself produces is
        // already followed.
        model->capture().photoAccess().requestIPhonePhotoAccess(allow);
    });
    // Where the phone's photo folder does not exist there is nothing to allow.
    auto refreshAllow = [model, allow, photos] {
        // Once access is granted the button is disabled, but the group stays visible.
        allow->setEnabled(!model->capture().photoAccess().hasIPhonePhotoAccess());
        photos->setVisible(model->capture().photoAccess().hasIPhonePhotoAccess() || ClipboardPhotoAccess::sharedPasteboardFolderExists());
    };
    refreshAllow();
    // The permission signal re-runs the check, so granting access while the page is open disables
    // the button.
    QObject::connect(&model->capture().photoAccess(), &ClipboardPhotoAccess::hasIPhonePhotoAccessChanged, allow, refreshAllow);
    column->addWidget(photos);

    // 4. Facts.
    auto* stats = new QHBoxLayout;
    stats->setSpacing(10);
    stats->addWidget(OnboardingBlocks::stat(ClipboardL10n::string("On-device"), ClipboardL10n::string("Encrypted history"),
                                            QStringLiteral("lock.fill"), style, page));
    stats->addWidget(OnboardingBlocks::stat(ClipboardL10n::string("You choose"), ClipboardL10n::string("What gets captured"),
                                            QStringLiteral("hand.raised.fill"), style, page));
    stats->addWidget(OnboardingBlocks::stat(ClipboardL10n::string("Private"), ClipboardL10n::string("Monitoring starts after setup"),
                                            QStringLiteral("eye.slash.fill"), style, page));
    column->addLayout(stats);
    return page;
}

} // namespace kelmar::OnboardingPages
