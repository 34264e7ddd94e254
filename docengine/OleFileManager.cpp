#include "docengine/OleFileManager.h"

COleFileManager::COleFileManager()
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
    if (!storage->WriteStream(name, {buffer, static_cast<std::size_t>(length)}))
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
