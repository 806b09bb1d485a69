#pragma once

#include "history/cloud_clipboard_record.h"

#include <QString>

class QWidget;

namespace kelmar {

class ClipboardBackupThumbnails;

// The expanded preview of one backed-up item: a photo fitted into at most 300 points of
// height, or else its text (the plain text of rich text, the payload as UTF-8, or the
// preview line) selectable in a scroll area at most 250 points high. Made anew each
// time; nothing is cached.
namespace ClipboardBackupRecordPreview {

inline constexpr int maximumImageHeight = 300;
inline constexpr int maximumTextHeight = 250;

// The text a non-photo preview shows.
QString text(const CloudClipboardRecord& record);
// The text preview.
QWidget* makeText(const CloudClipboardRecord& record, QWidget* parent);
// The preview of any item: a photo's is a ClipboardBackupPhotoPreview (decoded off the
// GUI thread by `pictures`), every other item's the text preview.
QWidget* make(const CloudClipboardRecord& record, ClipboardBackupThumbnails& pictures, QWidget* parent);

} // namespace ClipboardBackupRecordPreview

} // namespace kelmar
