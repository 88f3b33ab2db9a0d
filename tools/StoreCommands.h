// The store's subcommands as functions from a database (or the environment)
// to the JSON document they print, so that tests compare documents.
#pragma once

#include "store/PdbFile.h"

#include <nlohmann/json.hpp>
#include <string>

class CPdbFile;

namespace tools {

// Exit codes of the tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;
inline constexpr int kExitUsage = 2;

// The name of an Open result ("Ok" ... "ViewError").
const char* OpenResultName(int result);

// Opens a database for a subcommand and returns Open's result. A result above
// NewerFormat is a failure: the container's own error box is kept back and
// `failure` becomes {"open":n,"result":"...","file":path,"error":"why"}, why
// being the system's text for the error or the container's reason for
// refusing it.
int OpenForTool(CPdbFile& db, const std::u16string& path, nlohmann::json& failure);
// Whether a document is such a failure.
bool IsOpenFailure(const nlohmann::json& doc);
// "cannot open FILE: why" for PrintError.
std::string OpenFailureText(const std::string& file, const nlohmann::json& failure);

// For a database whose file another program changed while it was read (cut
// short, written, moved or deleted; CPdbFile::VerifyUnchanged): what was read
// is not printed, the document is {"error":...,"file":...}, the message goes
// to the error stream too, and exitCode becomes kExitFailed.
nlohmann::json ChangedWhileReadJson(const std::string& file, int& exitCode);

// Each sets exitCode to kExitOk, or kExitFailed when the file does not open
// (the document is then the failure above).
nlohmann::json InfoJson(const std::u16string& path, int& exitCode);
nlohmann::json TreeJson(const std::u16string& path, int& exitCode);
nlohmann::json IndexJson(const std::u16string& path, int& exitCode);
nlohmann::json CatalogueJson();

} // namespace tools
