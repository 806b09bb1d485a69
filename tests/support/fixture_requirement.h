#pragma once

#include <stdexcept>

namespace kelmar::testing {

// A fixture that cannot be made stops the test with what went wrong.
inline void requireFixture(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

} // namespace kelmar::testing
