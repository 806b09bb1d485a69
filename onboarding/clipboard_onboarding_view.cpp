/*
 * Shows the first-run guide as one widget: buildFrame makes the header, scrolling page area and
 * footer once, and refresh restyles them and rebuilds the page whenever language, look or reduced
 * motion changes. The footer's buttons drive the navigation object. Its pageChanged signal makes
 * changePage snapshot the old page for a transition and build the new one, and its finishRequested
 * signal calls onFinish. showPage assembles each page from the hero badge, title, body and an
 * OnboardingPages builder that shares the view's state through a context. The background is
 * painted once per glow step into a cached pixmap, and a precise timer advances the glow's phase
 * in steps sized by glowLevels.
 */
#include "onboarding/clipboard_onboarding_view.h"

#include "appearance/clipboard_ambient_glow.h"
#include "appearance/clipboard_crossfade.h"
#include "appearance/clipboard_presence_effect.h"
#include "translations/clipboard_l10n.h"
#include "translations/clipboard_language.h"
#include "appearance/clipboard_popup_direction.h"
#include "appearance/clipboard_state_colors.h"
#include "history/clipboard_model.h"
#include "onboarding/onboarding_building_blocks.h"
#include "onboarding/onboarding_hero_badge.h"
#include "onboarding/onboarding_page_dots.h"
#include "onboarding/onboarding_page_transition.h"
#include "onboarding/onboarding_pages.h"
#include "onboarding/onboarding_style.h"
#include "platform/desktop_appearance.h"
#include "platform/log_categories.h"
#include "platform/user_defaults.h"

#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <vector>

