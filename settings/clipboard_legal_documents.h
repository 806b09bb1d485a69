#pragma once

#include <QString>

namespace kelmar {

// The two built-in legal documents. Each is one plain English text with line feeds (the
// title, the date line, an empty line, then numbered sections of one paragraph each) and
// is at the same time its own translation key. "%@" stands for the sentence that names
// the support contact (ContactSentence).
namespace ClipboardLegalDocuments {

QString privacyPolicy();
QString termsAndConditions();

// The sentence a document inserts for "%@": how to reach support, with the build's
// support e-mail address when it has one. Each is a whole sentence of its own in every
// table: no one sentence takes both an address and a description of whom to ask in
// every language ("Écrivez à …" needs "à l'éditeur" but "à help@…").
struct ContactSentence final {
    QString withAddress;    // "%@" is the address
    QString withoutAddress;
};
ContactSentence privacyPolicyContact();
ContactSentence termsAndConditionsContact();

} // namespace ClipboardLegalDocuments

} // namespace kelmar
