// The registry: keys of typed values under two roots, kept in REGEDIT4 text
// files (RegFile.h). The current user's root lives in
// paths::UserRegistryFile() and is written; the local machine's root is read
// from paths::MachineRegistryFile() and never written.
//
// A file is read when the first key of its root is opened and stays in
// memory while any key of it is open; the next open after the last close
// reads it again. Every RegSetValueExW that changes a value rewrites the
// file at once, atomically, and returns only when it is on disk; setting a
// value to what it already holds writes nothing. A failed write leaves the
// old file and the value as they were. A file that exists but cannot be
// read is never overwritten: opening its keys fails with the read's error.
//
// Results: 0 success, ERROR_FILE_NOT_FOUND (2) for a missing key or value,
// ERROR_MORE_DATA (234) for a short buffer, ERROR_NO_MORE_ITEMS (259) at the
// end of an enumeration, errno values otherwise. Safe to call from any thread.
#pragma once

#include "platform/Types.h"

#include <string_view>

namespace plat {

using Hkey = Handle<struct HkeyTag>;
extern const Hkey HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE;

inline constexpr DWORD REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4,
                       REG_MULTI_SZ = 7;
inline constexpr DWORD KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002;
inline constexpr DWORD KEY_ALL_ACCESS = 0xF003F, KEY_READ = 0x20019;
inline constexpr DWORD REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2;
inline constexpr LONG ERROR_MORE_DATA = 234;

// Largest value data and largest registry file accepted.
inline constexpr DWORD kRegMaxValueBytes = 1u << 20;
inline constexpr DWORD kRegMaxFileBytes = 64u << 20;

// root is HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE or an open key; subKey is
// relative to it ("" is the key itself).
LONG RegCreateKeyExW(Hkey root, std::u16string_view subKey, DWORD options, DWORD access, Hkey* out,
                     DWORD* disposition);
LONG RegOpenKeyExW(Hkey root, std::u16string_view subKey, DWORD options, DWORD access, Hkey* out);
// Longest value name in characters (without a terminator) and longest data in bytes.
LONG RegQueryInfoKeyW(Hkey key, DWORD* maxValueNameChars, DWORD* maxValueDataBytes);
// Values in file order. *nameChars: the buffer's size in characters on entry
// (room for the terminator included), the name's length on return. data may
// be null to ask for the size.
LONG RegEnumValueW(Hkey key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* type, BYTE* data,
                   DWORD* dataBytes);
LONG RegQueryValueExW(Hkey key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* dataBytes);
LONG RegSetValueExW(Hkey key, std::u16string_view name, DWORD type, const BYTE* data, DWORD dataBytes);
LONG RegCloseKey(Hkey key);

} // namespace plat
