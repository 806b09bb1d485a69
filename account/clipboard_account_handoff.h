#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace kelmar {

// Turns the engine's sign-in page into the page this application opens in the browser.
namespace ClipboardAccountHandoff {

// Only an https page "/account/" on the vendor host with state and challenge items:
// drops every "app_callback" and "app" item, appends app=clipboard, and sends a
// google sign-in straight to "/api/auth/google/start". Nothing for anything else.
std::optional<QUrl> url(const QUrl& signInPage, const QString& vendorHost);

// The registration page for a rewritten sign-in page: "/register" with the single
// item returnTo = "/account/?" + the sign-in page's decoded query.
std::optional<QUrl> registrationURL(const QUrl& handoff, const QString& vendorHost);

} // namespace ClipboardAccountHandoff
} // namespace kelmar
