// Runs every test inside one QApplication (offscreen unless a display is requested)
// and gives each test a fresh temporary HOME and XDG folders, so no test touches
// the real user's files. A test during which Qt reports a painting fault fails.
#include <QApplication>
#include <QMessageLogContext>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temporary_home.h"

#include <cstdio>

namespace {

QtMessageHandler previousMessageHandler = nullptr;

// What Qt says when a painter begins on a device another painter holds, or is used
// without having begun: whatever it was to draw is lost.
bool isPaintingFault(QtMsgType type, const QString& message)
{
    return type == QtWarningMsg
           && (message.startsWith(QLatin1String("QPainter::")) || message.contains(QLatin1String("Painter not active")));
}

void failOnPaintingFaults(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (previousMessageHandler)
        previousMessageHandler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    if (isPaintingFault(type, message))
        ADD_FAILURE() << "Qt reported a painting fault: " << message.toStdString();
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kelmar::testing::TemporaryHome::isolateProcess();
    previousMessageHandler = qInstallMessageHandler(failOnPaintingFaults);

    QApplication app(argc, argv);
    QApplication::setOrganizationDomain("kelmar.com");
    QApplication::setApplicationName("KelmarClipboardTests");

    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new kelmar::testing::TemporaryHomeListener);
    return RUN_ALL_TESTS();
}
