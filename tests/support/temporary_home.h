#pragma once

#include <QString>
#include <gtest/gtest.h>

namespace kelmar::testing {

// A throw-away home folder with its own XDG folders, installed in the environment.
class TemporaryHome final {
public:
    // Points HOME and XDG_* at a process-wide temporary folder before anything reads them.
    static void isolateProcess();
    // Replaces the environment's folders with fresh, empty ones.
    static void renew();
    static QString path();
};

class TemporaryHomeListener final : public ::testing::EmptyTestEventListener {
public:
    void OnTestStart(const ::testing::TestInfo&) override;
};

} // namespace kelmar::testing
