#include "OfficeReadings.h"

#include "cli/CliLauncher.h"
#include "word/EzWordAutomation.h"
#include "word/Utf16Text.h"
#include "word/office/OfficeWordClass.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <fstream>
#include <iterator>
#include <memory>
#include <numeric>
#include <set>
#include <sstream>
#include <string>
#include <utility>

namespace recoverybench {

namespace fs = std::filesystem;

namespace {

// What a reader writes for the file numbered id.
fs::path StoriesFile(const fs::path& folder, std::size_t id) { return folder / (std::to_string(id) + ".stories"); }
fs::path SavedFile(const fs::path& folder, std::size_t id) { return folder / (std::to_string(id) + ".odt"); }
fs::path LogOf(fs::path list) { return list.replace_extension(".log"); }

// Every story's text, one after another, each ended by a paragraph mark so
// that no word runs from one story into the next; UTF-16 as the office
// gave it, so that nothing is lost to a conversion.
void WriteStories(const fs::path& file, const DocumentContent& content)
{
    std::u16string all;
    for (const auto& [kind, text] : content.stories)
        all += text + u'\r';
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(all.data()), static_cast<std::streamsize>(all.size() * 2));
}

std::u16string ReadStories(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::u16string text(bytes.size() / 2, u'\0');
    std::copy_n(bytes.data(), text.size() * 2, reinterpret_cast<char*>(text.data()));
    return text;
}

// What OfficeTables' reader prints of a .docx, printed of an OpenDocument
// text: each table cell's text (its paragraphs joined by "\n", nested
// tables' cells too) and the SHA-256 of each picture the package holds.
// The office writes the OpenDocument format from its model as it stands;
// the Word filters lay out a document with text frames through a view, and
// that export fails for some of the corpus's documents. Text in frames,
// drawings, notes and comments is not cell text.
constexpr const char* kOdtReader = R"PY(
import hashlib, sys, zipfile
import xml.etree.ElementTree as ET
sys.setrecursionlimit(100000)
T = '{urn:oasis:names:tc:opendocument:xmlns:table:1.0}'
X = '{urn:oasis:names:tc:opendocument:xmlns:text:1.0}'
D = '{urn:oasis:names:tc:opendocument:xmlns:drawing:1.0}'
O = '{urn:oasis:names:tc:opendocument:xmlns:office:1.0}'
SKIP = {D + 'frame', D + 'custom-shape', D + 'a', D + 'g', T + 'table', X + 'note', X + 'tracked-changes',
        O + 'annotation', X + 'bookmark-ref'}
def text_of(n, out):
    if n.tag in SKIP:
        return
    if n.tag == X + 's':
        out.append(' ' * int(n.get(X + 'c', '1')))
    elif n.tag == X + 'tab':
        out.append('\t')
    elif n.tag == X + 'line-break':
        out.append('\n')
    else:
        if n.text:
            out.append(n.text)
        for c in n:
            text_of(c, out)
            if c.tail:
                out.append(c.tail)
    if n.tag in (X + 'p', X + 'h'):
        out.append('\n')
def emit(line):
    sys.stdout.buffer.write((line + '\n').encode('utf-8'))
for path in sys.argv[1:]:
    emit('FILE\t' + path)
    try:
        with zipfile.ZipFile(path) as z:
            root = ET.fromstring(z.read('content.xml'))
            for cell in root.iter(T + 'table-cell'):
                out = []
                for child in cell:
                    if child.tag in (X + 'p', X + 'h', X + 'list'):
                        text_of(child, out)
                text = ''.join(out)
                emit('CELL\t' + text.replace('\\', '\\\\').replace('\t', '\\t').replace('\r', '\\n').replace('\n', '\\n'))
            for name in z.namelist():
                if name.startswith('Pictures/'):
                    emit('MEDIA\t' + hashlib.sha256(z.read(name)).hexdigest())
    except Exception as e:
        emit('ERROR\t' + str(e))
)PY";

// The text without the file's own name: a field that shows the name of the
// file (FILENAME, in headers and footers above all) shows that of whichever
// copy is read, a damaged copy's or a repaired one's, which is no word of
// the document's.
std::u16string WithoutOwnName(std::u16string text, const std::u16string& name)
{
    if (name.empty())
        return text;
    for (auto at = text.find(name); at != std::u16string::npos; at = text.find(name, at))
        text.erase(at, name.size());
    return text;
}

bool OfficeGone(HRESULT status) { return status == RPC_E_DISCONNECTED || status == RPC_E_TIMEOUT; }

// The readers' work, dealt out largest file first and in turn, so that the
// readers finish at about the same time.
std::vector<std::deque<std::size_t>> DealOut(const std::vector<fs::path>& files, int readers)
{
    std::vector<std::size_t> order(files.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::vector<std::uintmax_t> sizes;
    for (const auto& file : files) {
        std::error_code error;
        const auto size = fs::file_size(file, error);
        sizes.push_back(error ? 0 : size);
    }
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sizes[a] > sizes[b]; });
    std::vector<std::deque<std::size_t>> queues(static_cast<std::size_t>(std::max(readers, 1)));
    for (std::size_t i = 0; i < order.size(); ++i)
        queues[i % queues.size()].push_back(order[i]);
    return queues;
}

// What a reader tells of one file.
struct FileRead {
    bool read = false;
    double seconds = 0;
    std::int64_t pictures = -1;
};

// One reader's log: the files it started, and what it read of those it
// finished.
struct ReaderLog {
    std::set<std::size_t> started;
    std::vector<std::pair<std::size_t, FileRead>> finished;
};

