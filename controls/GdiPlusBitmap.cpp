/*
 * Loads a resource image into a QImage and keeps its source bytes alongside it until the object is
 * emptied.
 */
#include "controls/GdiPlusBitmap.h"

#include <QFile>

CGdiPlusBitmap::~CGdiPlusBitmap() = default;

CGdiPlusBitmapResource::~CGdiPlusBitmapResource()
{
    // The image first, then the bytes it was decoded from.
    Empty();
}

void CGdiPlusBitmapResource::Empty()
{
    m_pBitmap.reset();
    m_hBuffer.clear();
}

QString ResourcePath(int id, std::string_view type)
{
    const QString kind = QString::fromLatin1(type.data(), static_cast<qsizetype>(type.size())).toLower();
    // For example, id 50055 of type "PNG" gives ":/png/50055.png".
    return QStringLiteral(":/%1/%2.%1").arg(kind).arg(id & 0xFFFF);
}

bool CGdiPlusBitmapResource::LoadFromResource(int id, std::string_view type)
{
    // The object is emptied first, and the bytes and image are stored only after a successful
    // decode, so any failure leaves the object empty.
    Empty();
    QFile resource(ResourcePath(id, type));
    if (!resource.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = resource.readAll();
    if (bytes.isEmpty())
        return false;
    auto image = std::make_unique<QImage>();
    if (!image->loadFromData(bytes) || image->isNull())
        return false;
    m_hBuffer = std::move(bytes);
    m_pBitmap = std::move(image);
    return true;
}
