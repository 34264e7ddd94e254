/*
 * Converts paths to absolute file URLs and moves text between OUString and the program's UTF-8 and
 * UTF-16 strings.
 */
#include "word/office/FileUrl.h"

#include <osl/file.hxx>
#include <rtl/textenc.h>

namespace office {

OUString FileUrl(const std::filesystem::path& file)
{
    std::error_code ec;
    const auto absolute = std::filesystem::absolute(file, ec);
    // A path that cannot be made absolute gives an empty URL, as a failed conversion does below.
    if (ec)
        return {};
    OUString url;
    const OUString system = OStringToOUString(absolute.string().c_str(), RTL_TEXTENCODING_UTF8);
    if (osl::FileBase::getFileURLFromSystemPath(system, url) != osl::FileBase::E_None)
        return {};
    return url;
}

OUString ToOUString(const std::u16string& text)
{
    // Both sal_Unicode and char16_t are 16-bit units, so the buffer is reused as it is and its
    // length narrowed to sal_Int32.
    return OUString(reinterpret_cast<const sal_Unicode*>(text.data()), static_cast<sal_Int32>(text.size()));
}

std::u16string ToU16(const OUString& text)
{
    return std::u16string(reinterpret_cast<const char16_t*>(text.getStr()), static_cast<std::size_t>(text.getLength()));
}

OUString Utf8ToOUString(const std::string& text)
{
    // The length is passed explicitly, so embedded NUL bytes are converted rather than ending the
    // text.
    return OStringToOUString(OString(text.data(), static_cast<sal_Int32>(text.size())), RTL_TEXTENCODING_UTF8);
}

}  // namespace office

namespace office {

std::string ToUtf8(const OUString& text)
{
    const OString utf8 = OUStringToOString(text, RTL_TEXTENCODING_UTF8);
    return std::string(utf8.getStr(), static_cast<std::size_t>(utf8.getLength()));
}

}  // namespace office