namespace kelmar {

// Members initialise in declaration order, and preferences_ is declared before style_, so the
// stored look can be read when style_ is made; swapping those members in the header would break
// this.
ClipboardOnboardingView::ClipboardOnboardingView(ClipboardModel& model, std::function<void()> onFinish,
                                                 ClipboardOnboardingServices services, QWidget* parent)
    : QWidget(parent), model_(model), onFinish_(std::move(onFinish)), services_(std::move(services)),
      preferences_(UserDefaults::standard()),
      style_(std::make_unique<OnboardingStyle>(OnboardingStyle::forStoredLook(preferences_.theme()))),
      reduceMotion_(desktopReducesMotion())
{
    setObjectName(QStringLiteral("ClipboardOnboardingView"));
    setAttribute(Qt::WA_StyledBackground, false);
    // The frame's widgets must exist before refresh, which only sets their texts, colours and the
    // page, runs at the end of the constructor.
    buildFrame();

    // changePage has already replaced hero_ with the new page's badge, so entering and flipping
    // apply to the new artwork; hero_ is a guarded pointer and is null if the badge is gone.
    connect(&navigation_, &ClipboardOnboardingNavigation::pageChanged, this, [this] {
        changePage();
        updateFooter();
        if (hero_) {
            if (appeared_)
                hero_->startFloating();
            hero_->enter();
            hero_->flip();
        }
    });
    connect(&navigation_, &ClipboardOnboardingNavigation::finishRequested, this, [this] {
        // The navigation's page is zero-based, so finishing on the first page logs page 1.
        qCInfo(lcOnboarding) << "The first-run guide was finished on page" << navigation_.page() + 1;
        preferences_.keepShownThemeUnlessChosen();
        if (onFinish_)
            onFinish_();
    });
    auto& defaults = UserDefaults::standard();
    // A language change rebuilds all texts and the page; the write made by the language picker
    // comes back through here.
    Settings::onChange(defaults, Settings::language, this, [this] { refresh(); });
    Settings::onChange(defaults, Settings::themeCurated, this, [this] { refresh(); });
    Settings::onChange(defaults, Settings::themeMode, this, [this] {
        // A look chosen elsewhere colours the guide too; a tile's own choice is here already.
        const OnboardingStyle shown = OnboardingStyle::forStoredLook(preferences_.theme());
        // Only when the colours the guide uses differ is a full rebuild needed; otherwise the new
        // mode may only switch the glow on or off, so the cached background and glow steps are
        // dropped and the guide is repainted.
        if (shown.curated != style_->curated || shown.base != style_->base || shown.accent != style_->accent) {
            refresh();
        } else {
            forgetBackground();
            update();
        }
    });
    // Routed through setReduceMotion, which ignores an unchanged value so no needless rebuild
    // happens.
    connect(&DesktopAppearance::shared(), &DesktopAppearance::reducesMotionChanged, this,
            &ClipboardOnboardingView::setReduceMotion);

    // drift restarts this timer with the time to the next glow step each time it fires, so it runs
    // as a chain of single waits; the precise type keeps those waits close to the swing's step
    // times.
    aurora_ = new QTimer(this);
    aurora_->setObjectName(QStringLiteral("onboardingAurora"));
    aurora_->setTimerType(Qt::PreciseTimer);
    connect(aurora_, &QTimer::timeout, this, &ClipboardOnboardingView::drift);

    // No page exists yet, so this first refresh builds page 0 as entered.
    refresh();
}

ClipboardOnboardingView::~ClipboardOnboardingView() = default;

void ClipboardOnboardingView::buildFrame()
{
    // Only structure and connections are set here; refresh fills in every text and colour.
    auto* frame = new QVBoxLayout(this);
    frame->setContentsMargins(28, 20, 28, 18);
    frame->setSpacing(0);

    // Header.
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    appIcon_ = new QLabel(this);
    appName_ = new QLabel(this);
    appName_->setFont(OnboardingStyle::font(12, QFont::DemiBold));
    header->addWidget(appIcon_);
    header->addWidget(appName_);
    header->addStretch(1);
    languageTitle_ = new QLabel(this);
    languageTitle_->setFont(OnboardingStyle::font(12));
    header->addWidget(languageTitle_);
    languagePicker_ = new QComboBox(this);
    keepPopupDirectionInStep(*languagePicker_);
    languagePicker_->setObjectName(QStringLiteral("onboardingLanguagePicker"));
    languagePicker_->setMinimumWidth(260);
    languagePicker_->setMaximumWidth(380);
    for (const ClipboardLanguage& language : ClipboardLanguage::allCases())
        languagePicker_->addItem(language.nativeName(), language.rawValue());
    // activated fires only for a user's choice; the code is written to the preferences only when
    // it differs, and the settings change notice then runs refresh.
    connect(languagePicker_, &QComboBox::activated, this, [this](int index) {
        const QString code = languagePicker_->itemData(index).toString();
        if (!code.isEmpty() && code != preferences_.languageCode())
            preferences_.setLanguageCode(code);
    });
    header->addWidget(languagePicker_);
    frame->addLayout(header);
    frame->addSpacing(24);

    // Page area.
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("onboardingPageArea"));
    // Tab goes from control to control: the page around them is no stop of its own (it
    // still scrolls with the keys its controls pass on, and to the control Tab reaches).
    scroll_->setFocusPolicy(Qt::NoFocus);
    // Resizable keeps the page as wide as the viewport, and with the horizontal bar off, wide
    // content has to fit instead of scrolling sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll_->viewport()->setAutoFillBackground(false);
    scroll_->setAutoFillBackground(false);
    frame->addWidget(scroll_, 1);
    frame->addSpacing(18);

    // Separator and footer.
    separator_ = new QWidget(this);
    separator_->setFixedHeight(1);
    // Auto-fill makes the 1-pixel separator paint its palette's Window colour, which refresh sets
    // to a faint primary.
    separator_->setAutoFillBackground(true);
    frame->addWidget(separator_);
    frame->addSpacing(14);

