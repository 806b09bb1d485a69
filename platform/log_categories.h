#pragma once

#include <QLoggingCategory>

namespace kelmar {

// The program's log categories, one per source folder, all named "kelmar.<folder>", so
// that one area can be turned up with QT_LOGGING_RULES ("kelmar.drive.debug=true") and
// found in the journal (QT_CATEGORY=kelmar.drive; see log_destination.h). Each logs from
// "info" up by default. Nothing secret (token, password, key, code, verifier) and no
// clipboard content is ever logged under any of them; a failure the user is told about
// is logged once with its cause. The update installer also reports its one failure line
// through its failure report (installer/failure_report.h), which the application reads back.
Q_DECLARE_LOGGING_CATEGORY(lcPlatform)
Q_DECLARE_LOGGING_CATEGORY(lcTranslations)
Q_DECLARE_LOGGING_CATEGORY(lcHistory)
Q_DECLARE_LOGGING_CATEGORY(lcAppearance)
Q_DECLARE_LOGGING_CATEGORY(lcHistoryViews)
Q_DECLARE_LOGGING_CATEGORY(lcApp)
Q_DECLARE_LOGGING_CATEGORY(lcSettings)
Q_DECLARE_LOGGING_CATEGORY(lcOnboarding)
Q_DECLARE_LOGGING_CATEGORY(lcWidgets)
Q_DECLARE_LOGGING_CATEGORY(lcAccount)
Q_DECLARE_LOGGING_CATEGORY(lcAccountViews)
Q_DECLARE_LOGGING_CATEGORY(lcDrive)
Q_DECLARE_LOGGING_CATEGORY(lcDriveViews)
Q_DECLARE_LOGGING_CATEGORY(lcUpdates)
Q_DECLARE_LOGGING_CATEGORY(lcUpdatesViews)
Q_DECLARE_LOGGING_CATEGORY(lcInstaller)
Q_DECLARE_LOGGING_CATEGORY(lcWatchdog)

} // namespace kelmar
