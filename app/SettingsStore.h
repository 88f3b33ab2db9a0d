// The user's settings: named typed values loaded once from one registry key
// into an ordered map, read and changed in memory, and written back whole by
// Save. Save skips empty entries and never deletes a registry value, so
// values the map does not hold stay as they are.
//
// No lock: the store belongs to the user-interface thread. A worker is given
// the values it needs when it starts.
#pragma once

#include "platform/Types.h"
#include "platform/kernel/Registry.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class SettingValue {
public:
    enum Kind : plat::DWORD { Empty = 0, Text = 1, Integer = 2, Binary = 3 };

    Kind GetKind() const { return kind; }

    // The integer; for text, its leading unsigned decimal number (white space
    // and one sign allowed, as strtoul reads it); 0 for empty and binary.
    plat::DWORD AsInteger() const;
    // The text; for an integer, its decimal form; empty for empty and binary.
    std::u16string AsText() const;
    // The bytes of a binary value (the value's own, not a copy), else null.
    const std::vector<plat::BYTE>* AsBytes() const { return bytes ? &*bytes : nullptr; }

    void SetInteger(plat::DWORD value);
    void SetText(std::u16string_view value);
    void SetBytes(const std::vector<plat::BYTE>& value);
    void Clear();

private:
    Kind kind = Empty;
    plat::DWORD integer = 0;
    std::u16string text;
    std::optional<std::vector<plat::BYTE>> bytes;
};

class SettingsStore {
public:
    // ReadOnly opens an existing key for reading and never creates or writes
    // anything (the inspection tool); OpenOrCreate is the program's.
    enum class Access { OpenOrCreate, ReadOnly };

    SettingsStore() = default;
    ~SettingsStore();
    SettingsStore(const SettingsStore&) = delete;
    SettingsStore& operator=(const SettingsStore&) = delete;

    // Replaces the entries with the key's values. False when the key cannot
    // be opened or its values cannot all be read; what was read stays.
    bool Load(plat::Hkey root, std::u16string_view subKey, Access access = Access::OpenOrCreate);
    // Writes every non-empty entry in name order; false at the first failure.
    // On success the values are on disk.
    bool Save();

    // The entry of name; an empty one is inserted when there is none.
    SettingValue& ValueOf(std::u16string_view name);

    const std::map<std::u16string, SettingValue, std::less<>>& Entries() const { return entries; }
    bool IsOpen() const { return bool(key); }

private:
    void CloseKey();

    std::map<std::u16string, SettingValue, std::less<>> entries;
    plat::Hkey key;
};
