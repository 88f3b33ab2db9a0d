#include "platform/kernel/Registry.h"

#include "platform/kernel/LastError.h"
#include "platform/kernel/Paths.h"
#include "platform/kernel/RegFile.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace plat {

const Hkey HKEY_CURRENT_USER{0x80000001u};
const Hkey HKEY_LOCAL_MACHINE{0x80000002u};

namespace {

struct Hive {
    std::filesystem::path path;
    RegFile doc;
    bool writable;
    bool tidied = false; // temporaries of killed saves removed
};

struct Slot {
    std::uint32_t generation = 1;
    bool used = false;
    std::shared_ptr<Hive> hive;
    std::size_t key = 0;
    DWORD access = 0;
};

// The open key a call works on: a slot's, or a root's own key.
struct KeyRef {
    std::shared_ptr<Hive> hive;
    std::size_t key = 0;
    DWORD access = 0;
};

constexpr std::uint32_t kMaxSlots = 0xFFFE;
constexpr std::uint32_t kGenerationMask = 0x7FFF;

std::mutex registryLock;
std::vector<Slot> slots;
std::map<std::string, std::weak_ptr<Hive>> hives;

bool IsRoot(Hkey h) {
    return h == HKEY_CURRENT_USER || h == HKEY_LOCAL_MACHINE;
}

LONG LoadHive(Hkey root, std::shared_ptr<Hive>& out) {
    const bool user = root == HKEY_CURRENT_USER;
    auto path = user ? paths::UserRegistryFile() : paths::MachineRegistryFile();
    auto& cached = hives[path.string()];
    if (auto live = cached.lock()) {
        out = std::move(live);
        return 0;
    }
    auto hive = std::make_shared<Hive>(
        Hive{path, RegFile(user ? u"HKEY_CURRENT_USER" : u"HKEY_LOCAL_MACHINE"), user});
    std::string text;
    const int e = ReadWholeFile(path, kRegMaxFileBytes, text);
    if (e != 0 && e != ENOENT)
        return LONG(e);
    // A UTF-16 file would come back as a mix of encodings: leave it alone.
    if (e == 0 && text.size() >= 2 &&
        ((text[0] == '\xFF' && text[1] == '\xFE') || (text[0] == '\xFE' && text[1] == '\xFF')))
        return EILSEQ;
    if (e == 0)
        hive->doc.Parse(text);
    cached = hive;
    out = std::move(hive);
    return 0;
}

Slot* FindSlot(Hkey h) {
    const std::uint32_t index = (h.value & 0xFFFF);
    if (index == 0 || index > slots.size() || (h.value & 0x80000000u))
        return nullptr;
    Slot& s = slots[index - 1];
    if (!s.used || ((h.value >> 16) & kGenerationMask) != s.generation)
        return nullptr;
    return &s;
}

LONG Resolve(Hkey h, KeyRef& out) {
    if (IsRoot(h)) {
        std::shared_ptr<Hive> hive;
        if (LONG e = LoadHive(h, hive))
            return e;
        auto key = hive->doc.FindKey(u"");
        out = KeyRef{std::move(hive), *key, KEY_ALL_ACCESS};
        return 0;
    }
    Slot* s = FindSlot(h);
    if (!s)
        return EBADF;
    out = KeyRef{s->hive, s->key, s->access};
    return 0;
}

LONG NewHandle(const KeyRef& ref, DWORD access, Hkey* out) {
    std::size_t index = 0;
    while (index < slots.size() && slots[index].used)
        ++index;
    if (index == slots.size()) {
        if (slots.size() >= kMaxSlots)
            return EMFILE;
        slots.emplace_back();
    }
    Slot& s = slots[index];
    s.used = true;
    s.hive = ref.hive;
    s.key = ref.key;
    s.access = access;
    *out = Hkey((s.generation << 16) | std::uint32_t(index + 1));
    return 0;
}

LONG Commit(Hive& hive, RegFile& backup) {
    const int e = ReplaceFileAtomically(hive.path, hive.doc.Serialize());
    if (e != 0) {
        hive.doc = std::move(backup);
        return LONG(e);
    }
    return 0;
}

bool ValidName(std::u16string_view name) {
    for (char16_t c : name)
        if (c == 0 || c == u'\r' || c == u'\n')
            return false;
    return true;
}

LONG OpenOrCreate(Hkey root, std::u16string_view subKey, DWORD access, bool create, Hkey* out,
                  DWORD* disposition) {
    if (!out)
        return EINVAL;
    *out = Hkey();
    std::lock_guard lock(registryLock);
    KeyRef parent;
    if (LONG e = Resolve(root, parent))
        return e;
    auto sub = NormaliseKeyPath(subKey);
    if (!sub)
        return EINVAL;
    std::u16string path = parent.hive->doc.KeyPath(parent.key);
    if (!sub->empty())
        path = path.empty() ? *sub : path + u"\\" + *sub;

    Hive& hive = *parent.hive;
    // The program starts by creating its key: what earlier runs killed in the
    // middle of a save left behind goes then.
    if (create && hive.writable && !std::exchange(hive.tidied, true))
        RemoveAbandonedTemporaries(hive.path);
    auto key = hive.doc.FindKey(path);
    DWORD how = REG_OPENED_EXISTING_KEY;
    if (!key) {
        if (!create)
            return LONG(ERROR_FILE_NOT_FOUND);
        if (!hive.writable)
            return EACCES;
        RegFile backup = hive.doc;
        const std::size_t added = hive.doc.AddKey(path);
        if (LONG e = Commit(hive, backup))
            return e;
        key = added;
        how = REG_CREATED_NEW_KEY;
    }
    if (LONG e = NewHandle(KeyRef{parent.hive, *key, access}, access, out))
        return e;
    if (disposition)
        *disposition = how;
    return 0;
}

} // namespace

