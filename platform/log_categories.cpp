/*
 * Defines the categories the header declares, each under its "kelmar.<folder>" name with QtInfoMsg
 * as its lowest enabled level. Debug messages therefore stay off until QT_LOGGING_RULES turns them
 * on.
 */
#include "platform/log_categories.h"

namespace kelmar {

// Each name here must match its Q_DECLARE_LOGGING_CATEGORY in the header; a new folder needs a
// line in both places.
Q_LOGGING_CATEGORY(lcPlatform, "kelmar.platform", QtInfoMsg)
Q_LOGGING_CATEGORY(lcTranslations, "kelmar.translations", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistory, "kelmar.history", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAppearance, "kelmar.appearance", QtInfoMsg)
Q_LOGGING_CATEGORY(lcHistoryViews, "kelmar.history-views", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "kelmar.app", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSettings, "kelmar.settings", QtInfoMsg)
Q_LOGGING_CATEGORY(lcOnboarding, "kelmar.onboarding", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWidgets, "kelmar.widgets", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAccount, "kelmar.account", QtInfoMsg)
Q_LOGGING_CATEGORY(lcAccountViews, "kelmar.account-views", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDrive, "kelmar.drive", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDriveViews, "kelmar.drive-views", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdates, "kelmar.updates", QtInfoMsg)
Q_LOGGING_CATEGORY(lcUpdatesViews, "kelmar.updates-views", QtInfoMsg)
Q_LOGGING_CATEGORY(lcInstaller, "kelmar.installer", QtInfoMsg)
Q_LOGGING_CATEGORY(lcWatchdog, "kelmar.watchdog", QtInfoMsg)

} // namespace kelmar
