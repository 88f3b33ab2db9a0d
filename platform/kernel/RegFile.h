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
#include <cstdint>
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
    // Positions in a list found by a hash of their names (open addressing,
    // hashes kept beside the positions), so that reading stays linear in the
    // file's size.
    class NameIndex {
    public:
        template<class Equal>
        std::optional<std::size_t> Find(std::size_t hash, Equal equal) const;
        // The position of the name when it is there, else nullopt after
        // adding it at `position`; one probe for both.
        template<class Equal>
        std::optional<std::size_t> FindOrAdd(std::size_t hash, std::size_t position, Equal equal);
        void Clear() { slots.clear(), used = 0; }
        // Asks for the hash's first slot ahead of the probe: it is rarely in
        // the cache, and the value can be read meanwhile.
        void Prefetch(std::size_t hash) const {
            if (!slots.empty())
                __builtin_prefetch(&slots[std::uint32_t(hash) & (slots.size() - 1)]);
        }

    private:
        struct Slot {
            std::uint32_t hash = 0;
            std::uint32_t position = 0; // + 1; 0 is an empty slot
        };
        void Grow();
        std::vector<Slot> slots;
        std::size_t used = 0;
    };
    struct Key {
        std::u16string path;
        std::vector<Value> values;
        NameIndex valueIndex;
        std::vector<std::size_t> valueLine; // each value's one live line
    };
    // A physical line of the text as parsed: bytes of `source`, line end excluded.
    struct Span {
        std::size_t offset = 0;
        std::size_t length = 0;
    };
    struct Line {
        std::size_t rawFirst = 0; // physical lines as read; none when generated
        std::size_t rawCount = 0;
        int key = -1; // a header (value < 0) or a live value line
        int value = -1;
        bool dirty = false;
        bool unread = false;
    };

    std::optional<std::size_t> FindExactKey(std::u16string_view path) const;
    std::size_t NewKey(std::u16string_view path);
    std::string HeaderText(const Key& key) const;
    std::string ValueText(const Value& value) const;
    std::size_t ParseValue(std::size_t key, std::size_t at);
    std::string_view Physical(std::size_t i) const {
        return {source.data() + physical[i].offset, physical[i].length};
    }
    void AddRawLine(std::string_view text);

    std::u16string rootName;
    std::vector<Key> keys;
    NameIndex keyIndex; // by path with its case folded
    std::string source;
    std::vector<Span> physical;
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

// Reads a whole regular file of at most maxBytes, opened as OpenRegularFile
// opens it. Returns 0 and the bytes, or an errno value (ENOENT for a missing
// file, EFBIG for one too large, EISDIR or ENODEV for what is no file).
int ReadWholeFile(const std::filesystem::path& path, std::size_t maxBytes, std::string& out);

// Replaces path with bytes so that a crash leaves either the old or the new
// file: a temporary file in the same folder, fsync, rename, fsync of the
// folder. The file gets mode 0600; missing folders are made with mode 0700.
// A symbolic link, even a dangling one, is followed: its target is written.
// Returns 0 or an errno value; on failure the old file is untouched.
int ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes the temporary files that writers of path killed before their
// rename left behind; those of a writer still at work are kept.
void RemoveAbandonedTemporaries(const std::filesystem::path& path);

} // namespace plat
