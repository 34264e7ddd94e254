// A program folder of its own for a test: the language file, the settings
// file and the tips file live in a scratch folder, and the language store
// looks there.
#pragma once

#include "support/TestSupport.h"

#include "app/LanguageStore.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace testsupport {

class ProgramFolderFixture {
public:
    ProgramFolderFixture()
    {
        std::filesystem::create_directories(folder.path() / "Lang");
        app::InitLanguageStore(folder.path());
    }
    ~ProgramFolderFixture() { app::InitLanguageStore(std::filesystem::path(QUORVEL_BIN_DIR)); }

    void Write(const std::string& name, const std::string& text) const
    {
        std::ofstream out(folder.path() / name, std::ios::binary);
        out << text;
    }
    // The English language file the build placed beside the programs.
    void CopyEnglish() const
    {
        std::filesystem::copy_file(std::filesystem::path(QUORVEL_BIN_DIR) / "Lang" / "English.INI",
                                   folder.path() / "Lang" / "English.INI",
                                   std::filesystem::copy_options::overwrite_existing);
        app::InitLanguageStore(folder.path());
    }

    ScratchDir folder;
};

}  // namespace testsupport
