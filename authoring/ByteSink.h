// Big-endian byte helpers and a file sink that remembers whether every write
// succeeded, so that writers can stream large files and check once at the end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace authoring {

using Bytes = std::vector<std::uint8_t>;

void PutBe16(Bytes& out, std::uint16_t value);
void PutBe32(Bytes& out, std::uint32_t value);
void SetBe16(Bytes& out, std::size_t at, std::uint16_t value);
// The UTF-8 bytes and a NUL.
void PutString(Bytes& out, const std::string& text);

class ByteSink {
public:
    explicit ByteSink(std::FILE* file) : file(file) {}
    void Write(const void* data, std::size_t size) {
        if (good && size > 0 && std::fwrite(data, 1, size, file) != size)
            good = false;
    }
    void Write(const Bytes& bytes) { Write(bytes.data(), bytes.size()); }
    bool ok() const { return good; }

private:
    std::FILE* file;
    bool good = true;
};

// Writes through "<path>.part" and renames it into place, so a failed or
// interrupted write never leaves a half-written database under the name.
bool WriteFileAtomically(const std::string& path, const std::function<bool(ByteSink&)>& body);

} // namespace authoring
