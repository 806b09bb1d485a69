#pragma once

#include <QAbstractSocket>
#include <QFileDevice>
#include <QLoggingCategory>
#include <QNetworkReply>
#include <QProcess>
#include <QString>

namespace kelmar {

// What went wrong below the program, in its own words
// ====================================================
// Libraries describe a failure in their own English (Qt's errorString(), strerror(),
// libarchive's messages): words no translation table knows, so a message that inserted
// them would show English in every language. Each function here returns instead one of
// a few short phrases of the program's own that complete "…: %@" ("the connection timed
// out", "the disk is full"); every phrase is listed in the audit file and translated in
// every table, so the message it is put into is re-localised whole by
// ClipboardL10n::message. The library's words are logged once under the caller's
// category (never shown); no phrase carries a secret or a server's answer.
//
//   SyncError(SyncError::Kind::transport, ErrorDetail::network(reply->error(), reply->errorString(), lcDrive()))
//   englishMessage("Could not install %@: %@", name, ErrorDetail::socket(socket->error(), socket->errorString(), lcAccount()))
namespace ErrorDetail {

// A failed network request (QNetworkReply).
QString network(QNetworkReply::NetworkError error, const QString& libraryWords, const QLoggingCategory& log);
// A failed socket or server (QAbstractSocket, QTcpServer, QSslSocket).
QString socket(QAbstractSocket::SocketError error, const QString& libraryWords, const QLoggingCategory& log);
// A failed file operation (QFile, QSaveFile).
QString file(QFileDevice::FileError error, const QString& libraryWords, const QLoggingCategory& log);
// A helper program that failed (QProcess).
QString process(QProcess::ProcessError error, const QString& libraryWords, const QLoggingCategory& log);
// A failure libarchive reported: its archive_errno() and archive_error_string().
QString archive(int archiveErrorNumber, const QString& libraryWords, const QLoggingCategory& log);
// A failed system call's error number. Nothing is logged: the number says it all.
QString posix(int errorNumber);

// Every phrase the functions above can return (formats with "%lld" among them), for the
// tests that hold the tables to them.
QStringList phrases();

} // namespace ErrorDetail

} // namespace kelmar
