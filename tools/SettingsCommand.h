// The settings subcommand as a function to the JSON document it prints.
#pragma once

#include <nlohmann/json.hpp>

class SettingsStore;

namespace tools {

// {"values":{"Name":{"kind":2,"integer":100},...}}: text as "text", binary
// as lowercase hex "bytes", empty entries with their kind only.
nlohmann::json SettingsJson(const SettingsStore& store);

} // namespace tools
