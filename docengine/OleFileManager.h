// The engine's handle on the one compound file it writes: a fresh file whose
// root holds streams carved out of the damaged document.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>

#include "docengine/CompoundFileWriter.h"
#include "repair/EngineHost.h"

// The root storage of an open compound file.
using IStorage = cfb::CompoundFileWriter;

class COleFileManager {
public:
    // source: the damaged file the streams are carved from; a stream whose
    // bytes lie inside its mapping is copied from the file itself.
    explicit COleFileManager(repair::MappedSource source = {});
    virtual ~COleFileManager();
    COleFileManager(const COleFileManager&) = delete;
    COleFileManager& operator=(const COleFileManager&) = delete;

    // Creates (or truncates) the compound file at path and keeps its root
    // open for writing. False leaves the manager closed.
    bool Create(const std::filesystem::path& path);
    // The open root storage, or null.
    IStorage* GetStorage() const;
    // Creates the stream `name` under `storage` with the `length` bytes at
    // `buffer`, then commits the root. False when the stream cannot be
    // created or its bytes cannot be written.
    bool WriteStream(IStorage* storage, std::u16string_view name, const std::uint8_t* buffer,
                     std::uint64_t length);
    // Commits and releases whatever is open.
    void Close();

    std::int32_t m_nState = 0;
    std::filesystem::path m_strPath;
    std::unique_ptr<IStorage> m_pRootStorage;

private:
    repair::MappedSource m_source;
};