    auto* footer = new QHBoxLayout;
    step_ = new QLabel(this);
    step_->setObjectName(QStringLiteral("onboardingStep"));
    step_->setFont(OnboardingStyle::font(11));
    footer->addWidget(step_, 0, Qt::AlignVCenter);
    footer->addSpacing(8);
    // One dot per navigation page; updateFooter marks the current one.
    dots_ = new OnboardingPageDots(ClipboardOnboardingNavigation::pageCount(), this);
    footer->addWidget(dots_, 0, Qt::AlignVCenter);
    footer->addStretch(1);
    skip_ = new QPushButton(this);
    skip_->setObjectName(QStringLiteral("onboardingSkip"));
    back_ = new QPushButton(this);
    back_->setObjectName(QStringLiteral("onboardingBack"));
    next_ = new QPushButton(this);
    next_->setObjectName(QStringLiteral("onboardingNext"));
    // No footer button is a default or auto-default button, so Enter typed in a page's field does
    // not press Skip, Back or Next.
    for (QPushButton* button : {skip_, back_, next_}) {
        button->setAutoDefault(false);
        button->setDefault(false);
        button->setMinimumWidth(84);
        footer->addWidget(button);
    }
    // The buttons only call the navigation; the footer and page update when its pageChanged or
    // finishRequested signal comes back.
    connect(skip_, &QPushButton::clicked, &navigation_, &ClipboardOnboardingNavigation::skip);
    connect(back_, &QPushButton::clicked, &navigation_, &ClipboardOnboardingNavigation::back);
    connect(next_, &QPushButton::clicked, &navigation_, &ClipboardOnboardingNavigation::advance);
    frame->addLayout(footer);
}

ClipboardMotionCurve ClipboardOnboardingView::themeFade()
{
    // 320 ms with ease-in-out.
    return ClipboardMotionCurve::eased(QEasingCurve::InOutQuad, 320);
}

void ClipboardOnboardingView::setReduceMotion(bool reduceMotion)
{
    // Returning on an unchanged value avoids rebuilding the page and the glow for nothing.
    if (reduceMotion_ == reduceMotion)
        return;
    reduceMotion_ = reduceMotion;
    // refresh rebuilds the page, hero and dots with the new setting, then updateAurora stops or
    // restarts the drift.
    refresh();
    updateAurora();
}

void ClipboardOnboardingView::updateAurora()
{
    // The glow drifts while the guide is on screen, and rests at its end with reduced motion.
    if (appeared_ && reduceMotion_) {
        // The phase is set before the drift test below, so turning reduced motion on mid-drift
        // parks the glow at 1 and the timer is then stopped.
        auroraPhase_ = 1;
        update();
    }
    // The glow drifts only after the first real show, while visible and without reduced motion.
    const bool drifts = appeared_ && isVisible() && !reduceMotion_;
    if (drifts && !aurora_->isActive()) {
        // The clock restarts at each start, with the time before the last stop kept in
        // auroraBefore_; drift runs at once so the phase is current and the timer is scheduled.
        auroraClock_.start();
        drift();
    } else if (!drifts && aurora_->isActive()) {
        // Hidden, it keeps its place in the drift and goes on from there when shown again.
        auroraBefore_ += auroraClock_.elapsed();
        // E.g. after 4000 ms of drift the guide is hidden: auroraBefore_ becomes 4000, and once it
        // is shown again drift computes 4000 plus the new clock's time.
        aurora_->stop();
    }
}

bool ClipboardOnboardingView::glowDrifts() const
{
    // drift restarts the timer on every step, so it is active throughout a drift and inactive only
    // once updateAurora stops it.
    return aurora_->isActive();
}

void ClipboardOnboardingView::drift()
{
    // Total drift time across all visible spells; glowSwing_ maps it to a phase and to the wait
    // until the phase next moves by one step.
    const qint64 elapsed = auroraBefore_ + auroraClock_.elapsed();
    auroraPhase_ = glowSwing_.phaseAt(elapsed);
    // Without a drawn glow the phase still advances and the timer keeps running, but nothing is
    // repainted.
    if (ClipboardAmbientGlow::drawsFor(preferences_.mode()))
        update();
    aurora_->start(int(glowSwing_.untilNextStep(elapsed)));
}

