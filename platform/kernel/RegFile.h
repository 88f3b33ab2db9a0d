// One registry root kept as a REGEDIT4 text file: its keys with their typed
// values, and every line of the file, so that a rewrite keeps what the
// program does not hold (comments, other roots, lines it cannot read, value
// lines it did not change) exactly as they were.
//
// Sections "[ROOT\path]" name keys; "name"="text", "name"=dword:00000064,
// "name"=hex:.., hex(N):.. (with "\" continuation lines) name values; "@" is
// the value without a name. Text is UTF-8 in the file; a REG_SZ value holds
// UTF-16LE bytes with their zero terminator. Key paths compare without regard
// to case, value names with it. A later line for the same value wins, as an
// import would have it; the earlier one is kept as an unread line.
//
// This is the text format and the file's safe replacement only; handles,
// access rights and the choice of file live in Registry.cpp.
#pragma once

#include "platform/Types.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace plat {

class RegFile {
public:
    struct Value {
        std::u16string name;
        DWORD type = 0;
        std::vector<BYTE> data;
    };

    // rootName is the section prefix, "HKEY_CURRENT_USER" for instance.
    explicit RegFile(std::u16string rootName);

    // Replaces the document with the file's text. Never fails: what cannot
    // be read is kept as it stands.
    void Parse(std::string_view text);
    std::string Serialize() const;

    // Key paths are relative to the root, components separated by '\';
    // "" is the root itself. A key exists when a section names it or a key
    // below it.
    std::optional<std::size_t> FindKey(std::u16string_view path);
    // Adds a key with a section of its own at the end of the file.
    std::size_t AddKey(std::u16string_view path);

    const std::u16string& KeyPath(std::size_t key) const { return keys[key].path; }
    const std::vector<Value>& Values(std::size_t key) const { return keys[key].values; }
    const Value* FindValue(std::size_t key, std::u16string_view name) const;
    // Adds or replaces a value; a new one goes after the key's last line.
    void SetValue(std::size_t key, std::u16string_view name, DWORD type, std::vector<BYTE> data);

    // Lines kept because they could not be read (not counting blank lines,
    // comments and the format's first line).
    std::size_t UnreadLineCount() const;

private:
    struct Key {
        std::u16string path;
        std::vector<Value> values;
    };
    struct Line {
        std::vector<std::string> raw; // physical lines as read; empty when generated
        int key = -1;                 // a header (value < 0) or a live value line
        int value = -1;
        bool dirty = false;
        bool unread = false;
    };

    std::optional<std::size_t> FindExactKey(std::u16string_view path) const;
    std::size_t NewKey(std::u16string_view path);
    std::string HeaderText(const Key& key) const;
    std::string ValueText(const Value& value) const;
    std::size_t ParseValue(std::size_t key, const std::vector<std::string>& physical, std::size_t at);

    std::u16string rootName;
    std::vector<Key> keys;
    std::vector<Line> lines;
    bool crlf = false;
    bool bom = false;
};

// REG_SZ data of a text: its UTF-16LE units and the zero terminator.
std::vector<BYTE> RegTextData(std::u16string_view text);

// Paths as the registry compares them: components trimmed of outer '\',
// none empty, no control characters. nullopt when the path is not valid.
std::optional<std::u16string> NormaliseKeyPath(std::u16string_view path);
bool KeyPathsEqual(std::u16string_view a, std::u16string_view b);

// Reads a whole file of at most maxBytes. Returns 0 and the bytes, or an
// errno value (ENOENT for a missing file, EFBIG for one too large).
int ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out);

// Replaces path with bytes so that a crash leaves either the old or the new
// file: a temporary file in the same folder, fsync, rename, fsync of the
// folder. The file gets mode 0600; missing folders are made with mode 0700.
// Returns 0 or an errno value; on failure the old file is untouched.
int ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

} // namespace plat
