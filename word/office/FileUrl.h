// File URLs for the office: every path handed to it is converted, never
// formatted by hand.
#pragma once

#include <filesystem>

#include <rtl/ustring.hxx>

namespace office {

using ::rtl::OString;
using ::rtl::OStringToOUString;
using ::rtl::OUString;
using ::rtl::OUStringToOString;

// The absolute file URL of the path (percent-encoded as the office expects);
// empty when the path cannot be expressed as one.
OUString FileUrl(const std::filesystem::path& file);

OUString ToOUString(const std::u16string& text);
std::u16string ToU16(const OUString& text);
OUString Utf8ToOUString(const std::string& text);
std::string ToUtf8(const OUString& text);

}  // namespace office
