#pragma once

#include <stdexcept>

namespace kelmar::testing {

// Fixtures made before any test runs cannot fail a test: a step that fails throws, and
// the test program stops with what failed.
inline void requireFixture(bool condition, const char* what)
{
    if (!condition)
        throw std::runtime_error(what);
}

} // namespace kelmar::testing
