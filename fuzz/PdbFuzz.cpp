// Opens arbitrary bytes as a database and walks everything the viewer reads:
// AppInfo strings, the name, every record's title, chain and the Index list.
// The bytes are libFuzzer's allocation of exactly their size, read in place
// as the store reads a mapping, so that under AddressSanitizer any read
// past the file's end ends the run.
#include "store/PdbFile.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CPdbFile db;
    if (db.OpenMemory(std::span(data, size)) > CPdbFile::NewerFormat)
        return 0;
    const CAppInfo& app = *db.GetAppInfo();
    std::u16string sink = db.GetName();
    sink += app.GetTitleLine1();
    sink += app.GetTitleLine2();
    sink += app.GetAboutText();
    sink += app.GetGroupLabel();
    std::vector<std::uint32_t> list;
    db.GetIndexList(list);
    for (std::uint32_t i = 0; i <= db.GetRecordCount(); ++i) {
        sink += db.GetRecordTitle(i);
        db.GetChain(i, list);
        std::uint16_t v = 0;
        db.ReadRecordU16(i, 6, &v);
    }
    return sink.size() == 0x7FFFFFFF;
}