void ClipboardOnboardingView::forgetBackground()
{
    // Clearing the pixmap and its recorded phase makes background() redraw on the next paint.
    background_ = QPixmap();
    backgroundPhase_.reset();
    // The half period stays and the step count is measured again for the new size, colours or
    // mode; glowLevels paints the background, so style_ must already be set.
    glowSwing_ = OnboardingSwing(glowSwing_.halfPeriod(), glowLevels());
}

int ClipboardOnboardingView::glowLevels() const
{
    // No glow or no area yet gives one level, the smallest count.
    if (!ClipboardAmbientGlow::drawsFor(preferences_.mode()) || width() <= 0 || height() <= 0)
        return 1;
    // The background at an eighth of the size (the glow is smooth), along its drift: the
    // most any colour of any pixel goes up and down on the way.
    constexpr int samples = 8;
    constexpr double scale = 1.0 / 8;
    // E.g. an 800×600 guide is measured at 100×75; the max keeps at least a 1-pixel image for tiny
    // sizes.
    const QSize small(std::max(1, int(width() * scale)), std::max(1, int(height() * scale)));
    std::vector<QImage> along;
    for (int sample = 0; sample <= samples; ++sample) {
        QImage picture(small, QImage::Format_RGB32);
        QPainter painter(&picture);
        // The painter's scale lets paintBackground draw in the guide's full-size coordinates into
        // the small image.
        painter.scale(scale, scale);
        // Nine pictures, at phases 0, 1/8, … 1.
        paintBackground(painter, QRectF(rect()), double(sample) / samples);
        along.push_back(std::move(picture));
    }
    int levels = 1;
    for (int y = 0; y < small.height(); ++y)
        for (int x = 0; x < small.width(); ++x) {
            int red = 0, green = 0, blue = 0;
            // Sums each channel's change between neighbouring samples, the total rise and fall
            // over the drift rather than start minus end; e.g. red 100, 110, 105 over two steps
            // gives 15.
            for (int sample = 1; sample <= samples; ++sample) {
                const QRgb a = along[size_t(sample - 1)].pixel(x, y);
                const QRgb b = along[size_t(sample)].pixel(x, y);
                red += std::abs(qRed(a) - qRed(b));
                green += std::abs(qGreen(a) - qGreen(b));
                blue += std::abs(qBlue(a) - qBlue(b));
            }
            // The largest total over every pixel and channel, at least 1, becomes the level count.
            levels = std::max({levels, red, green, blue});
        }
    return levels;
}

