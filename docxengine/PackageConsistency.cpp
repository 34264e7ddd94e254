/*
 * Makes a package's description agree with the parts it holds. MakeConsistent first finds the main
 * part and prunes every relationships part of internal targets that are not present. It then sees
 * that _rels/.rels names the main part, and mends [Content_Types].xml. When the main part or its
 * relationships changed, it drops the header and footer references that lost their relationship.
 * PartSet indexes the caller's vector by lower-cased name and must be refreshed after any
 * insertion. A changed part gets its content replaced by the serialized tree.
 */
#include "docxengine/PackageConsistency.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include "docxengine/InflateSalvage.h"
#include "docxengine/XmlDoc.h"
#include "docxengine/XmlRepair.h"

namespace docx {

namespace {

constexpr const char* kContentTypesPart = "[Content_Types].xml";
constexpr const char* kRootRelationshipsPart = "_rels/.rels";
// The namespace of the id attribute on header and footer references, which DropDanglingReferences
// reads.
constexpr const char* kRelationshipsNamespace =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
// A damaged relationships part may name any number of targets: more than
// a package holds are not kept.
constexpr std::size_t kMostMissingTargets = 65536;


// Parses strictly, without recover, so markup that is not well formed gives null. A tree without a
// root element is dropped too, so callers can take the root of any tree returned here.
XmlDocPtr Parse(const std::string& text)
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        return nullptr;
    XmlDocPtr doc(xmlReadMemory(text.data(), static_cast<int>(text.size()), "part.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (doc && !xmlDocGetRootElement(doc.get()))
        doc.reset();
    return doc;
}

// libxml2 allocates the dumped text; it is copied with its exact size and then freed. When dumping
// fails, text stays null and the result is empty.
std::string Serialize(xmlDoc* doc)
{
    xmlChar* text = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &text, &size, "UTF-8");
    std::string out(text ? reinterpret_cast<const char*>(text) : "", text ? static_cast<std::size_t>(size) : 0);
    xmlFree(text);
    return out;
}

// With ns, only an attribute in that namespace matches. A missing attribute reads as an empty
// string, the same as an empty one.
std::string Attribute(xmlNode* node, const char* name, const char* ns = nullptr)
{
    xmlChar* value = ns ? xmlGetNsProp(node, BAD_CAST name, BAD_CAST ns) : xmlGetProp(node, BAD_CAST name);
    std::string out(value ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
    return out;
}


// Only a % followed by two hex digits is decoded; anything else is kept. For example, "a%20b"
// gives "a b", while a trailing "%2" stays as it is. The check i + 2 < size makes sure both digits
// exist.
std::string PercentDecoded(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out.push_back(static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16)));
            i += 2;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

// The parts by lower-cased name (part names compare without case).
class PartSet {
public:
    // Holds a reference to the caller's vector and indexes into it. Any insertion moves the parts,
    // so the pointers from Find go stale and Refresh must rebuild the index. When two names
    // lower-case alike, emplace keeps the first.
    PartSet(std::vector<PackagePart>& parts, std::size_t xmlLimit) : m_parts(parts), m_xmlLimit(xmlLimit) { Refresh(); }
    // The largest XML part that is read.
    std::size_t XmlLimit() const { return m_xmlLimit; }
    void Refresh()
    {
        m_index.clear();
        for (std::size_t i = 0; i < m_parts.size(); ++i)
            m_index.emplace(LowerName(m_parts[i].name), i);
    }
    PackagePart* Find(const std::string& name)
    {
        const auto it = m_index.find(LowerName(name));
        return it == m_index.end() ? nullptr : &m_parts[it->second];
    }
    bool Has(const std::string& name) { return Find(name) != nullptr; }
    std::vector<PackagePart>& All() { return m_parts; }

private:
    std::vector<PackagePart>& m_parts;
    std::size_t m_xmlLimit;
    std::map<std::string, std::size_t> m_index;
};

// Gives null for a null part, or when IntactContent yields no content within limit.
XmlDocPtr ParsePart(const PackagePart* part, std::size_t limit)
{
    if (!part)
        return nullptr;
    const auto content = IntactContent(*part, limit);
    return content ? Parse(*content) : nullptr;
}

// For example, "word/document.xml" gives "word/_rels/document.xml.rels", and "a.xml" gives
// "_rels/a.xml.rels".
std::string RelationshipsPartOf(const std::string& part)
{
    const auto slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : part.substr(0, slash + 1);
    const std::string file = slash == std::string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

// Drops the relationships whose internal target is missing. Returns the ids
// that remain, and counts what went.
std::set<std::string> PruneRelationships(PackagePart& relsPart, PartSet& set, ConsistencyReport& report)
{
    std::set<std::string> ids;
    auto doc = ParsePart(&relsPart, set.XmlLimit());
    // An unreadable relationships part yields no ids and is left untouched.
    if (!doc)
        return ids;
    bool changed = false;
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // next is taken before the node can be unlinked and freed; after that, its sibling link is
    // gone.
    for (xmlNode* node = root->children; node;) {
        xmlNode* next = node->next;
        if (IsElement(node, "Relationship")) {
            // External targets are kept whatever they name. TargetMode is compared without case.
            const bool external = LowerName(Attribute(node, "TargetMode")) == "external";
            const std::string target = ResolveTarget(relsPart.name, Attribute(node, "Target"));
            // An internal target that leaves the package resolves to empty and is dropped, the
            // same as one naming no part.
            if (!external && (target.empty() || !set.Has(target))) {
                if (!target.empty() && report.missingTargets.size() < kMostMissingTargets)
                    report.missingTargets.emplace_back(target, Attribute(node, "Type"));
                xmlUnlinkNode(node);
                xmlFreeNode(node);
                ++report.droppedRelationships;
                changed = true;
            } else {
                ids.insert(Attribute(node, "Id"));
            }
        }
        node = next;
    }
    // Only a part that lost something is re-serialized, so an untouched one keeps its bytes.
    if (changed)
        relsPart.content = Serialize(doc.get());
    return ids;
}

// Returns the stored name, in its own case, of the first officeDocument relationship whose target
// is present. It is empty when the part is missing, unreadable or has no such relationship.
std::string OfficeDocumentTarget(PackagePart* rootRels, PartSet& set)
{
    auto doc = ParsePart(rootRels, set.XmlLimit());
    if (!doc)
        return {};
    for (xmlNode* node = xmlDocGetRootElement(doc.get())->children; node; node = node->next)
        if (IsElement(node, "Relationship") && Attribute(node, "Type") == kOfficeDocumentRelationship) {
            const std::string target = ResolveTarget(kRootRelationshipsPart, Attribute(node, "Target"));
            if (PackagePart* part = set.Find(target))
                return part->name;
        }
    return {};
}

std::string OverrideOfType(xmlDoc* types, const char* contentType, PartSet& set)
{
    if (!types)
        return {};
    for (xmlNode* node = xmlDocGetRootElement(types)->children; node; node = node->next)
        if (IsElement(node, "Override") && Attribute(node, "ContentType") == contentType) {
            std::string name = Attribute(node, "PartName");
            // PartName is absolute, as in "/word/document.xml"; without its leading slash it reads
            // as a package name.
            if (!name.empty() && name[0] == '/')
                name.erase(0, 1);
            if (PackagePart* part = set.Find(PercentDecoded(name)))
                return part->name;
        }
    return {};
}

// A part whose root element is a WordprocessingML document.
std::string DocumentByContent(PartSet& set)
{
    for (auto& part : set.All()) {
        // Only names ending in .xml are looked at, in vector order, and the first match wins.
        if (LowerName(part.name).size() < 4 || LowerName(part.name).substr(part.name.size() - 4) != ".xml")
            continue;
        const auto content = IntactContent(part, set.XmlLimit());
        if (!content)
            continue;
        // Only the first 4096 bytes are searched, for a prefixed document root together with the
        // WordprocessingML main namespace.
        const std::string head = content->substr(0, 4096);
        if (head.find(":document") != std::string::npos &&
            head.find("wordprocessingml/2006/main") != std::string::npos)
            return part.name;
    }
    return {};
}

// What a package of Word parts declares for a part it has no override for.
const char* TypeByName(const std::string& name)
{
    static const std::pair<const char*, const char*> known[] = {
        {"word/styles.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"},
        {"word/settings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"},
        {"word/fonttable.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.fontTable+xml"},
        {"word/websettings.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.webSettings+xml"},
        {"word/numbering.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"},
        {"word/footnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.footnotes+xml"},
        {"word/endnotes.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.endnotes+xml"},
        {"word/comments.xml", "application/vnd.openxmlformats-officedocument.wordprocessingml.comments+xml"},
        {"docprops/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
        {"docprops/app.xml", "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
    };
    // Names compare lower-cased, so "word/fontTable.xml" matches "word/fonttable.xml". An unknown
    // name gives null, and then no Override is written for it.
    const std::string lower = LowerName(name);
    for (const auto& [part, type] : known)
        if (lower == part)
            return type;
    if (lower.starts_with("word/header") && lower.ends_with(".xml"))
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml";
    if (lower.starts_with("word/footer") && lower.ends_with(".xml"))
        return "application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml";
    if (lower.starts_with("word/theme/") && lower.ends_with(".xml"))
        return "application/vnd.openxmlformats-officedocument.theme+xml";
    return nullptr;
}

const char* TypeByExtension(const std::string& extension)
{
    static const std::pair<const char*, const char*> known[] = {
        {"rels", "application/vnd.openxmlformats-package.relationships+xml"},
        {"xml", "application/xml"},
        {"png", "image/png"},
        {"jpeg", "image/jpeg"},
        {"jpg", "image/jpeg"},
        {"gif", "image/gif"},
        {"bmp", "image/bmp"},
        {"tif", "image/tiff"},
        {"tiff", "image/tiff"},
        {"emf", "image/x-emf"},
        {"wmf", "image/x-wmf"},
        {"svg", "image/svg+xml"},
        {"bin", "application/vnd.openxmlformats-officedocument.oleObject"},
        {"xlsx", "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
        {"docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document"},
        {"pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
        {"vml", "application/vnd.openxmlformats-officedocument.vmlDrawing"},
        {"odttf", "application/vnd.openxmlformats-officedocument.obfuscatedFont"},
    };
    for (const auto& [ext, type] : known)
        if (extension == ext)
            return type;
    // An unknown extension still gets a type, so every extension a part uses can be declared. The
    // extension must come lower-cased, as Extension gives it.
    return "application/octet-stream";
}

// Letters and digits only: anything else in an extension is damage.
std::string Extension(const std::string& name)
{
    const auto dot = name.rfind('.');
    const auto slash = name.rfind('/');
    // A dot that lies only in a folder name, as in "a.b/c", gives no extension.
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    const std::string ext = LowerName(name.substr(dot + 1));
    // For example, "word/media/Image1.PNG" gives "png"; an extension with any other byte gives
    // empty.
    const bool plain = std::all_of(ext.begin(), ext.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    return plain ? ext : std::string();
}

bool NameFitsXml(const std::string& name)
{
    // A name fits only when KeepXmlCharacters leaves it unchanged and it holds no kLostByte.
    return KeepXmlCharacters(name) == name && name.find(kLostByte) == std::string::npos;
}

xmlNode* AddChild(xmlNode* parent, const char* name, std::initializer_list<std::pair<const char*, std::string>> attrs)
{
    // The child takes the parent's namespace, so new Default, Override and Relationship elements
    // land in the root's default namespace. xmlNewProp copies the value.
    xmlNode* node = xmlNewChild(parent, parent->ns, BAD_CAST name, nullptr);
    for (const auto& [key, value] : attrs)
        xmlNewProp(node, BAD_CAST key, BAD_CAST value.c_str());
    return node;
}

// Keeps the overrides of parts that are there, and sees that the
// extensions the package uses, and the main part, are declared.
void MendContentTypes(PartSet& set, XmlDocPtr& types, const std::string& mainPart, ConsistencyReport& report)
{
    bool changed = false;
    // A missing or unreadable content types part starts from an empty Types root.
    // wroteContentTypes then lets TypeByName fill in overrides for known part names.
    if (!types) {
        types.reset(xmlNewDoc(BAD_CAST "1.0"));
        xmlNode* root = xmlNewNode(nullptr, BAD_CAST "Types");
        xmlSetNs(root, xmlNewNs(root, BAD_CAST "http://schemas.openxmlformats.org/package/2006/content-types", nullptr));
        xmlDocSetRootElement(types.get(), root);
        report.wroteContentTypes = true;
        changed = true;
    }
    xmlNode* root = xmlDocGetRootElement(types.get());
    std::set<std::string> defaults, overridden;
    for (xmlNode* node = root->children; node;) {
        xmlNode* next = node->next;
        if (IsElement(node, "Default")) {
            defaults.insert(LowerName(Attribute(node, "Extension")));
        } else if (IsElement(node, "Override")) {
            // An override whose part is absent is removed; the parts still present are remembered
            // lower-cased.
            std::string name = PercentDecoded(Attribute(node, "PartName"));
            if (!name.empty() && name[0] == '/')
                name.erase(0, 1);
            if (!set.Has(name)) {
                xmlUnlinkNode(node);
                xmlFreeNode(node);
                ++report.droppedOverrides;
                changed = true;
            } else {
                overridden.insert(LowerName(name));
            }
        }
        node = next;
    }
    for (const auto& part : set.All()) {
        // A name damaged into bytes XML cannot hold cannot be declared.
        if (part.name == kContentTypesPart || !NameFitsXml(part.name))
            continue;
        const std::string ext = Extension(part.name);
        // A Default is added only for an extension not yet declared, and only when the part has no
        // override of its own that already covers it.
        if (!ext.empty() && !defaults.count(ext) && !overridden.count(LowerName(part.name))) {
            AddChild(root, "Default", {{"Extension", ext}, {"ContentType", TypeByExtension(ext)}});
            defaults.insert(ext);
            changed = true;
        }
        if (overridden.count(LowerName(part.name)))
            continue;
        // The main part always gets the main document type. Other parts get an Override only in a
        // file written here, so an existing file's own defaults stand.
        const char* type = part.name == mainPart ? kMainDocumentType
                           : report.wroteContentTypes ? TypeByName(part.name)
                                                      : nullptr;
        if (type) {
            AddChild(root, "Override", {{"PartName", "/" + part.name}, {"ContentType", type}});
            overridden.insert(LowerName(part.name));
            changed = true;
        }
    }
    // Nothing changed: the part keeps its bytes.
    if (!changed)
        return;
    const std::string text = Serialize(types.get());
    if (PackagePart* part = set.Find(kContentTypesPart)) {
        part->content = text;
    } else {
        PackagePart fresh;
        fresh.name = kContentTypesPart;
        fresh.content = text;
        // A new content types part goes first. Refresh is needed because the insertion shifted
        // every index.
        set.All().insert(set.All().begin(), std::move(fresh));
        set.Refresh();
    }
}

void MendRootRelationships(PartSet& set, const std::string& mainPart, ConsistencyReport& report)
{
    PackagePart* rels = set.Find(kRootRelationshipsPart);
    // Nothing is done when a root relationship already names a part that is present.
    if (!OfficeDocumentTarget(rels, set).empty())
        return;
    auto doc = ParsePart(rels, set.XmlLimit());
    if (!doc) {
        doc.reset(xmlNewDoc(BAD_CAST "1.0"));
        xmlNode* root = xmlNewNode(nullptr, BAD_CAST "Relationships");
        xmlSetNs(root, xmlNewNs(root, BAD_CAST "http://schemas.openxmlformats.org/package/2006/relationships", nullptr));
        xmlDocSetRootElement(doc.get(), root);
    }
    xmlNode* root = xmlDocGetRootElement(doc.get());
    // An id no relationship of the part uses yet.
    std::set<std::string> ids;
    for (xmlNode* node = root->children; node; node = node->next)
        if (IsElement(node, "Relationship"))
            ids.insert(Attribute(node, "Id"));
    std::string id = "rIdMain";
    // Tries "rIdMain", then "rIdMain1", "rIdMain2", and so on, until an id is unused.
    for (int n = 1; ids.count(id); ++n)
        id = "rIdMain" + std::to_string(n);
    // The target is absolute, so it resolves from the package root.
    AddChild(root, "Relationship", {{"Id", id}, {"Type", kOfficeDocumentRelationship}, {"Target", "/" + mainPart}});
    const std::string text = Serialize(doc.get());
    report.wroteRootRelationships = true;
    // A readable part keeps its other relationships; an unreadable one is replaced whole.
    if (rels) {
        rels->content = text;
    } else {
        PackagePart fresh;
        fresh.name = kRootRelationshipsPart;
        fresh.content = text;
        set.All().push_back(std::move(fresh));
        set.Refresh();
    }
}

// Header and footer references whose relationship is gone make the office
// refuse the whole document: they go.
void DropDanglingReferences(PackagePart& main, const std::set<std::string>& ids, std::size_t limit,
                            ConsistencyReport& report)
{
    auto doc = ParsePart(&main, limit);
    if (!doc)
        return;
    std::size_t dropped = 0;
    // An explicit stack walks every element without recursion, so a deeply nested part cannot
    // exhaust the call stack.
    std::vector<xmlNode*> stack{xmlDocGetRootElement(doc.get())};
    while (!stack.empty()) {
        xmlNode* node = stack.back();
        stack.pop_back();
        for (xmlNode* child = node->children; child;) {
            xmlNode* next = child->next;
            // References are checked, never descended into. When the main part has no
            // relationships part, ids is empty and every reference goes.
            if (IsElement(child, "headerReference") || IsElement(child, "footerReference")) {
                if (!ids.count(Attribute(child, "id", kRelationshipsNamespace))) {
                    xmlUnlinkNode(child);
                    xmlFreeNode(child);
                    ++dropped;
                }
            } else if (child->type == XML_ELEMENT_NODE) {
                stack.push_back(child);
            }
            child = next;
        }
    }
    // Nothing was dropped: the part keeps its bytes.
    if (dropped == 0)
        return;
    report.droppedReferences += dropped;
    main.content = Serialize(doc.get());
}

}  // namespace

std::string ResolveTarget(const std::string& relsPart, const std::string& target)
{
    if (target.empty())
        return {};
    std::string decoded = PercentDecoded(target);
    const auto hash = decoded.find('#');
    // A fragment after # names a place inside a part, not a part, so it is cut off.
    if (hash != std::string::npos)
        decoded.erase(hash);
    std::string path;
    if (decoded[0] == '/') {
        path = decoded.substr(1);
    } else {
        // "word/_rels/document.xml.rels" → "word/"
        const auto rels = relsPart.rfind("_rels/");
        // A relative target resolves from the folder holding _rels/.
        path = (rels == std::string::npos ? std::string() : relsPart.substr(0, rels)) + decoded;
    }
    std::vector<std::string> segments;
    std::size_t start = 0;
    while (start <= path.size()) {
        const auto slash = path.find('/', start);
        const std::string segment = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        // A ".." above the root resolves to empty, so the target counts as missing. For example,
        // "../customXml/item1.xml" seen from "word/_rels/document.xml.rels" gives
        // "customXml/item1.xml".
        if (segment == "..") {
            if (segments.empty())
                return {};
            segments.pop_back();
        } else if (!segment.empty() && segment != ".") {
            segments.push_back(segment);
        }
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    std::string out;
    for (const auto& s : segments)
        out += (out.empty() ? "" : "/") + s;
    return out;
}

ConsistencyReport MakeConsistent(std::vector<PackagePart>& parts, std::size_t partLimit)
{
    ConsistencyReport report;
    PartSet set(parts, partLimit);
    // Parsed once, before anything changes, and handed to MendContentTypes, which may create it.
    XmlDocPtr types = ParsePart(set.Find(kContentTypesPart), partLimit);

    // The main part is sought in this order: the root relationship, then the main type override,
    // then "word/document.xml", then a part whose content reads as one.
    report.mainPart = OfficeDocumentTarget(set.Find(kRootRelationshipsPart), set);
    if (report.mainPart.empty())
        report.mainPart = OverrideOfType(types.get(), kMainDocumentType, set);
    if (report.mainPart.empty() && set.Has("word/document.xml"))
        report.mainPart = set.Find("word/document.xml")->name;
    if (report.mainPart.empty())
        report.mainPart = DocumentByContent(set);
    // With no main part, or a name XML cannot hold, the parts are left as they are.
    if (report.mainPart.empty() || !NameFitsXml(report.mainPart))
        return report;

    // Relationships first: which parts stay named decides the rest.
    std::set<std::string> mainIds;
    bool mainRelsChanged = false;
    const std::string mainRels = LowerName(RelationshipsPartOf(report.mainPart));
    // Every .rels part is pruned first, so the ids left in the main part's relationships are known
    // before references are checked.
    for (auto& part : parts) {
        if (!LowerName(part.name).ends_with(".rels"))
            continue;
        const std::size_t before = report.droppedRelationships;
        auto ids = PruneRelationships(part, set, report);
        if (LowerName(part.name) == mainRels) {
            mainIds = std::move(ids);
            mainRelsChanged = report.droppedRelationships != before;
        }
    }
    // This runs after pruning, so an officeDocument relationship to a missing part is already gone
    // and gets replaced.
    MendRootRelationships(set, report.mainPart, report);
    // This runs after the root relationships, so a _rels/.rels written just now is declared
    // through its extension.
    MendContentTypes(set, types, report.mainPart, report);

    // Looked up again, because an insertion above may have moved the vector.
    PackagePart* main = set.Find(report.mainPart);
    // An untouched main part whose relationships lost nothing and still exist is not parsed again.
    if (main && (mainRelsChanged || main->content || !set.Has(mainRels)))
        DropDanglingReferences(*main, mainIds, partLimit, report);
    return report;
}

}  // namespace docx
