// settings: the user's settings as the settings store loads them. Read-only:
// the key is opened, never created, and the start-up defaults are not applied.
#include "tools/SettingsCommand.h"

#include "app/SettingsStore.h"
#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/Unicode.h"
#include "tools/Commands.h"

#include <cerrno>
#include <iomanip>
#include <iostream>
#include <memory>
#include <sstream>

namespace tools {

namespace {

using nlohmann::json;

constexpr std::u16string_view kSettingsKey = u"Software\\Harborlane\\Quillora";

std::string Hex(const std::vector<plat::BYTE>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(bytes.size() * 2);
    for (plat::BYTE b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void PrintReadable(const json& doc) {
    const auto& values = doc["values"];
    if (values.empty()) {
        std::cout << "(no settings)\n";
        return;
    }
    std::size_t width = 0;
    for (const auto& [name, v] : values.items())
        width = std::max(width, name.size());
    for (const auto& [name, v] : values.items()) {
        std::cout << std::left << std::setw(int(width) + 2) << name;
        switch (v["kind"].get<int>()) {
        case SettingValue::Text:
            std::cout << "text     \"" << v["text"].get<std::string>() << "\"";
            break;
        case SettingValue::Integer:
            std::cout << "integer  " << v["integer"].get<std::uint32_t>();
            break;
        case SettingValue::Binary:
            std::cout << "binary   " << v["bytes"].get<std::string>().size() / 2 << " bytes "
                      << v["bytes"].get<std::string>();
            break;
        default:
            std::cout << "empty";
            break;
        }
        std::cout << "\n";
    }
}

} // namespace

json SettingsJson(const SettingsStore& store) {
    json values = json::object();
    for (const auto& [name, value] : store.Entries()) {
        json v = {{"kind", int(value.GetKind())}};
        switch (value.GetKind()) {
        case SettingValue::Text:
            v["text"] = plat::Utf16ToUtf8(value.AsText());
            break;
        case SettingValue::Integer:
            v["integer"] = value.AsInteger();
            break;
        case SettingValue::Binary:
            v["bytes"] = Hex(*value.AsBytes());
            break;
        case SettingValue::Empty:
            break;
        }
        values[plat::Utf16ToUtf8(name)] = std::move(v);
    }
    return {{"values", std::move(values)}};
}

void AddSettingsCommand(CLI::App& app, int& exitCode) {
    auto asJson = std::make_shared<bool>(false);
    CLI::App* sub = app.add_subcommand("settings", "the user's settings as the program loads them");
    sub->add_flag("--json", *asJson, "print one JSON document");
    sub->callback([asJson, &exitCode] {
        // A missing key is no settings yet; any other failure is reported.
        plat::Hkey probe;
        const plat::LONG opened =
            plat::RegOpenKeyExW(plat::HKEY_CURRENT_USER, kSettingsKey, 0, plat::KEY_READ, &probe);
        if (opened == 0)
            plat::RegCloseKey(probe);
        SettingsStore store;
        const bool loaded =
            opened == 0 && store.Load(plat::HKEY_CURRENT_USER, kSettingsKey, SettingsStore::Access::ReadOnly);
        if (opened != 0 && opened != plat::LONG(plat::ERROR_FILE_NOT_FOUND)) {
            // What the registry refuses to open without reading: a FIFO, a
            // device, a socket.
            const auto text = opened == ENODEV
                                  ? std::u16string(u"not a regular file")
                                  : plat::SystemErrorText(plat::DWORD(opened))
                                        .value_or(u"error " + plat::FormatText(u"%d", int(opened)));
            PrintError("cannot read " + plat::paths::UserRegistryFile().string() + ": " +
                       plat::Utf16ToUtf8(text));
            exitCode = 1;
            return;
        }
        const json doc = SettingsJson(store);
        if (*asJson)
            std::cout << doc.dump(2, ' ', false, json::error_handler_t::replace) << "\n";
        else
            PrintReadable(doc);
        exitCode = opened == 0 && !loaded ? 1 : 0;
    });
}

} // namespace tools
