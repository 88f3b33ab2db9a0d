// How the content engine tells the user it could not show something: a
// picture that does not decode, a drawing call the system refused. The words
// are the engine's; how they reach the user is the application's, which
// installs the reporter (its message boxes). Until then nothing is shown.
#pragma once

#include "platform/Types.h"

#include <functional>
#include <string_view>

namespace content {

enum class Failure {
    Picture,    // text: the whole message
    SystemCall, // text: the failed call's context (class and call); code: the system's
};

struct FailureReport {
    Failure kind;
    plat::DWORD code = 0;
    std::u16string_view text;
};

using FailureReporter = std::function<void(const FailureReport&)>;

void SetFailureReporter(FailureReporter reporter);
void ReportFailure(const FailureReport& report);

} // namespace content
