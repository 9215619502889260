// Runs a call that reports failure by throwing an integer status.
#pragma once

namespace qvlt::test {

// What Thrown gives when the call returned normally.
constexpr int kNothingThrown = 0x7fffffff;

// Runs `f` and gives the integer it throws.
template <typename F> int Thrown(F&& f) {
    try {
        f();
    } catch (int code) {
        return code;
    }
    return kNothingThrown;
}

} // namespace qvlt::test
