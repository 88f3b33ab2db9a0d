#include "platform/desktop/Beam.h"

#include "platform/desktop/Launcher.h"

#include <chrono>
#include <cstdlib>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace plat {

namespace {

constexpr const char* kKdeConnect = "kdeconnect-cli";
constexpr const char* kBluetooth = "bluetooth-sendto";

// KDE Connect answers from its daemon; a daemon that does not answer in this
// time reaches no device.
constexpr std::chrono::seconds kListLimit{8};

bool OnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path)
        return false;
    std::stringstream folders(path);
    for (std::string folder; std::getline(folders, folder, ':');) {
        if (folder.empty())
            continue;
        const std::string candidate = folder + "/" + name;
        struct stat st {};
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return true;
    }
    return false;
}

// What a device id may hold: it goes back to the sender as an argument.
bool PlausibleDeviceId(const std::string& id) {
    if (id.empty() || id.size() > 128 || id.front() == '-')
        return false;
    for (const char c : id) {
        const bool ok = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                        c == '_' || c == '-';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

BeamSender FindBeamSender() {
    if (OnPath(kKdeConnect))
        return BeamSender::KdeConnect;
    if (OnPath(kBluetooth))
        return BeamSender::Bluetooth;
    return BeamSender::None;
}

std::optional<BeamTarget> FindBeamTarget() {
    switch (FindBeamSender()) {
    case BeamSender::None:
        return std::nullopt;
    case BeamSender::Bluetooth:
        return BeamTarget{BeamSender::Bluetooth, {}};
    case BeamSender::KdeConnect:
        break;
    }
    std::string output;
    if (RunForOutput({kKdeConnect, "--list-available", "--id-only"}, kListLimit, output) != 0)
        return std::nullopt;
    std::stringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.pop_back();
        if (PlausibleDeviceId(line))
            return BeamTarget{BeamSender::KdeConnect, line};
    }
    return std::nullopt;
}

int BeamFileTo(const BeamTarget& target, const std::string& path) {
    if (path.empty() || path.front() == '-')
        return int(ERROR_LAUNCH_REFUSED);
    std::vector<std::string> argv;
    switch (target.sender) {
    case BeamSender::KdeConnect:
        if (!PlausibleDeviceId(target.device))
            return int(ERROR_LAUNCH_REFUSED);
        argv = {kKdeConnect, "--device", target.device, "--share", path};
        break;
    case BeamSender::Bluetooth:
        argv = {kBluetooth, path};
        break;
    case BeamSender::None:
        return int(ERROR_LAUNCH_REFUSED);
    }
    return Launch(argv);
}

} // namespace plat
