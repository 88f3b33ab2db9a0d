// Internal to the kernel services: the one table behind plat::HANDLE, shared
// by files, mappings and folder enumerations so that a handle of one kind
// can never be mistaken for another.
#pragma once

#include "platform/kernel/File.h"
#include "platform/kernel/HandleTable.h"

namespace plat::detail {

class KernelObject {
public:
    enum class Kind { File, Mapping, Find };
    explicit KernelObject(Kind k) : kind(k) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;

    const Kind kind;
};

HandleTable<KernelObjectTag, KernelObject>& KernelObjects();

// Closes an object handle of the given kind; false (ERROR_INVALID_HANDLE)
// for a stale handle or one of another kind.
bool RemoveKernelObject(HANDLE h, KernelObject::Kind kind);

// The object behind a handle if it is of the wanted kind, else null with
// ERROR_INVALID_HANDLE set.
std::shared_ptr<KernelObject> KernelObjectGet(HANDLE h, KernelObject::Kind kind);

template<class T>
std::shared_ptr<T> KernelObjectOf(HANDLE h, KernelObject::Kind kind) {
    return std::static_pointer_cast<T>(KernelObjectGet(h, kind));
}

} // namespace plat::detail
