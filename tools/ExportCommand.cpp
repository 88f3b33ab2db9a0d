#include "tools/ExportCommand.h"

#include "platform/kernel/Unicode.h"
#include "store/PdbFile.h"
#include "tools/Commands.h"
#include "tools/SiteWriter.h"
#include "tools/SourceExport.h"
#include "tools/StoreCommands.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <random>
#include <sys/stat.h>

namespace tools {

namespace fs = std::filesystem;

namespace {

// One line redrawn in place, at most once per percent.
class ProgressBar {
public:
    explicit ProgressBar(std::ostream& o) : out(o) {}
    ~ProgressBar() {
        if (drawn)
            out << '\n' << std::flush;
    }

    void Show(std::size_t done, std::size_t total) {
        const int percent = total == 0 ? 100 : int(done * 100 / total);
        if (percent == last)
            return;
        last = percent;
        constexpr int kWidth = 30;
        const int filled = percent * kWidth / 100;
        out << "\rexport [" << std::string(std::size_t(filled), '#')
            << std::string(std::size_t(kWidth - filled), '.') << "] " << percent << "% " << done << "/"
            << total << std::flush;
        drawn = true;
    }

private:
    std::ostream& out;
    int last = -1;
    bool drawn = false;
};

// A new folder in `parent` named from `stem` and a random suffix, with the
// permissions the user's umask gives any folder.
bool MakeUniqueFolder(const fs::path& parent, const std::string& stem, fs::path& made) {
    std::random_device seed;
    std::mt19937 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[16];
        std::snprintf(suffix, sizeof suffix, "%08x", unsigned(random()));
        const fs::path candidate = parent / (stem + suffix);
        if (mkdir(candidate.c_str(), 0777) == 0) {
            made = candidate;
            return true;
        }
        if (errno != EEXIST)
            return false;
    }
    return false;
}

bool IsEmptyOrExport(const fs::path& folder) {
    std::error_code ec;
    if (fs::is_regular_file(folder / SiteWriter::kManifest, ec))
        return true;
    return fs::is_empty(folder, ec) && !ec;
}

std::string Quoted(const fs::path& path) {
    return "\"" + path.string() + "\"";
}

// Puts the finished site at `target`: a rename when nothing is there, an
// exchange of the two folders when an old site is, which is then removed.
bool PutInPlace(const fs::path& site, const fs::path& target, bool replace, std::string& failure) {
    if (!replace) {
        if (renameat2(AT_FDCWD, site.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        // Without the flag a folder could land inside one that appeared
        // meanwhile; the check before writing has to do.
        if (errno == EINVAL && rename(site.c_str(), target.c_str()) == 0)
            return true;
        failure = "Cannot rename the new site to " + Quoted(target) + ": " + std::strerror(errno);
        return false;
    }
    if (renameat2(AT_FDCWD, site.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        // A file system without the exchange: the old site steps aside first.
        fs::path aside;
        if (!MakeUniqueFolder(target.parent_path(), "." + target.filename().string() + ".old-", aside) ||
            rename(target.c_str(), aside.c_str()) != 0) {
            failure = "Cannot move the old site " + Quoted(target) + " aside: " + std::strerror(errno);
            return false;
        }
        if (rename(site.c_str(), target.c_str()) != 0) {
            failure = "Cannot rename the new site to " + Quoted(target) + ": " + std::strerror(errno);
            rename(aside.c_str(), target.c_str());
            return false;
        }
        std::error_code ec;
        fs::remove_all(aside, ec);
        return true;
    }
    std::error_code ec;
    fs::remove_all(site, ec); // the old site, now under the new one's name
    return true;
}

} // namespace

int ExportSite(const std::string& database, const fs::path& out, const ExportOptions& options,
               std::ostream& log) {
    CPdbFile db;
    const int opened = db.Open(plat::Widen(database));
    if (opened > CPdbFile::NewerFormat) {
        log << "export: " << Quoted(database) << " does not open as a database (" << OpenResultName(opened)
            << ")\n";
        return kExitFailed;
    }
    if (out.empty()) {
        log << "export: no output folder given\n";
        return kExitFailed;
    }
    std::error_code ec;
    fs::path target = fs::absolute(out, ec).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    const fs::path parent = target.parent_path();
    if (target.filename().empty() || target == parent) {
        log << "export: " << Quoted(out) << " cannot be an output folder\n";
        return kExitFailed;
    }
    const fs::file_status status = fs::symlink_status(target, ec);
    const bool exists = fs::exists(status);
    if (exists) {
        if (!options.force) {
            log << "export: " << Quoted(target) << " already exists; --force replaces it\n";
            return kExitFailed;
        }
        if (!fs::is_directory(status)) {
            log << "export: " << Quoted(target) << " is not a folder; it is left as it is\n";
            return kExitFailed;
        }
        if (!IsEmptyOrExport(target)) {
            log << "export: " << Quoted(target) << " holds files that no export wrote; it is left as it is\n";
            return kExitFailed;
        }
    }
    if (!fs::is_directory(parent, ec)) {
        log << "export: the folder " << Quoted(parent) << " does not exist\n";
        return kExitFailed;
    }
    fs::path site;
    if (!MakeUniqueFolder(parent, "." + target.filename().string() + ".export-", site)) {
        log << "export: cannot make a folder in " << Quoted(parent) << ": " << std::strerror(errno) << "\n";
        return kExitFailed;
    }

    SiteWriter writer(db, site);
    bool written = false;
    {
        ProgressBar bar(log);
        if (db.GetRecordCount() > kProgressRecords)
            writer.SetProgress([&bar](std::size_t done, std::size_t total) { bar.Show(done, total); });
        written = writer.Write();
    }
    for (const std::string& warning : writer.Warnings())
        log << "export: " << warning << "\n";
    std::string failure;
    if (!written || !PutInPlace(site, target, exists, failure)) {
        fs::remove_all(site, ec);
        log << "export: " << (written ? failure : writer.Error()) << "\n";
        return kExitFailed;
    }
    const SiteWriter::Counts& counts = writer.GetCounts();
    log << "export: " << target.string() << ": " << counts.categories << " categories, " << counts.entries
        << " entries, " << counts.notes << " notes, " << counts.pictures << " pictures\n";
    return kExitOk;
}

int ExportSourceFolder(const std::string& database, const fs::path& out, std::ostream& log) {
    if (out.empty()) {
        log << "export: no output folder given\n";
        return kExitFailed;
    }
    const SourceExportResult r = ExportSource(plat::Utf8ToUtf16Lenient(database), out);
    if (!r.ok) {
        log << "export: " << r.error << "\n";
        return kExitFailed;
    }
    std::error_code ec;
    fs::path target = fs::absolute(out, ec).lexically_normal();
    if (!target.has_filename())
        target = target.parent_path();
    log << "export: " << target.string() << ": the source of " << r.records << " records";
    if (r.rawRecords > 0)
        log << ", " << r.rawRecords << " of them kept as bytes";
    log << "\n";
    return kExitOk;
}

void AddExportCommand(CLI::App& app, int& exitCode) {
    struct Args {
        std::string database;
        std::string out;
        ExportOptions options;
    };
    auto args = std::make_shared<Args>();
    CLI::App* command = app.add_subcommand(
        "export", "Write a guide as a static web site, or with --source as a source folder");
    command->add_option("DB", args->database, "Database file")->required();
    command
        ->add_option("OUTDIR", args->out, "Folder to write (must not exist; with --source it may be empty)")
        ->required();
    CLI::Option* force =
        command->add_flag("--force", args->options.force, "Replace an earlier site export in OUTDIR");
    command
        ->add_flag("--source", args->options.source,
                   "Write the guide's source folder, which quillora-make build makes into the database again")
        ->excludes(force);
    command->callback([args, &exitCode] {
        exitCode = args->options.source ? ExportSourceFolder(args->database, args->out, std::cerr)
                                        : ExportSite(args->database, args->out, args->options, std::cerr);
    });
}

} // namespace tools