ReaderLog ReadLog(const fs::path& file)
{
    ReaderLog log;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        std::string what;
        std::size_t id = 0;
        fields >> what >> id;
        if (!fields)
            continue;
        if (what == "start") {
            log.started.insert(id);
        } else if (what == "done") {
            int read = 0;
            FileRead file;
            fields >> read >> file.seconds >> file.pictures;
            file.read = read != 0;
            log.finished.emplace_back(id, file);
        }
    }
    return log;
}

}  // namespace

std::vector<OfficeReading> ReadWithOffice(const std::vector<fs::path>& files, int readers, const fs::path& scratch)
{
    fs::create_directories(scratch);
    // This very program, even where a build has replaced its file since.
    const fs::path self = "/proc/self/exe";
    std::vector<OfficeReading> readings(files.size());
    auto queues = DealOut(files, readers);
    // A reader that dies leaves the rest of its files to a new one. Every
    // round takes at least one file off each queue that had any (the one a
    // reader died on counts as not opened), so rounds end.
    for (int round = 0;; ++round) {
        std::vector<std::pair<std::size_t, std::unique_ptr<clitest::Running>>> running;
        for (std::size_t k = 0; k < queues.size(); ++k) {
            if (queues[k].empty())
                continue;
            const std::string name = "reader-" + std::to_string(k) + "-" + std::to_string(round);
            const fs::path list = scratch / (name + ".list");
            std::ofstream out(list, std::ios::trunc);
            for (const std::size_t id : queues[k])
                out << id << '\t' << fs::absolute(files[id]).string() << '\n';
            out.close();
            const fs::path own = scratch / name;
            fs::create_directories(own);
            running.emplace_back(
                k, std::make_unique<clitest::Running>(
                       clitest::Launch{self, {kReaderOption, list.string(), scratch.string()}, {}, {}}, own));
        }
        if (running.empty())
            break;
        for (auto& [k, reader] : running) {
            reader->Wait();
            const ReaderLog log =
                ReadLog(LogOf(scratch / ("reader-" + std::to_string(k) + "-" + std::to_string(round) + ".list")));
            for (const auto& [id, file] : log.finished) {
                readings[id].opened = file.read;
                readings[id].seconds = file.seconds;
                readings[id].pictures = file.pictures;
            }
            auto& queue = queues[k];
            const bool anyStarted = !log.started.empty();
            while (!queue.empty() && log.started.contains(queue.front()))
                queue.pop_front();
            if (!anyStarted && !queue.empty())
                queue.pop_front();
        }
    }
    std::vector<fs::path> saved;
    for (std::size_t id = 0; id < files.size(); ++id) {
        if (!readings[id].opened)
            continue;
        readings[id].words = words::BagOf(
            WithoutOwnName(ReadStories(StoriesFile(scratch, id)), word::Utf16FromUtf8(files[id].filename().string())));
        std::error_code error;
        if (fs::is_regular_file(SavedFile(scratch, id), error))
            saved.push_back(SavedFile(scratch, id));
    }
    const auto contents = docrecoverytest::ReadDocxContent(saved, scratch / "content.txt", kOdtReader);
    for (std::size_t id = 0; id < files.size(); ++id)
        if (const auto at = contents.find(SavedFile(scratch, id)); at != contents.end())
            readings[id].saved = at->second;
    return readings;
}

namespace {

// Opens file, in a fresh office when the one at hand has died: an office
// can die on one document and say so only at the next. An office a load
// failed in is not trusted with the next file either: after some failed
// loads it fails the next one at once.
bool OpenWithLiveOffice(CEzWordAutomation& word, const fs::path& file)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        const HRESULT opened = word.OpenDocument(file, false);
        if (!Failed(opened) && opened != 1 && word.HasDocument())
            return true;
        word.ReleaseWord();
        if (!OfficeGone(opened))
            return false;
    }
    return false;
}

// One file read and saved; not read where the office could not open or
// read it.
FileRead ReadOne(CEzWordAutomation& word, const fs::path& file, const fs::path& folder, std::size_t id)
{
    const auto start = std::chrono::steady_clock::now();
    const auto since = [&] { return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(); };
    if (!OpenWithLiveOffice(word, file))
        return {false, since(), -1};
    DocumentContent content;
    word.ReadContent(content, 0);
    // Without a count the office did not get through the reading.
    const FileRead result{content.words >= 0, since(), content.pictures};
    const bool read = result.read;
    bool saved = false;
    if (read) {
        WriteStories(StoriesFile(folder, id), content);
        saved = !Failed(word.SaveDocumentAs(SavedFile(folder, id)));
    }
    const HRESULT closed = word.CloseDocument(false);
    // An office that failed a reading or a save is not trusted with the
    // next file.
    if (!read || !saved || Failed(closed))
        word.ReleaseWord();
    return result;
}

}  // namespace

int ServeReadings(const fs::path& list, const fs::path& folder)
{
    office::RegisterOfficeWordClass();
    {
        CEzWordAutomation word;
        std::ifstream in(list);
        std::ofstream log(LogOf(list), std::ios::app);
        for (std::string line; std::getline(in, line);) {
            const auto tab = line.find('\t');
            if (tab == std::string::npos)
                continue;
            const std::size_t id = std::stoul(line.substr(0, tab));
            log << "start\t" << id << std::endl;
            const FileRead read = ReadOne(word, line.substr(tab + 1), folder, id);
            log << "done\t" << id << '\t' << (read.read ? 1 : 0) << '\t' << read.seconds << '\t' << read.pictures
                << std::endl;
        }
        word.ReleaseWord();
    }
    // The office's class goes before the program's statics do.
    ClassRegistry::Register("Word.Application", ClassFactory{});
    return 0;
}

}  // namespace recoverybench