void ClipboardOnboardingView::refresh()
{
    const QString code = preferences_.languageCode();
    OnboardingStyle shown = OnboardingStyle::forStoredLook(preferences_.theme());
    // Only a change of base colour cross-fades; a new accent alone is just restyled.
    if (style_ && style_->base != shown.base) {
        // The guide cross-fades to the new look (also with reduced motion), its texts with
        // its background: a picture of it as it was fades out over it as it is, so no text
        // of one look ever stands on the other's background. The theme tiles move their
        // selection over beneath.
        lookChanged_ = true;
        // The earlier theme is kept only if the shown look was curated; showPage hands both values
        // to the page once.
        previousTheme_ = style_->curated ? std::optional<ClipboardAppTheme>(style_->theme) : std::nullopt;
        ClipboardCrossfade::begin(this, themeFade(), false);
    }
    style_ = std::make_unique<OnboardingStyle>(std::move(shown));
    // style_ is replaced first because forgetBackground measures the glow with the new colours.
    forgetBackground();
    const OnboardingStyle& style = *style_;
    // An opaque colour hides the window's backdrop under the guide: it is not painted
    // again under each step of the artwork.
    setAttribute(Qt::WA_OpaquePaintEvent, style.base.alpha() == 255);
    style.applyPalette(this);
    // Right-to-left languages mirror the whole guide, and the layout direction change also redraws
    // the glow from the other corner.
    setLayoutDirection(ClipboardLanguage::layoutDirection(code));
    setLocale(ClipboardLanguage::onboardingLocale(code));

    const ClipboardLanguage language = preferences_.language();
    appIcon_->setPixmap(OnboardingBlocks::symbolPixmap(QStringLiteral("doc.on.clipboard.fill"), style.secondary, 12));
    appName_->setText(ClipboardL10n::string("Kelmar Clipboard"));
    for (QLabel* label : {appName_, languageTitle_, step_}) {
        QPalette palette = label->palette();
        setEnabledColor(palette, QPalette::WindowText, style.secondary);
        label->setPalette(palette);
    }
    languageTitle_->setText(language.text(QStringLiteral("language")));
    // The picker's accessible name follows the translated heading beside it.
    languagePicker_->setAccessibleName(languageTitle_->text());
    {
        // The blocker keeps this programmatic selection from emitting the picker's signals;
        // findData gives -1 for a code not listed, which leaves no item selected.
        const QSignalBlocker blocker(languagePicker_);
        languagePicker_->setCurrentIndex(languagePicker_->findData(code));
    }
    QPalette separator = separator_->palette();
    separator.setColor(QPalette::Window, withAlpha(style.primary, 0.08));
    separator_->setPalette(separator);

    dots_->setColors(style.accent, style.primary);
    dots_->setReduceMotion(reduceMotion_);
    QPalette prominent = next_->palette();
    setEnabledColor(prominent, QPalette::Button, style.accentFace, style.base);
    setEnabledColor(prominent, QPalette::ButtonText, style.onAccent);
    next_->setPalette(prominent);
    next_->setFont(OnboardingStyle::font(12, QFont::DemiBold));
    // The first build enters the first page; later ones only restyle the page on show.
    showPage(!scroll_->widget());
    // The footer's texts are set after the page so they follow the same language.
    updateFooter();
    update();
}

bool ClipboardOnboardingView::focusNextPrevChild(bool next)
{
    // The pages are built after the footer (and built again on every change of page,
    // language or look), so the focus chain alone would visit Skip, Back and Next before
    // the page. The guide's stops in chain order, the footer's last.
    QList<QWidget*> stops;
    QList<QWidget*> footer;
    // Walks the whole focus chain once, stopping when it returns to the view, and keeps only
    // enabled, visible, tab-focusable descendants; widgets with a focus proxy are skipped so their
    // target counts once.
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain()) {
        if (!isAncestorOf(widget) || !widget->isVisibleTo(this) || !widget->isEnabled() || widget->focusProxy()
            || (widget->focusPolicy() & Qt::TabFocus) != Qt::TabFocus)
            continue;
        (widget == skip_ || widget == back_ || widget == next_ ? footer : stops).append(widget);
    }
    // The footer buttons come last, whatever their place in the chain.
    stops += footer;
    const qsizetype at = stops.indexOf(QApplication::focusWidget());
    // Focus outside these stops, or fewer than two stops, falls back to Qt's own order.
    if (at < 0 || stops.size() < 2)
        return QWidget::focusNextPrevChild(next);
    // Wraps both ways: with five stops, Shift+Tab from index 0 goes to (0 + 4) % 5 = 4, and Tab
    // from 4 goes to 0.
    QWidget* to = stops.at((at + (next ? 1 : stops.size() - 1)) % stops.size());
    to->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // Only stops inside the page are scrolled into view; the header and footer sit outside the
    // scroll area.
    if (scroll_->widget() && scroll_->widget()->isAncestorOf(to))
        scroll_->ensureWidgetVisible(to);
    return true;
}

void ClipboardOnboardingView::updateFooter()
{
    const ClipboardLanguage language = preferences_.language();
    // All footer texts follow the current language; Back is hidden where the navigation says so,
    // and the main button's text comes from a key the navigation picks for the page.
    step_->setText(navigation_.stepText(language));
    dots_->setPage(navigation_.page());
    skip_->setText(language.text(QStringLiteral("skip")));
    back_->setText(language.text(QStringLiteral("back")));
    back_->setVisible(navigation_.showsBack());
    next_->setText(language.text(navigation_.mainButtonKey()));
}

