/*
 * Gives a second, independent reading of ZIP packages by running Python 3's zipfile module as a
 * child process. RunProgram starts any program directly with posix_spawn, without a shell, and
 * collects its standard output and standard error into one string along with its exit code.
 * CompareWithOriginal passes the original path, the rebuilt path, the cut length, the exact flag
 * and one "first:second" argument per damaged range to an inline comparison script. ListPackage
 * runs a shorter script that prints each entry's name, sizes and header offset, then the CRC test
 * result.
 */
#include "IndependentReader.h"

#include <array>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// The child gets the caller's environment as it stands.
extern char** environ;

namespace docxtest {

namespace {

constexpr const char* kPython = "/usr/bin/python3";

// An entry counts as expected only when its local entry (30-byte header, name, extra field,
// compressed data and a 16-byte descriptor when flag bit 3 is set) ends before the cut and
// overlaps no [a, b) range. For example, an entry whose local entry spans 100 to 400 is skipped
// for a cut at 400 or a range 350:360. If the rebuilt package cannot be opened, the script prints
// UNREADABLE and exits with 1.
constexpr const char* kCompareScript = R"PY(
import sys, zipfile, struct, zlib
original, rebuilt, length, exact = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4] == "1"
ranges = [tuple(map(int, r.split(":"))) for r in sys.argv[5:]]
raw = open(original, "rb").read()
problems = []
try:
    new = zipfile.ZipFile(rebuilt)
except Exception as e:
    print("UNREADABLE", e); sys.exit(1)
new_names = {}
for i in new.infolist():
    new_names.setdefault(i.filename, []).append(i)
def read_ok(z, info):
    try:
        return z.read(info)
    except Exception:
        return None
expected = set()
orig = zipfile.ZipFile(original)
for info in orig.infolist():
    start = info.header_offset
    n, e = struct.unpack("<HH", raw[start + 26:start + 30])
    end = start + 30 + n + e + info.compress_size + (16 if info.flag_bits & 8 else 0)
    if end >= length or any(a < end and start < b for a, b in ranges):
        continue
    expected.add(info.filename)
    if info.filename not in new_names:
        problems.append("MISSING " + info.filename)
        continue
    # An entry of the same name found inside another entry's data may stand
    # beside it: one of them must carry the original content.
    wanted = orig.read(info)
    if not any(read_ok(new, candidate) == wanted for candidate in new_names[info.filename]):
        problems.append("DIFFERENT " + info.filename)
if exact:
    problems += ["EXTRA " + name for name in new_names if name not in expected]
    bad = new.testzip()
    if bad is not None:
        problems.append("CRC " + bad)
for p in problems:
    print(p)
if not problems:
    print("OK", len(expected))
sys.exit(1 if problems else 0)
)PY";

// A testzip failure is printed as "TEST ERROR" instead of ending the script.
constexpr const char* kListScript = R"PY(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
for i in z.infolist():
    print(i.filename, i.compress_size, i.file_size, i.header_offset)
try:
    bad = z.testzip()
except Exception as e:
    bad = "ERROR"
print("TEST", bad)
)PY";

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv)
{
    ProgramResult result;
    int pipeFds[2];
    // If the pipe cannot be made, the result keeps exitCode -1 and empty output.
    if (::pipe2(pipeFds, O_CLOEXEC) != 0)
        return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Both streams share the pipe's write end, so their lines interleave in output as the child
    // writes them.
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 2);
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // args[0] must be a full path, because posix_spawn does not search PATH.
    const int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned == 0) {
        std::array<char, 4096> buffer;
        for (;;) {
            const ssize_t got = ::read(pipeFds[0], buffer.data(), buffer.size());
            // End-of-file and read errors both end the loop.
            if (got <= 0)
                break;
            result.output.append(buffer.data(), static_cast<std::size_t>(got));
        }
        int status = 0;
        ::waitpid(pid, &status, 0);
        // A child ended by a signal reports -1, the same as a spawn failure.
        result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ::close(pipeFds[0]);
    return result;
}

ProgramResult CompareWithOriginal(const std::filesystem::path& original,
                                  const std::filesystem::path& rebuilt, const Damage& damage, bool exact)
{
    // The script is passed with -c, so the file paths start at sys.argv[1].
    std::vector<std::string> argv = {kPython,         "-c", kCompareScript, original.string(),
                                     rebuilt.string(), std::to_string(damage.length), exact ? "1" : "0"};
    for (const auto& [first, second] : damage.ranges)
        argv.push_back(std::to_string(first) + ":" + std::to_string(second));
    return RunProgram(argv);
}

ProgramResult ListPackage(const std::filesystem::path& package)
{
    return RunProgram({kPython, "-c", kListScript, package.string()});
}

}  // namespace docxtest
