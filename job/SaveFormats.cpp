/*
 * Picks the extension a repaired copy is saved under and, when another format is asked for, has
 * the office reopen the result and save it anew as a work file. ConvertResult opens, saves and
 * closes the document in that order, through the automation object it is given.
 */
#include "job/SaveFormats.h"

#include "repair/WorkFileNames.h"
#include "word/EzWordAutomation.h"

#include <algorithm>
#include <cctype>

namespace savefmt {

std::string NaturalFormat(bool binaryResult) { return binaryResult ? "doc" : "docx"; }

std::string DefaultFormat(const std::string& outputExtension, bool binaryResult)
{
    std::string extension = outputExtension;
    // The comparison is made in lower case, so "DOCX" gives "docx", while "rtf" or an empty
    // extension gives the natural format.
    std::ranges::transform(extension, extension.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (extension != "doc" && extension != "docx")
        return NaturalFormat(binaryResult);
    return extension;
}

std::optional<std::filesystem::path> ConvertResult(CEzWordAutomation* word, const std::filesystem::path& source,
                                                   const std::filesystem::path& workFolder, const std::string& format)
{
    // A converted file left from before is removed first, so the regular-file check after saving
    // cannot be passed by a stale one.
    const auto converted = workFolder / (std::string(workfiles::kConvertedResult) + "." + format);
    std::error_code ec;
    std::filesystem::remove(converted, ec);
    // 1: no office to write it with.
    if (const HRESULT opened = word ? word->OpenDocument(source, false) : E_FAIL; opened < 0 || opened == 1)
        return std::nullopt;
    const HRESULT saved = word->SaveDocumentAs(converted);
    // Closed without saving, whether or not the save succeeded.
    word->CloseDocument(false);
    if (saved < 0 || !std::filesystem::is_regular_file(converted, ec))
        return std::nullopt;
    return converted;
}

}  // namespace savefmt
