#pragma once

#include "appearance/clipboard_app_theme.h"

#include <functional>
#include <optional>

class QWidget;

namespace kelmar {

class ClipboardModel;
class ClipboardOnboardingPreferences;
struct ClipboardOnboardingServices;
struct OnboardingStyle;

// What the page contents are built from.
struct OnboardingPageContext {
    const OnboardingStyle& style;
    ClipboardOnboardingPreferences& preferences;
    ClipboardModel& model;
    const ClipboardOnboardingServices& services;
    bool reduceMotion = false;
    // The index of the page shown now (read by the copy preview's loop).
    std::function<int()> currentPage;
    // The page was just entered, rather than rebuilt for a new language or theme.
    bool entered = true;
    // The copy pill's state, the guide's own: it outlives the page, which is built anew
    // on every visit.
    bool* copiedPreview = nullptr;
    // Whether the copy pill's loop of this visit to the copy page runs, the guide's own:
    // a page rebuilt for a new language, theme or motion setting keeps it as it was.
    bool* copyLoopRunning = nullptr;
    // The page is rebuilt because another look was chosen: the theme tiles move their
    // selection over from the theme ticked before (none when no tile was ticked).
    bool lookChanged = false;
    std::optional<ClipboardAppTheme> previousTheme;
};

// The content below each page's title and body.
namespace OnboardingPages {

// Page 0: "30 languages available", the theme card and the three welcome facts.
QWidget* welcome(const OnboardingPageContext& context, QWidget* parent);
// Page 1: screenshot folder, capture switches, phone photos and the three setup facts.
QWidget* setup(const OnboardingPageContext& context, QWidget* parent);
// Page 2: the copy-and-pin mock-up (copyAndPinPreview).
QWidget* copyAndPinPreview(const OnboardingPageContext& context, QWidget* parent);
// Page 3: the menu-bar mock-up (menuBarPreview).
QWidget* menuBarPreview(const OnboardingPageContext& context, QWidget* parent);
// Page 4: the account card and the Google Drive card, side by side; nothing when
// neither is part of this build.
QWidget* backup(const OnboardingPageContext& context, QWidget* parent);

} // namespace OnboardingPages

} // namespace kelmar
