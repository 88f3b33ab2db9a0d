// Handing an address to the desktop: web pages, e-mail and telephone links
// leave the program through here and nowhere else. The address is checked
// (an allow-list of schemes, nothing that could be read as an option, no
// control characters) and given to `xdg-open` as one argument of an argument
// vector, never through a shell. The program is started detached, its
// standard streams on /dev/null, in an environment without the dynamic
// loader's variables, and is never waited on by the caller: a background
// reaper collects it.
//
// What it does not do: it does not know whether the desktop could open the
// address; a launch that started is all it reports. Tests and the tool
// replace the launch step with a recorder (SetLaunchFunction).
#pragma once

#include "platform/Types.h"

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

// Error codes of a launch that did not start (errno values).
inline constexpr DWORD ERROR_LAUNCH_REFUSED = 22; // EINVAL: the address failed the checks

// Starts argv[0] (looked up in PATH) with the arguments; 0 when it started,
// else the errno of the failure. The default launch function.
int SpawnDetached(const std::vector<std::string>& argv);

// Runs argv[0] (looked up in PATH) in the same environment as SpawnDetached
// and collects at most maxBytes of its standard output, waiting at most
// `limit` for it to end; one still running then is killed with everything it
// started. Its exit status (0..255), or -1 when it could not start, did not
// end in time or was ended by a signal. For short questions to other
// programs; the caller's thread waits.
int RunForOutput(const std::vector<std::string>& argv, std::chrono::milliseconds limit, std::string& output,
                 std::size_t maxBytes = std::size_t(64) << 10);

// What OpenAddress calls once the address passed its checks: argv is
// {"xdg-open", address}. Returns 0 when started, else an error code.
using LaunchFunction = std::function<int(const std::vector<std::string>& argv)>;
// Installs a launch function (empty restores SpawnDetached) and returns the
// one it replaces.
LaunchFunction SetLaunchFunction(LaunchFunction launch);
// Starts argv through the installed launch function (SpawnDetached when none
// is installed); every program the desktop layer starts goes through here.
int Launch(const std::vector<std::string>& argv);

// The address as it would be handed on (UTF-8), or empty when it is refused:
// scheme not http, https, mailto or tel (any letter case); the part after the
// scheme starting with '-'; anywhere a control character (C0, DEL or C1), a
// line or paragraph separator, or a bidirectional embedding, override or
// isolate (U+202A-U+202E, U+2066-U+2069), which would make the address read
// otherwise than it is. An e-mail address keeps nothing from its first '?' or
// '&' on (or their %3F, %26), since some mail programs attach the local files
// named in its fields.
std::string CheckAddress(std::u16string_view address);

// Checks the address and launches the desktop's opener with it. 0 when it
// started; ERROR_LAUNCH_REFUSED when the address was refused; else the
// launch function's code.
int OpenAddress(std::u16string_view address);

} // namespace plat
