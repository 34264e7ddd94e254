// The tables and pictures a document holds as the office reads it: the
// office saves each file as .docx, and a short Python program (standard
// library only) reads every cell's text and a SHA-256 of every picture out of
// the package. Used by the corpus table test and the recovery benchmark to
// compare a repaired document with its intact original.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "OfficeText.h"

extern char** environ;

namespace docrecoverytest {

// What one .docx holds: each table cell's text (paragraphs joined by "\n",
// in document order, nested tables' cells too) and the SHA-256 (hex) of each
// file under word/media.
struct DocxContent {
    std::vector<std::string> cells;
    std::vector<std::string> media;
    std::size_t tables = 0;  // in the body, nested ones not counted
    std::size_t rows = 0;    // of those tables
};

// A share of the original's items found again.
struct Share {
    std::size_t found = 0;
    std::size_t total = 0;
    double Ratio() const { return total ? static_cast<double>(found) / static_cast<double>(total) : 1.0; }
};

namespace officetables {

// Prints "FILE\t<path>", then "TABLES\t<tables>\t<rows>" (the body's own
// tables), "CELL\t<text>" and "MEDIA\t<sha256>" lines;
// backslash, tab and line ends in cell text are escaped. Text in text boxes
// and drawings is not cell text.
inline constexpr const char* kReader = R"PY(
import hashlib, sys, zipfile
import xml.etree.ElementTree as ET
W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'
SKIP = {W + 'txbxContent', W + 'drawing', W + 'pict', W + 'object', W + 'delText', W + 'instrText'}
def text_of(node):
    out = []
    stack = [node]
    while stack:
        n = stack.pop()
        if n.tag in SKIP:
            continue
        if n.tag == W + 't' and n.text:
            out.append(n.text)
        elif n.tag == W + 'tab':
            out.append('\t')
        elif n.tag in (W + 'br', W + 'cr'):
            out.append('\n')
        stack.extend(reversed(list(n)))
    return ''.join(out)
def emit(line):
    sys.stdout.buffer.write((line + '\n').encode('utf-8'))
for path in sys.argv[1:]:
    emit('FILE\t' + path)
    try:
        with zipfile.ZipFile(path) as z:
            root = ET.fromstring(z.read('word/document.xml'))
            body = [t for t in root.find(W + 'body') if t.tag == W + 'tbl']
            emit('TABLES\t%d\t%d' % (len(body), sum(len(t.findall(W + 'tr')) for t in body)))
            for tc in root.iter(W + 'tc'):
                text = '\n'.join(text_of(p) for p in tc.findall(W + 'p'))
                emit('CELL\t' + text.replace('\\', '\\\\').replace('\t', '\\t').replace('\r', '\\n').replace('\n', '\\n'))
            for name in z.namelist():
                if name.startswith('word/media/'):
                    emit('MEDIA\t' + hashlib.sha256(z.read(name)).hexdigest())
    except Exception as e:
        emit('ERROR\t' + str(e))
)PY";

// Runs args (no shell), standard output into outFile, and waits.
inline bool Run(std::vector<std::string> args, const std::filesystem::path& outFile)
{
    std::vector<char*> argv;
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int started = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return false;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline std::string Unescape(const std::string& text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        const char c = text[++i];
        out += c == 'n' ? '\n' : c == 't' ? '\t' : c;
    }
    return out;
}

}  // namespace officetables

// Saves every file as "<stem>.<extension>" in outFolder with the office's
// filter, in as few runs as it takes (its start costs seconds). A file the
// office dies on ends its run: it is left out and a new run takes the files
// behind it. True when the last run ended normally.
inline bool ConvertWithOffice(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
                              const std::filesystem::path& profileFolder, const std::string& extension,
                              const std::string& filter)
{
    const auto converted = [&](const std::filesystem::path& file) {
        std::error_code error;
        return std::filesystem::exists(outFolder / file.filename().replace_extension("." + extension), error);
    };
    std::vector<std::filesystem::path> left = files;
    while (!left.empty()) {
        std::vector<std::string> args = {OfficeProgram().string(),
                                         "--headless",
                                         "--norestore",
                                         "-env:UserInstallation=file://" + profileFolder.string(),
                                         "--convert-to",
                                         extension + ":" + filter,
                                         "--outdir",
                                         outFolder.string()};
        // The office stops taking files from one command line after some
        // 250 of them, and says nothing: at most 100 go in one run.
        const std::size_t batch = std::min<std::size_t>(left.size(), 100);
        for (std::size_t i = 0; i < batch; ++i)
            args.push_back(left[i].string());
        // A normal exit: the office went through every file of the batch
        // (those it cannot read have no .docx).
        if (officetables::Run(std::move(args), "/dev/null")) {
            left.erase(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(batch));
            continue;
        }
        const auto batchEnd = left.begin() + static_cast<std::ptrdiff_t>(batch);
        const auto firstLeft = std::find_if_not(left.begin(), batchEnd, converted);
        left.erase(left.begin(), firstLeft == batchEnd ? batchEnd : firstLeft + 1);
    }
    return true;
}

