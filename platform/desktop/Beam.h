// Sending a file to a nearby device, in place of the device's infrared
// beaming. A nearby device is one that a sender installed on this machine can
// reach: KDE Connect (`kdeconnect-cli`) when it is on PATH, else Bluetooth
// OBEX (`bluetooth-sendto`). Both are started with an argument vector, never
// through a shell, and the file's path is one argument whatever it holds.
//
// What it does not do: it moves no bytes itself, does not wait for the
// transfer and does not learn whether it succeeded; the sender reports that.
#pragma once

#include <optional>
#include <string>

namespace plat {

enum class BeamSender { None, KdeConnect, Bluetooth };

struct BeamTarget {
    BeamSender sender = BeamSender::None;
    // KDE Connect's device id; empty for Bluetooth, whose sender lets the
    // user pick the device.
    std::string device;
};

// The sender installed now (looked up on PATH each time).
BeamSender FindBeamSender();

// A device the sender can reach now, or none (also when no sender is
// installed). KDE Connect is asked for its available devices
// (`kdeconnect-cli --list-available --id-only`, waited on for a few seconds)
// and the first one is taken; Bluetooth's sender finds its devices itself,
// so once installed it counts as reaching one.
std::optional<BeamTarget> FindBeamTarget();

// Starts the sender on the file through the launch function of Launcher.h:
// `kdeconnect-cli --device ID --share PATH` or `bluetooth-sendto PATH`. 0 when
// it started, else an error code; ERROR_LAUNCH_REFUSED (Launcher.h) for a
// path or id that could be read as an option, or an empty one.
int BeamFileTo(const BeamTarget& target, const std::string& path);

} // namespace plat
