#include "app/SettingsStore.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/RegFile.h"

#include <limits>

using namespace plat;

DWORD SettingValue::AsInteger() const {
    if (kind == Integer)
        return integer;
    if (kind != Text)
        return 0;
    std::size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || (text[i] >= u'\t' && text[i] <= u'\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    std::uint64_t v = 0;
    bool overflow = false;
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) {
        v = v * 10 + std::uint64_t(text[i] - u'0');
        if (v > std::numeric_limits<DWORD>::max()) {
            overflow = true;
            v = std::numeric_limits<DWORD>::max();
        }
    }
    // As strtoul on the 32-bit device: too large saturates, a minus negates.
    if (overflow)
        return std::numeric_limits<DWORD>::max();
    return negative ? DWORD(0u - DWORD(v)) : DWORD(v);
}

std::u16string SettingValue::AsText() const {
    if (kind == Text)
        return text;
    if (kind != Integer)
        return {};
    std::u16string out;
    DWORD v = integer;
    do {
        out.insert(out.begin(), char16_t(u'0' + v % 10));
        v /= 10;
    } while (v);
    return out;
}

void SettingValue::Clear() {
    kind = Empty;
    integer = 0;
    text.clear();
    bytes.reset();
}

void SettingValue::SetInteger(DWORD value) {
    Clear();
    kind = Integer;
    integer = value;
}

void SettingValue::SetText(std::u16string_view value) {
    Clear();
    kind = Text;
    text = value;
}

void SettingValue::SetBytes(const std::vector<BYTE>& value) {
    // Copy first: value may be this entry's own array.
    std::vector<BYTE> copy = value;
    Clear();
    kind = Binary;
    bytes = std::move(copy);
}

SettingsStore::~SettingsStore() {
    CloseKey();
}

void SettingsStore::CloseKey() {
    if (key)
        RegCloseKey(key);
    key = Hkey();
}

bool SettingsStore::Load(Hkey root, std::u16string_view subKey, Access access) {
    entries.clear();
    CloseKey();
    Hkey opened;
    const LONG opening = access == Access::ReadOnly
                             ? RegOpenKeyExW(root, subKey, 0, KEY_READ, &opened)
                             : RegCreateKeyExW(root, subKey, 0, KEY_ALL_ACCESS, &opened, nullptr);
    if (opening != 0)
        return false;
    key = opened;

    DWORD maxName = 0, maxData = 0;
    if (RegQueryInfoKeyW(key, &maxName, &maxData) != 0)
        return false;
    std::vector<char16_t> name(std::size_t(maxName) + 1);
    std::vector<BYTE> data(std::size_t(maxData) + 1);
    LONG result = 0;
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = DWORD(name.size());
        DWORD dataBytes = DWORD(data.size());
        DWORD type = 0;
        result = RegEnumValueW(key, index, name.data(), &nameChars, &type, data.data(), &dataBytes);
        if (result != 0)
            break;
        SettingValue value;
        switch (type) {
        case REG_SZ: {
            std::u16string text;
            for (DWORD i = 0; i + 1 < dataBytes; i += 2) {
                const char16_t c = char16_t(data[i] | (data[i + 1] << 8));
                if (c == 0)
                    break;
                text += c;
            }
            value.SetText(text);
            break;
        }
        case REG_BINARY:
            value.SetBytes(std::vector<BYTE>(data.begin(), data.begin() + dataBytes));
            break;
        case REG_DWORD:
            // Shorter data reads as the bytes that are there.
            value.SetInteger(DWORD(dataBytes > 0 ? data[0] : 0) | DWORD(dataBytes > 1 ? data[1] : 0) << 8 |
                             DWORD(dataBytes > 2 ? data[2] : 0) << 16 |
                             DWORD(dataBytes > 3 ? data[3] : 0) << 24);
            break;
        default:
            break;
        }
        entries.insert_or_assign(std::u16string(name.data(), nameChars), std::move(value));
    }
    return result == LONG(ERROR_NO_MORE_ITEMS);
}

bool SettingsStore::Save() {
    for (const auto& [name, value] : entries) {
        LONG result = 0;
        switch (value.GetKind()) {
        case SettingValue::Text: {
            const std::vector<BYTE> data = RegTextData(value.AsText());
            result = RegSetValueExW(key, name, REG_SZ, data.data(), DWORD(data.size()));
            break;
        }
        case SettingValue::Integer: {
            const DWORD v = value.AsInteger();
            const BYTE data[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
            result = RegSetValueExW(key, name, REG_DWORD, data, 4);
            break;
        }
        case SettingValue::Binary: {
            const auto* bytes = value.AsBytes();
            result = RegSetValueExW(key, name, REG_BINARY, bytes->data(), DWORD(bytes->size()));
            break;
        }
        case SettingValue::Empty:
            break;
        }
        if (result != 0)
            return false;
    }
    return true;
}

SettingValue& SettingsStore::ValueOf(std::u16string_view name) {
    auto it = entries.find(name);
    if (it == entries.end())
        it = entries.emplace(std::u16string(name), SettingValue()).first;
    return it->second;
}
