// Images of the program's resources, decoded ready to draw. The resources are
// Qt resources named after the id and the type: ":/png/<id>.png" for the
// "PNG" type every caller uses.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include <memory>
#include <string_view>

// The decoded image, or none.
class CGdiPlusBitmap {
public:
    CGdiPlusBitmap() = default;
    virtual ~CGdiPlusBitmap();
    CGdiPlusBitmap(const CGdiPlusBitmap&) = delete;
    CGdiPlusBitmap& operator=(const CGdiPlusBitmap&) = delete;

    bool IsEmpty() const { return !m_pBitmap; }
    int Width() const { return m_pBitmap ? m_pBitmap->width() : 0; }
    int Height() const { return m_pBitmap ? m_pBitmap->height() : 0; }

    std::unique_ptr<QImage> m_pBitmap;
};

// An image decoded from a copy of a resource's bytes; the copy is kept for as
// long as the image exists.
class CGdiPlusBitmapResource : public CGdiPlusBitmap {
public:
    CGdiPlusBitmapResource() = default;
    ~CGdiPlusBitmapResource() override;

    // Empties the object, then loads resource id (its low 16 bits) of type.
    // True when an image was decoded; on any failure the object stays empty.
    bool LoadFromResource(int id, std::string_view type = "PNG");

    // The copy of the resource bytes; empty while no image is held.
    const QByteArray& Buffer() const { return m_hBuffer; }

private:
    void Empty();

    QByteArray m_hBuffer;
};

// ":/<type in lower case>/<id>.<type in lower case>" for the low 16 bits of id.
QString ResourcePath(int id, std::string_view type);
