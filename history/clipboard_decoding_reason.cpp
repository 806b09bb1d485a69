/*
 * Builds the English phrases that name what is malformed in a record, the history index or a
 * backup document, most of them quoting the JSON key passed in.
 */
#include "history/clipboard_decoding_reason.h"

#include "platform/message_format.h"

namespace kelmar::decodingReason {

// The key fills the placeholder between curly quotes: missingKey("id") reads as: the key “id” is
// missing.
QString missingKey(const char* key) { return englishMessage("the key \u201C%@\u201D is missing", key); }
QString notUuid(const char* key) { return englishMessage("\u201C%@\u201D is not a UUID", key); }
QString notString(const char* key) { return englishMessage("\u201C%@\u201D is not a string", key); }
QString notNumber(const char* key) { return englishMessage("\u201C%@\u201D is not a number", key); }
QString notInteger(const char* key) { return englishMessage("\u201C%@\u201D is not an integer", key); }
QString notBoolean(const char* key) { return englishMessage("\u201C%@\u201D is not a Boolean", key); }
QString notSupportedDate(const char* key)
{
    // The phrase names the span of years a readable date must fall in.
    return englishMessage("\u201C%@\u201D is not a date in the years 1 to 9999", key);
}
QString notBase64(const char* key) { return englishMessage("\u201C%@\u201D is not Base64 text", key); }
QString notArray(const char* key) { return englishMessage("\u201C%@\u201D is not an array", key); }
QString holdsNonUuid(const char* key)
{
    return englishMessage("\u201C%@\u201D holds something that is not a UUID", key);
}
// Takes no key, since the fault is the record's shape rather than one member.
QString recordNotObject() { return KELMAR_MESSAGE("a record is not a JSON object"); }

} // namespace kelmar::decodingReason
