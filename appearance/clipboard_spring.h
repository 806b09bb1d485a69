#pragma once

namespace kelmar {

// A damped spring, the way the views describe their motion. `response` is the time in
// seconds of one swing of the spring without damping (how quick it is);
// `dampingFraction` says how much of each swing is damped away: 1 comes to rest without
// passing its target, 0.85 passes it by under 1 %, 0.7 by about 5 %. It starts at rest at
// 0 and settles at 1.
struct ClipboardSpring final {
    double response = 0.5;
    double dampingFraction = 1.0;

    // Where the spring is `seconds` after it was let go (1 for a spring without response).
    double position(double seconds) const;
    // From when on it stays within 0.5 % of its target: closer, a change is not seen.
    int settleMilliseconds() const;

    bool operator==(const ClipboardSpring&) const = default;
};

} // namespace kelmar