void ClipboardOnboardingView::showPage(bool entered)
{
    const OnboardingStyle& style = *style_;
    const int page = navigation_.page();
    const ClipboardLanguage language = preferences_.language();

    // A fresh content widget is built each time; the old one is replaced below.
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("onboardingPage"));
    content->setProperty("pageKey", navigation_.pageKey());
    content->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 6, 0, 6);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignTop);

    column->addSpacing(12);
    auto* hero = new OnboardingHeroBadge(ClipboardOnboardingNavigation::heroSymbol(page), style, reduceMotion_, content);
    hero->setObjectName(QStringLiteral("onboardingHero"));
    column->addWidget(hero, 0, Qt::AlignHCenter);
    // hero_ now points at this page's badge; the old badge goes with its page.
    hero_ = hero;
    // Before the guide's first show the badge stays still; showEvent starts it then.
    if (appeared_)
        hero->startFloating();

    auto* title = OnboardingStyle::label(language.text(ClipboardOnboardingNavigation::titleKey(page)),
                                         OnboardingStyle::font(28, QFont::Bold), style.primary, content, true);
    title->setObjectName(QStringLiteral("onboardingTitle"));
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title);
    auto* body = OnboardingStyle::label(language.text(ClipboardOnboardingNavigation::bodyKey(page)),
                                        OnboardingStyle::font(14), style.secondary, content, true);
    body->setObjectName(QStringLiteral("onboardingBody"));
    body->setAlignment(Qt::AlignHCenter);
    body->setMaximumWidth(620);
    auto* bodyRow = new QHBoxLayout;
    bodyRow->addStretch(0);
    bodyRow->addWidget(body, 1);
    bodyRow->addStretch(0);
    column->addLayout(bodyRow);

    // The page gets pointers to copiedPreview_ and copyLoopRunning_, so its state outlives
    // rebuilds, and a callable that reads the navigation's page when asked rather than when built.
    // std::exchange hands the look-change values to this one build and resets them, so later
    // rebuilds see no look change.
    const OnboardingPageContext context{style,
                                        preferences_,
                                        model_,
                                        services_,
                                        reduceMotion_,
                                        [navigation = &navigation_] { return navigation->page(); },
                                        entered,
                                        &copiedPreview_,
                                        &copyLoopRunning_,
                                        std::exchange(lookChanged_, false),
                                        std::exchange(previousTheme_, std::nullopt)};
    QWidget* pageContent = nullptr;
    // Pages 0 to 3 have their own builders; every other page index builds the backup page.
    switch (page) {
    case 0:
        pageContent = OnboardingPages::welcome(context, content);
        break;
    case 1:
        pageContent = OnboardingPages::setup(context, content);
        break;
    case 2:
        pageContent = OnboardingPages::copyAndPinPreview(context, content);
        break;
    case 3:
        pageContent = OnboardingPages::menuBarPreview(context, content);
        break;
    default:
        pageContent = OnboardingPages::backup(context, content);
        break;
    }
    // A builder may return null (the backup page with no services), leaving only the hero, title
    // and body.
    if (pageContent) {
        // As wide as offered up to the content's own limit, centred.
        auto* row = new QHBoxLayout;
        row->addStretch(0);
        row->addWidget(pageContent, 1);
        row->addStretch(0);
        column->addLayout(row);
    }

    // A page built anew for a new look or language keeps the keyboard where it was: on the
    // same control of the new page (the tile just chosen with Space, a field being typed in).
    QString focusedName;
    // -1 means nothing on the old page had focus.
    qsizetype focusedIndex = -1;
    if (QWidget* old = scroll_->widget()) {
        QWidget* focused = QApplication::focusWidget();
        if (focused && old->isAncestorOf(focused) && !focused->objectName().isEmpty()) {
            focusedName = focused->objectName();
            // Widgets with the same name are told apart by index; e.g. focus on the second of
            // three such widgets gives index 1, and the second one on the new page gets the focus.
            focusedIndex = old->findChildren<QWidget*>(focusedName).indexOf(focused);
        }
    }
    // The old page may be the sender of the change (a theme tile): let it finish first.
    if (QWidget* old = scroll_->takeWidget()) {
        old->hide();
        // Deleting later rather than at once lets a running handler on the old page return before
        // the page is destroyed; hiding it removes it from view now.
        old->deleteLater();
    }
    scroll_->setWidget(content);
    // QScrollArea::setWidget turns the widget's auto-fill on, so it is turned off again after the
    // call.
    content->setAutoFillBackground(false); // the guide's own background shows through
    if (focusedIndex >= 0) {
        const QList<QWidget*> counterparts = content->findChildren<QWidget*>(focusedName);
        // If the new page has fewer such widgets, focus stays where Qt puts it.
        if (focusedIndex < counterparts.size())
            counterparts[focusedIndex]->setFocus(Qt::OtherFocusReason);
    }
}

