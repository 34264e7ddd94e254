// A package whose own description agrees with the parts it holds. The
// office refuses a package that names parts it cannot find in some places
// (a header or footer reference whose relationship is gone) and tolerates
// it in others; once every relationship to a missing part, every content
// type override of one and every header or footer reference without its
// relationship is gone, what is left opens.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "docxengine/PackageParts.h"

namespace docx {

inline constexpr const char* kMainDocumentType =
    "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml";
inline constexpr const char* kOfficeDocumentRelationship =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";

struct ConsistencyReport {
    std::string mainPart;  // empty when no part holds a Word document
    std::size_t droppedRelationships = 0;
    std::size_t droppedOverrides = 0;
    std::size_t droppedReferences = 0;
    bool wroteContentTypes = false;
    bool wroteRootRelationships = false;
    // The parts the dropped relationships named, each with the
    // relationship's type.
    std::vector<std::pair<std::string, std::string>> missingTargets;
};

// Parts whose XML is read here and changed where needed (their content is
// set); [Content_Types].xml and _rels/.rels are written when missing or
// unreadable. Parts that the changes do not concern stay as they are.
// XML parts larger than partLimit are not read.
ConsistencyReport MakeConsistent(std::vector<PackagePart>& parts, std::size_t partLimit = 64 * 1024 * 1024);

// The part a relationship's target names, seen from the relationships part
// relsPart ("word/_rels/document.xml.rels" targets from "word/"); empty
// when it leaves the package.
std::string ResolveTarget(const std::string& relsPart, const std::string& target);

}  // namespace docx
