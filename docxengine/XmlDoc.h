// What the package mending shares of libxml2: a parsed document owned by a
// unique pointer, and the test for an element by its local name (parts use
// whatever prefix they declared).
#pragma once

#include <memory>

#include <libxml/tree.h>

namespace docx {

struct XmlDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using XmlDocPtr = std::unique_ptr<xmlDoc, XmlDocFree>;

inline bool IsElement(const xmlNode* node, const char* localName)
{
    return node->type == XML_ELEMENT_NODE && xmlStrcmp(node->name, BAD_CAST localName) == 0;
}

}  // namespace docx
