// Runs every test inside one QApplication (offscreen unless a display is requested)
// and gives each test a fresh temporary HOME and XDG folders, so no test touches
// the real user's files.
#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/temporary_home.h"

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    kelmar::testing::TemporaryHome::isolateProcess();

    QApplication app(argc, argv);
    QApplication::setOrganizationDomain("kelmar.com");
    QApplication::setApplicationName("KelmarClipboardTests");

    ::testing::InitGoogleMock(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new kelmar::testing::TemporaryHomeListener);
    return RUN_ALL_TESTS();
}