// Every file as "<stem>.docx" (ConvertWithOffice).
inline bool ConvertToDocx(const std::vector<std::filesystem::path>& files, const std::filesystem::path& outFolder,
                          const std::filesystem::path& profileFolder)
{
    return ConvertWithOffice(files, outFolder, profileFolder, "docx", "MS Word 2007 XML");
}

// The content of each .docx that could be read, by its path. reader: a
// Python program that prints what kReader prints, for packages of another
// kind.
inline std::map<std::filesystem::path, DocxContent> ReadDocxContent(const std::vector<std::filesystem::path>& packages,
                                                                    const std::filesystem::path& scratchFile,
                                                                    const char* reader = officetables::kReader)
{
    std::map<std::filesystem::path, DocxContent> contents;
    if (packages.empty())
        return contents;
    std::vector<std::string> args = {"python3", "-c", reader};
    for (const auto& package : packages)
        args.push_back(package.string());
    if (!officetables::Run(std::move(args), scratchFile))
        return contents;
    std::ifstream in(scratchFile, std::ios::binary);
    DocxContent* current = nullptr;
    std::filesystem::path currentPath;
    for (std::string line; std::getline(in, line);) {
        const auto tab = line.find('\t');
        const std::string kind = line.substr(0, tab);
        const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);
        if (kind == "FILE") {
            currentPath = value;
            current = &contents[currentPath];
        } else if (kind == "ERROR") {
            contents.erase(currentPath);
            current = nullptr;
        } else if (current && kind == "CELL") {
            current->cells.push_back(officetables::Unescape(value));
        } else if (current && kind == "TABLES") {
            const auto tab = value.find('\t');
            current->tables = std::strtoull(value.c_str(), nullptr, 10);
            current->rows = tab == std::string::npos ? 0 : std::strtoull(value.c_str() + tab + 1, nullptr, 10);
        } else if (current && kind == "MEDIA") {
            current->media.push_back(value);
        }
    }
    return contents;
}

// A cell's text as compared: runs of white space (paragraph ends included)
// made one space, none at either end.
inline std::string NormalizedCell(const std::string& text)
{
    std::string out;
    bool space = false;
    for (const char c : text) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            space = !out.empty();
            continue;
        }
        if (space)
            out += ' ';
        space = false;
        out += c;
    }
    return out;
}

// Items of the original found among the recovered ones, each recovered item
// matching one original item at most.
inline Share MatchedItems(const std::vector<std::string>& original, const std::vector<std::string>& recovered)
{
    std::map<std::string, std::size_t> available;
    for (const auto& item : recovered)
        ++available[item];
    Share share;
    for (const auto& item : original) {
        ++share.total;
        if (auto at = available.find(item); at != available.end() && at->second > 0) {
            --at->second;
            ++share.found;
        }
    }
    return share;
}

// Cells of the original with text whose text comes back in a cell of the
// recovered document; empty cells say nothing and are not counted.
inline Share MatchedCells(const DocxContent& original, const DocxContent& recovered)
{
    std::vector<std::string> wanted, found;
    for (const auto& cell : original.cells)
        if (auto text = NormalizedCell(cell); !text.empty())
            wanted.push_back(std::move(text));
    for (const auto& cell : recovered.cells)
        found.push_back(NormalizedCell(cell));
    return MatchedItems(wanted, found);
}

// Pictures of the original whose bytes come back unchanged.
inline Share MatchedPictures(const DocxContent& original, const DocxContent& recovered)
{
    return MatchedItems(original.media, recovered.media);
}

}  // namespace docrecoverytest
