#include "docengine/OleFileManager.h"

#include <functional>

namespace {

// The carved streams are ranges of the mapped damaged file: when the buffer
// lies inside that mapping, the writer may copy the bytes from the file.
cfb::SourceFile SourceOf(const repair::MappedSource& damaged, const std::uint8_t* buffer, std::uint64_t length)
{
    if (!damaged.image || damaged.fd < 0 || damaged.size == 0 || !buffer)
        return {};
    const std::uint64_t size = damaged.size;
    const std::less_equal<const std::uint8_t*> notAfter;
    if (!notAfter(damaged.image, buffer) || !notAfter(buffer, damaged.image + size))
        return {};
    const std::uint64_t offset = static_cast<std::uint64_t>(buffer - damaged.image);
    if (length > size - offset)
        return {};
    return {damaged.fd, offset};
}

}  // namespace

COleFileManager::COleFileManager(repair::MappedSource source) : m_source(source)
{
    Close();
}

COleFileManager::~COleFileManager()
{
    Close();
}

bool COleFileManager::Create(const std::filesystem::path& path)
{
    Close();
    auto storage = IStorage::Create(path);
    if (!storage)
        return false;
    m_pRootStorage = std::move(storage);
    m_strPath = path;
    return true;
}

IStorage* COleFileManager::GetStorage() const
{
    return m_pRootStorage.get();
}

bool COleFileManager::WriteStream(IStorage* storage, std::u16string_view name, const std::uint8_t* buffer,
                                  std::uint64_t length)
{
    if (!storage || (!buffer && length > 0))
        return false;
    if (!storage->WriteStream(name, {buffer, static_cast<std::size_t>(length)}, SourceOf(m_source, buffer, length)))
        return false;
    // As with a structured-storage commit, a failure here is not the
    // stream's: the final commit in Close writes the tables again.
    if (m_pRootStorage)
        m_pRootStorage->Commit();
    return true;
}

void COleFileManager::Close()
{
    if (m_pRootStorage) {
        m_pRootStorage->Close();
        m_pRootStorage.reset();
    }
    m_nState = 0;
}
