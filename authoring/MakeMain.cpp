// quillora-make: builds a database from a guide's source folder, or writes
// the sample guide, the polyglot guide of the golden screenshots, or a
// synthetic database for benchmarks. Exit code 0 on success, 1 when the
// source has problems or the file cannot be written, 2 on usage errors.
#include "authoring/PolyglotGuide.h"
#include "authoring/SampleGuide.h"
#include "authoring/SourceBuilder.h"
#include "authoring/Synthetic.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

int main(int argc, char** argv) {
    CLI::App app{"quillora-make: write Quillora databases"};
    app.require_subcommand(1, 1);

    std::string sourceDir, buildPath;
    CLI::App* build = app.add_subcommand("build", "make a database from a guide's source folder");
    build->add_option("SOURCE_DIR", sourceDir, "the folder that holds guide.toml")->required();
    build->add_option("OUT", buildPath, "output file (HL_*.PDB)")->required();

    std::string samplePath;
    CLI::App* sample = app.add_subcommand("sample", "write the sample guide HL_Harbourton.PDB");
    sample->add_option("OUT", samplePath, "output file")->required();

    std::string polyglotPath;
    CLI::App* polyglot =
        app.add_subcommand("polyglot", "write HL_Polyglot.PDB: long titles, many scripts, empty categories");
    polyglot->add_option("OUT", polyglotPath, "output file")->required();

    std::string syntheticPath;
    authoring::SyntheticOptions options;
    CLI::App* synthetic = app.add_subcommand("synthetic", "write a large generated database");
    synthetic->add_option("OUT", syntheticPath, "output file")->required();
    synthetic->add_option("--entries", options.entries, "number of entries")->required();
    synthetic->add_option("--entry-bytes", options.entryBytes, "markup bytes per entry, roughly")->required();
    synthetic->add_option("--seed", options.seed, "seed of the text generator");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 2;
    }

    if (*build) {
        std::vector<authoring::SourceError> errors;
        if (authoring::BuildSourceFolder(std::filesystem::path(sourceDir), buildPath, errors))
            return 0;
        for (authoring::SourceError& e : errors) {
            if (!e.file.empty())
                e.file = (std::filesystem::path(sourceDir) / std::filesystem::path(e.file)).string();
            std::fprintf(stderr, "%s\n", e.Text().c_str());
        }
        std::fprintf(stderr, "quillora-make: %s was not written\n", buildPath.c_str());
        return 1;
    }

    bool ok = false;
    std::string path;
    if (*sample) {
        path = samplePath;
        ok = authoring::SampleGuide::WriteTo(path);
    } else if (*polyglot) {
        path = polyglotPath;
        ok = authoring::PolyglotGuide::WriteTo(path);
    } else {
        path = syntheticPath;
        authoring::SyntheticDatabase db(options);
        if (db.EntryCount() < options.entries)
            std::fprintf(stderr, "quillora-make: only %u entries fit in one database\n", db.EntryCount());
        ok = db.WriteTo(path);
    }
    if (!ok) {
        std::fprintf(stderr, "quillora-make: could not write %s\n", path.c_str());
        return 1;
    }
    return 0;
}
