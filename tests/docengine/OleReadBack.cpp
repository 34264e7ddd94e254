/*
 * Reads a compound file back through Python's olefile, run as a child process, and parses what the
 * script prints into a file in workDir. ReadWithOlefile's script checks the directory red-black
 * tree, dumps each stream to <index>.bin and lists "<index> <name>"; the C++ side takes the
 * verdict line, then maps each name to its dumped bytes. PlaceOfStream's script prints four
 * numbers that fill a StreamPlacement. Both return their defaults when the interpreter exits
 * nonzero.
 */
#include "OleReadBack.h"

#include <fstream>
#include <sstream>

#include "ChildProcess.h"
#include "support/TestSupport.h"

namespace testsupport {
namespace {

// The system interpreter: it is the one that has the olefile package.
constexpr const char* kPython = "/usr/bin/python3";

// Dumps every stream of the root into workDir/<index>.bin and lists
// "<index> <name>" on stdout; the first line judges the directory tree:
// binary search order (shorter names first, then upper-cased), no red node
// with a red child, the same number of black nodes on every path.
constexpr const char* kScript = R"PY(
import os, sys, olefile
path, out = sys.argv[1], sys.argv[2]
ole = olefile.OleFileIO(path, raise_defects=olefile.DEFECT_INCORRECT)
def key(n): return (len(n), n.upper())
def check(sid, lo, hi):
    if sid == olefile.NOSTREAM: return 1
    d = ole.direntries[sid]
    k = key(d.name)
    if (lo and not lo < k) or (hi and not k < hi): raise ValueError('order')
    for c in (d.sid_left, d.sid_right):
        if d.color == 0 and c != olefile.NOSTREAM and ole.direntries[c].color == 0: raise ValueError('red-red')
    l, r = check(d.sid_left, lo, k), check(d.sid_right, k, hi)
    if l != r: raise ValueError('black height')
    return l + (1 if d.color == 1 else 0)
try:
    check(ole.root.sid_child, None, None); print('ok')
except ValueError as e:
    print(e)
for i, e in enumerate(ole.listdir(streams=True, storages=False)):
    name = '/'.join(e)
    with open(os.path.join(out, '%d.bin' % i), 'wb') as f: f.write(ole.openstream(e).read())
    print(i, name)
)PY";

// Prints "size mini offset contiguous" for an existing stream, else nothing. Offset is (isectStart
// + 1) * sectorsize because the header fills the first sector-sized block: start sector 3 with
// 512-byte sectors gives 2048. The FAT walk stops after len(fat) + 1 steps, so a looping chain
// cannot hang it.
constexpr const char* kPlaceScript = R"PY(
import sys, olefile
ole = olefile.OleFileIO(sys.argv[1])
if ole.exists(sys.argv[2]):
    e = ole.direntries[ole._find(sys.argv[2])]
    if e.size < ole.minisectorcutoff:
        print(e.size, 1, 0, 0)
    else:
        chain, s = [], e.isectStart
        while s < olefile.MAXREGSECT and len(chain) <= len(ole.fat):
            chain.append(s); s = ole.fat[s]
        print(e.size, 0, (e.isectStart + 1) * ole.sectorsize, int(chain == list(range(chain[0], chain[0] + len(chain)))))
)PY";

}  // namespace

StreamPlacement PlaceOfStream(const std::filesystem::path& file, const std::string& name,
                              const std::filesystem::path& workDir)
{
    StreamPlacement place;
    const auto listing = workDir / "place.txt";
    // A nonzero exit, such as olefile rejecting the file, leaves found false.
    if (RunProgram({kPython, "-c", kPlaceScript, file.string(), name}, listing) != 0)
        return place;
    std::ifstream in(listing);
    int mini = 0, contiguous = 0;
    // A missing stream prints nothing, so this extraction fails and found stays false.
    if (in >> place.size >> mini >> place.fileOffset >> contiguous) {
        place.found = true;
        place.inMiniStream = mini != 0;
        place.contiguous = contiguous != 0;
    }
    return place;
}

OleContents ReadWithOlefile(const std::filesystem::path& file, const std::filesystem::path& workDir)
{
    OleContents contents;
    const auto listing = workDir / "listing.txt";
    // Strict mode raises on a defect, so the script exits nonzero and opened stays false with no
    // streams.
    if (RunProgram({kPython, "-c", kScript, file.string(), workDir.string()}, listing) != 0)
        return contents;
    contents.opened = true;
    std::ifstream in(listing);
    // The script prints the tree verdict before any stream line.
    std::getline(in, contents.treeVerdict);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream row(line);
        std::string index, name;
        row >> index;
        // The rest of the line is the name, so names with spaces survive; nested streams come
        // joined with '/'.
        std::getline(row >> std::ws, name);
        contents.streams[name] = ReadFileBytes(workDir / (index + ".bin"));
    }
    return contents;
}

}  // namespace testsupport
