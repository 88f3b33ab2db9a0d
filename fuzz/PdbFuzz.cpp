// Opens arbitrary bytes as a database and walks everything the viewer reads:
// AppInfo strings, the name, every record's title, chain and the Index list.
// Under AddressSanitizer any read outside the mapping ends the run.
#include "platform/kernel/MessageBox.h"
#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct FuzzFile {
    std::string path = "/tmp/quillora-fuzz-" + std::to_string(::getpid()) + "-HL_f.PDB";
    ~FuzzFile() { std::remove(path.c_str()); }
};

const std::string& FuzzPath() {
    static const FuzzFile file;
    return file.path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        plat::SetMessageBoxPresenter([](const plat::MessageBoxRequest&) { return plat::IDOK; });
        return true;
    }();
    (void)quiet;
    std::FILE* f = std::fopen(FuzzPath().c_str(), "wb");
    if (!f)
        return 0;
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    CPdbFile db;
    if (db.Open(plat::Utf8ToUtf16Lenient(FuzzPath())) > CPdbFile::NewerFormat)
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
