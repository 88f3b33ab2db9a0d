#include "content/Report.h"

#include <mutex>

namespace content {

namespace {

// Pictures decode on the user-interface thread, but the tool's commands and
// tests may install a reporter from elsewhere.
std::mutex reporterLock;

FailureReporter& Reporter() {
    static auto* reporter = new FailureReporter;
    return *reporter;
}

} // namespace

void SetFailureReporter(FailureReporter reporter) {
    std::lock_guard guard(reporterLock);
    Reporter() = std::move(reporter);
}

void ReportFailure(const FailureReport& report) {
    FailureReporter reporter;
    {
        std::lock_guard guard(reporterLock);
        reporter = Reporter();
    }
    if (reporter)
        reporter(report);
}

} // namespace content