void ClipboardOnboardingView::changePage()
{
    // The old page leaves as a picture over the new one, on the page change's spring: its
    // artwork shrinks as it fades, its backup cards slide off toward the leading edge.
    QWidget* area = scroll_->viewport();
    // Rectangles in viewport coordinates, clipped to the viewport; a missing or hidden part gives
    // an empty rectangle.
    const auto placeIn = [area](const QWidget* part) {
        return part && part->isVisible() ? QRect(part->mapTo(area, QPoint(0, 0)), part->size()) & area->rect() : QRect();
    };
    OnboardingPageTransition::Parts parts;
    // Taken before showPage replaces hero_ and the page, so they describe the leaving page.
    parts.hero = placeIn(hero_);
    if (QWidget* old = scroll_->widget())
        parts.slidingRow = placeIn(old->findChild<QWidget*>(QStringLiteral("onboardingBackupCards")));
    // The transition starts with those rectangles before the new page is built.
    OnboardingPageTransition::begin(area, parts, OnboardingHeroBadge::pageSpring(), reduceMotion_);

    showPage(true);

    // The new page fades in; its backup cards come in from the trailing edge as they fade.
    QWidget* page = scroll_->widget();
    // With no page or a hidden scroll area the new page is shown without its entering effect.
    if (!page || !scroll_->isVisible())
        return;
    page->show();
    // Activating the layout now gives the cards row its real width, which is the slide distance
    // below.
    if (QLayout* layout = page->layout())
        layout->activate();
    ClipboardPresenceEffect::enter(page, {}, OnboardingHeroBadge::pageSpring(), reduceMotion_);
    if (auto* row = page->findChild<QWidget*>(QStringLiteral("onboardingBackupCards"))) {
        // The trailing edge is on the right in left-to-right layouts and on the left in
        // right-to-left ones, so the offset's sign flips.
        const double toTrailing = layoutDirection() == Qt::RightToLeft ? -1 : 1;
        ClipboardPresenceEffect::enter(row, {0, 1, QPointF(toTrailing * row->width(), 0)},
                                       OnboardingHeroBadge::pageSpring(), reduceMotion_);
    }
}

void ClipboardOnboardingView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, such as a restored window; it resumes the
    // glow but does not call startAccount again.
    if (event->spontaneous()) {
        updateAurora();
        return;
    }
    if (!appeared_) {
        // The first non-spontaneous show marks the guide as appeared, which lets heroes float and
        // the glow drift, and draws the glow at its phase instead of at 0.
        appeared_ = true;
        if (hero_)
            hero_->startFloating();
    }
    updateAurora();
    // Each non-spontaneous show starts the account engine, if the program supplied it.
    if (services_.startAccount)
        services_.startAccount();
}

void ClipboardOnboardingView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Hidden now, so updateAurora stops the drift and banks its time.
    updateAurora();
}

