#pragma once
// Test-only: turns the event loop until `done` holds, for at most `ms` milliseconds. The
// bound only ends a test whose event never comes; a test never relies on it passing.

#include <QDeadlineTimer>
#include <QTest>
#include <functional>

namespace orlun::test {

inline bool waitUntil(const std::function<bool()>& done, int ms = 15'000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired()) QTest::qWait(10);
    return done();
}

}  // namespace orlun::test
