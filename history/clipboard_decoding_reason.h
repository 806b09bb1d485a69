#pragma once

#include <QString>

namespace kelmar::decodingReason {

// Why a record, the history index or a backup document could not be read: English error
// phrases that end the sentences "…could not be read because … is malformed: %@." Each
// is a runtime message of its own, so the sentence that holds it is shown translated
// whole. `key` names a JSON member as the file writes it ("id", "createdAt").
QString missingKey(const char* key);
QString notUuid(const char* key);
QString notString(const char* key);
QString notNumber(const char* key);
QString notInteger(const char* key);
QString notBoolean(const char* key);
QString notSupportedDate(const char* key);
QString notBase64(const char* key);
QString notArray(const char* key);
QString holdsNonUuid(const char* key);
QString recordNotObject();

} // namespace kelmar::decodingReason