void ClipboardOnboardingView::paintEvent(QPaintEvent*)
{
    // Under whatever is repainted (a step of the artwork, a control), the background as
    // drawn for the glow's step: a copy of pixels, not the glow's gradients again.
    QPainter painter(this);
    // background() redraws only when its cache is stale, so repainting a small area only copies
    // pixels.
    painter.drawPixmap(0, 0, background());
}

const QPixmap& ClipboardOnboardingView::background()
{
    const qreal ratio = devicePixelRatioF();
    // No glow for the mode gives no phase; before the first show the glow is drawn at rest (0).
    const std::optional<double> phase = ClipboardAmbientGlow::drawsFor(preferences_.mode())
                                            ? std::optional<double>(appeared_ ? auroraPhase_ : 0.0)
                                            : std::nullopt;
    // The cache is kept while its size in device pixels, its ratio and its phase all match; e.g.
    // 800×600 at ratio 2 needs a 1600×1200 pixmap.
    if (background_.isNull() || background_.size() != size() * ratio || background_.devicePixelRatio() != ratio
        || backgroundPhase_ != phase) {
        QPixmap drawn(size() * ratio);
        drawn.setDevicePixelRatio(ratio);
        QPainter painter(&drawn);
        // -1 tells paintBackground to skip the glow.
        paintBackground(painter, QRectF(rect()), phase.value_or(-1));
        painter.end();
        background_ = std::move(drawn);
        backgroundPhase_ = phase;
    }
    return background_;
}

QImage ClipboardOnboardingView::backgroundAt(double glowPhase) const
{
    // Drawn fresh at logical size, without the cache or the device ratio.
    QImage picture(size(), QImage::Format_RGB32);
    QPainter painter(&picture);
    paintBackground(painter, QRectF(rect()), ClipboardAmbientGlow::drawsFor(preferences_.mode()) ? glowPhase : -1);
    return picture;
}

void ClipboardOnboardingView::paintBackground(QPainter& painter, const QRectF& area, double phase) const
{
    const OnboardingStyle& style = *style_;
    painter.fillRect(area, style.base);
    // A negative phase draws no glow, only the base and the veil.
    if (phase >= 0) {
        // Drifts between (−24, 16) at scale 1 and (38, −18) at scale 1.18.
        const double scale = 1.0 + 0.18 * phase;
        // Phase 0.5 gives scale 1.09 and offset (7, −1).
        const QPointF offset(-24 + 62 * phase, 16 - 34 * phase);
        painter.save();
        const QPointF centre = area.center();
        // Translate, scale, translate back: the glow is scaled about the centre and then moved by
        // the offset.
        painter.translate(centre + offset);
        painter.scale(scale, scale);
        painter.translate(-centre);
        // The whole background, wherever the glow's own rectangle has moved.
        const QRectF whole = painter.transform().inverted().mapRect(area);
        // whole is passed because the scaled and shifted glow rectangle alone would not cover the
        // area.
        ClipboardAmbientGlow::paint(painter, area, style.accent, style.sheen, layoutDirection(), 1.0, 1.0, whole);
        painter.restore();
    }
    // Curated looks use the stronger veil only for the paper theme; other looks choose by
    // lightness.
    const bool lightVeil = style.curated ? style.theme == ClipboardAppTheme(ClipboardAppTheme::paper) : style.isLight();
    painter.save();
    // The material veil lies over base and glow: 30 % when light, 20 % otherwise.
    painter.setOpacity(lightVeil ? 0.30 : 0.20);
    painter.fillRect(area, style.material);
    painter.restore();
}

void ClipboardOnboardingView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new size stales the cached pixmap and changes the glow's step count.
    forgetBackground();
}

void ClipboardOnboardingView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The glow lies from the leading corner.
    if (event->type() == QEvent::LayoutDirectionChange)
        forgetBackground();
}

} // namespace kelmar

#include "moc_clipboard_onboarding_view.cpp"
