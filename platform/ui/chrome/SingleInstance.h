// One running copy of the program. The named mutex is a lock file in the
// runtime folder, held with flock by the copy that made it first, so it
// vanishes with that process; a later CreateMutexW of the same name gets a
// handle with last error 183. The first copy also listens on a local socket
// beside it: another copy's request for a window of a class and title
// (the Linux counterpart of FindWindowW across processes) is answered on the
// user-interface thread, which brings that window's most recently active
// owned pop-up to the front (SetForegroundWindow with the low bit).
//
// A second copy started with a file hands its path over the same way; the
// running copy brings its window forward and keeps the path for the program
// to take from its main loop (TakeHandedOverPath), never from inside a modal
// loop, whose screens the open might replace.
//
// The socket speaks one request per connection, from the same user only.
#pragma once

#include "platform/Types.h"
#include "platform/kernel/File.h"

#include <functional>
#include <optional>
#include <string>

namespace plat {

// `name` may hold letters, digits, '-' and '_' (null: an unnamed mutex of
// this process). CloseHandle closes it. The initial-owner flag is not kept.
HANDLE CreateMutexW(const void* security, BOOL initialOwner, const char16_t* name);

inline constexpr DWORD kSingleInstanceFailed = 0x80004005;

class CSingleInstance {
public:
    struct Options {
        std::u16string mutexName = u"HLQuillora";
        std::u16string windowClass = u"HLQuillora";
        std::u16string windowTitle = u"Quillora";
        int attempts = 5;
        std::function<void(DWORD)> sleep; // Sleep when empty
        std::u16string openPath;          // handed to the other copy when not empty
    };
    enum class Outcome { OnlyCopy, OtherCopyActivated, Failed };
    struct Result {
        Outcome outcome = Outcome::Failed;
        HANDLE mutex; // kept open by the only copy for the life of the process
    };

    // The check of start-up: five tries of create, ask, pause, ask again.
    static Result Check(const Options& options);

    // The running copy's side; call on the user-interface thread once the
    // mutex is held. False when the socket cannot be made.
    static bool Listen(std::u16string_view mutexName);
    static void StopListening();

    // The other copy's side: asks the copy listening under `mutexName` to
    // bring its window of that class and title to the front. False when no
    // copy answers or it has no such window.
    // With a path, the copy also keeps it for TakeHandedOverPath.
    static bool AskToActivate(std::u16string_view mutexName, std::u16string_view windowClass,
                              std::u16string_view windowTitle, std::u16string_view openPath = {});

    // The running copy's side: the oldest path handed over and not yet
    // taken. User-interface thread only.
    static std::optional<std::u16string> TakeHandedOverPath();
};

} // namespace plat
