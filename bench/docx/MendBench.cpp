// Times the package mend on hostile packages, one per process, against the
// scan of an intact package whose parts hold as much: each hostile package
// is written into FOLDER/tempDoc.zip, scanned and mended as the engine does,
// and the mend's time per MB of part content and the process's peak memory
// are printed beside the intact package's scan time per MB.
//
// usage: docx_mend_bench make KIND FOLDER   writes FOLDER/tempDoc.zip
//        docx_mend_bench run FOLDER         scans and mends it
// (two processes, so that the peak memory is the mend's alone)
//   KIND: bad-tags      a main part of 4 MB of "<1>" (a package of ~180 KB)
//         left-headers  60 entries cut short, left for the mend to salvage
//         large-parts   20 parts of 32 MB of "ab" that need repairing
//         intact-N      an intact package of N MB of stored XML parts
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/docx/ProcStatus.h"
#include "docxengine/DocxRecoveryEngine.h"
#include "docxengine/PackageMend.h"
#include "docxengine/PackageParts.h"

namespace {

const std::string kStart = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                           R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body>)";

docx::PackagePart Part(const std::string& name, std::string content)
{
    docx::PackagePart part;
    part.name = name;
    part.content = std::move(content);
    return part;
}

std::vector<docx::PackagePart> Described(std::vector<docx::PackagePart> parts)
{
    parts.insert(parts.begin(),
                 {Part("[Content_Types].xml",
                       R"(<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                       R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                       R"(<Default Extension="xml" ContentType="application/xml"/>)"
                       R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>)"),
                  Part("_rels/.rels",
                       R"(<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                       R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>)")});
    return parts;
}

std::string Paragraph(const std::string& text) { return "<w:p><w:r><w:t>" + text + "</w:t></w:r></w:p>"; }

// Writes the package; the MB of part content it holds.
double Make(const std::string& kind, const std::filesystem::path& file)
{
    std::vector<docx::PackagePart> parts;
    std::size_t content = 0;
    if (kind == "bad-tags") {
        std::string xml = kStart + Paragraph("before");
        while (xml.size() < (4u << 20))
            xml += "<1>";
        xml += Paragraph("after") + "</w:body></w:document>";
        content = xml.size();
        parts.push_back(Part("word/document.xml", std::move(xml)));
    } else if (kind == "large-parts") {
        parts.push_back(Part("word/document.xml", kStart + Paragraph("main") + "</w:body></w:document>"));
        for (int i = 0; i < 20; ++i) {
            std::string xml = kStart + "<w:p><w:r><w:t>";
            while (xml.size() < docx::kSalvagedPartLimit - 4096)
                xml += "ab";
            content += xml.size();
            parts.push_back(Part("word/part" + std::to_string(i) + ".xml", std::move(xml)));
        }
    } else if (kind.rfind("intact-", 0) == 0) {
        const std::size_t megabytes = std::stoul(kind.substr(7));
        std::string xml = kStart;
        for (std::size_t p = 0; xml.size() < (megabytes << 20); ++p)
            xml += Paragraph("paragraph " + std::to_string(p * 2654435761u));
        xml += "</w:body></w:document>";
        content = xml.size();
        parts.push_back(Part("word/document.xml", std::move(xml)));
        if (!docx::WritePackage(file, Described(std::move(parts))))
            return -1;
        return content / 1048576.0;
    }
    if (kind == "left-headers") {
        // The main part whole, then 60 deflated entries whose sizes went to
        // a lost descriptor, each cut before its stream's end.
        std::vector<docx::PackagePart> whole = Described({Part("word/document.xml", kStart + Paragraph("main") + "</w:body></w:document>")});
        if (!docx::WritePackage(file, whole))
            return -1;
        std::string bytes;
        {
            std::ifstream in(file, std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), {});
        }
        bytes.resize(bytes.find("PK\x01\x02"));  // the entries without their directory
        for (int i = 0; i < 60; ++i) {
            std::string xml = kStart;
            for (int p = 0; xml.size() < (1u << 20); ++p)
                xml += Paragraph("entry " + std::to_string(i) + " paragraph " + std::to_string(p));
            content += xml.size();
            const auto deflated = docx::Deflate(xml);
            const std::string name = "word/left" + std::to_string(i) + ".xml";
            const unsigned char header[30] = {0x50, 0x4B, 0x03, 0x04, 20, 0, 8, 0, 8, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                              0, 0, 0, 0, 0, 0, 0, 0, static_cast<unsigned char>(name.size()), 0, 0, 0};
            bytes.append(reinterpret_cast<const char*>(header), sizeof header);
            bytes += name;
            bytes.append(deflated->bytes, 0, deflated->bytes.size() - 64);
        }
        std::ofstream(file, std::ios::binary) << bytes;
        return content / 1048576.0;
    }
    if (!docx::WritePackage(file, Described(std::move(parts))))
        return -1;
    return content / 1048576.0;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string verb = argc > 1 ? argv[1] : "";
    if (verb == "make" && argc == 4) {
        const std::filesystem::path folder = argv[3];
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        const double megabytes = Make(argv[2], folder / kPackageCopyName);
        std::ofstream(folder / "kind.txt") << argv[2] << " " << megabytes << "\n";
        return megabytes < 0 ? 1 : 0;
    }
    if (verb != "run" || argc != 3) {
        std::fprintf(stderr, "usage: %s make KIND FOLDER | run FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[2];
    std::string kind;
    double megabytes = 0;
    std::ifstream(folder / "kind.txt") >> kind >> megabytes;
    std::filesystem::remove(folder / kRebuiltPackageName);
    std::atomic<std::int32_t> running{1};
    CDocxRecoveryEngine engine(folder, running, [](std::uint64_t, std::uint32_t) {});
    const auto start = std::chrono::steady_clock::now();
    const bool scanned = engine.ScanPackage();
    const auto afterScan = std::chrono::steady_clock::now();
    docx::MendOutcome outcome;
    if (scanned)
        outcome = docx::MendPackage(folder / kPackageCopyName, folder / kRebuiltPackageName, engine.SalvageHeaders());
    const auto end = std::chrono::steady_clock::now();
    const double scan = std::chrono::duration<double>(afterScan - start).count();
    const double mend = std::chrono::duration<double>(end - afterScan).count();
    std::printf("%-14s package %7.2f MB  parts %7.1f MB  scan %.3f s  mend %.3f s  %.4f s/MB of part  "
                "salvaged %zu  dropped %zu  %s  VmHWM %ld kB\n",
                kind.c_str(), std::filesystem::file_size(folder / kPackageCopyName) / 1048576.0, megabytes, scan, mend,
                mend / megabytes, outcome.salvaged, outcome.dropped,
                outcome.stopped == docx::WorkBudget::Stop::None ? "whole" : "stopped", StatusKb("VmHWM"));
    return scanned ? 0 : 1;
}
