/*
 * Runs an export, an import or both on the player's record, logs each result and turns them into
 * one exit status.
 */
#include "app/SaveTransferFlag.h"

#include "data/SaveTransfer.h"
#include "data/UserDataManager.h"
#include "gameplay/AudioRoutes.h"
#include "engine/Log.h"

int RunSaveTransfer(const std::string& exportPath, const std::string& importPath) {
    int status = 0;
    AudioRoutes::RegisterSavedParts();   // offsets and the player's songs travel with the record
    auto report = [&](const char* what, const SaveTransfer::Result& r) {
        if (r.ok) {
            engine::Log::Info(std::string(what) + ": " + r.detail);
            return;
        }
        engine::Log::Error(std::string(what) + ": refused " + r.path + ": " + r.detail);
        engine::Log::Info(std::string(what) + ": tip: " + r.tip);
        // One refusal settles the status at 1, as a later success does not reset it.
        status = 1;
    };
    // Export goes first, so with both paths given the file holds the record from before the
    // import.
    if (!exportPath.empty()) report("export-save", SaveTransfer::Export(exportPath));
    if (!importPath.empty()) report("import-save", SaveTransfer::Import(importPath));
    UserDataManager::Instance().Save();
    return status;
}
