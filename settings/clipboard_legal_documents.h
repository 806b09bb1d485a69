#pragma once

#include <QString>

namespace kelmar {

// The two built-in legal documents. Each is one plain English text with line feeds (the
// title, the date line, an empty line, then numbered sections of one paragraph each) and
// is at the same time its own translation key. "%@" stands for the support contact.
namespace ClipboardLegalDocuments {

QString privacyPolicy();
QString termsAndConditions();

} // namespace ClipboardLegalDocuments

} // namespace kelmar