LONG RegCreateKeyExW(Hkey root, std::u16string_view subKey, DWORD, DWORD access, Hkey* out,
                     DWORD* disposition) {
    return OpenOrCreate(root, subKey, access, true, out, disposition);
}

LONG RegOpenKeyExW(Hkey root, std::u16string_view subKey, DWORD, DWORD access, Hkey* out) {
    return OpenOrCreate(root, subKey, access, false, out, nullptr);
}

LONG RegQueryInfoKeyW(Hkey key, DWORD* maxValueNameChars, DWORD* maxValueDataBytes) {
    std::lock_guard lock(registryLock);
    KeyRef ref;
    if (LONG e = Resolve(key, ref))
        return e;
    DWORD name = 0, data = 0;
    for (const auto& v : ref.hive->doc.Values(ref.key)) {
        name = std::max(name, DWORD(v.name.size()));
        data = std::max(data, DWORD(v.data.size()));
    }
    if (maxValueNameChars)
        *maxValueNameChars = name;
    if (maxValueDataBytes)
        *maxValueDataBytes = data;
    return 0;
}

namespace {

LONG CopyData(const RegFile::Value& v, DWORD* type, BYTE* data, DWORD* dataBytes) {
    if (type)
        *type = v.type;
    if (!data) {
        if (dataBytes)
            *dataBytes = DWORD(v.data.size());
        return 0;
    }
    if (!dataBytes)
        return EINVAL;
    const DWORD room = *dataBytes;
    *dataBytes = DWORD(v.data.size());
    if (room < v.data.size())
        return ERROR_MORE_DATA;
    if (!v.data.empty())
        std::memcpy(data, v.data.data(), v.data.size());
    return 0;
}

} // namespace

LONG RegEnumValueW(Hkey key, DWORD index, char16_t* name, DWORD* nameChars, DWORD* type, BYTE* data,
                   DWORD* dataBytes) {
    std::lock_guard lock(registryLock);
    KeyRef ref;
    if (LONG e = Resolve(key, ref))
        return e;
    if ((ref.access & KEY_QUERY_VALUE) == 0)
        return EACCES;
    if (!name || !nameChars)
        return EINVAL;
    const auto& values = ref.hive->doc.Values(ref.key);
    if (index >= values.size())
        return LONG(ERROR_NO_MORE_ITEMS);
    const RegFile::Value& v = values[index];
    if (*nameChars < v.name.size() + 1)
        return ERROR_MORE_DATA;
    std::copy(v.name.begin(), v.name.end(), name);
    name[v.name.size()] = 0;
    *nameChars = DWORD(v.name.size());
    return CopyData(v, type, data, dataBytes);
}

LONG RegQueryValueExW(Hkey key, std::u16string_view name, DWORD* type, BYTE* data, DWORD* dataBytes) {
    std::lock_guard lock(registryLock);
    KeyRef ref;
    if (LONG e = Resolve(key, ref))
        return e;
    if ((ref.access & KEY_QUERY_VALUE) == 0)
        return EACCES;
    const RegFile::Value* v = ref.hive->doc.FindValue(ref.key, name);
    if (!v)
        return LONG(ERROR_FILE_NOT_FOUND);
    return CopyData(*v, type, data, dataBytes);
}

LONG RegSetValueExW(Hkey key, std::u16string_view name, DWORD type, const BYTE* data, DWORD dataBytes) {
    std::lock_guard lock(registryLock);
    KeyRef ref;
    if (LONG e = Resolve(key, ref))
        return e;
    if ((ref.access & KEY_SET_VALUE) == 0 || !ref.hive->writable)
        return EACCES;
    if (!ValidName(name) || (!data && dataBytes != 0))
        return EINVAL;
    if (dataBytes > kRegMaxValueBytes)
        return E2BIG;
    std::vector<BYTE> bytes(data, data + dataBytes);
    Hive& hive = *ref.hive;
    if (const RegFile::Value* old = hive.doc.FindValue(ref.key, name);
        old && old->type == type && old->data == bytes)
        return 0;
    RegFile backup = hive.doc;
    hive.doc.SetValue(ref.key, name, type, std::move(bytes));
    return Commit(hive, backup);
}

LONG RegCloseKey(Hkey key) {
    std::lock_guard lock(registryLock);
    if (IsRoot(key))
        return 0;
    Slot* s = FindSlot(key);
    if (!s)
        return EBADF;
    s->used = false;
    s->hive.reset();
    s->generation = (s->generation % kGenerationMask) + 1;
    return 0;
}

} // namespace plat
