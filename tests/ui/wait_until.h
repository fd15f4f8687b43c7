// Run the event loop until a condition holds or time runs out.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <functional>

namespace testing_support {

inline bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace testing_support
