/*
 * Turns the argument list after the program name into a CliOptions value or a usage error, and
 * supplies the texts of --help and --version. ParseCliOptions walks the arguments once, left to
 * right. An option that takes a value reads it either from its own "--name=value" form or from the
 * next argument, and the first bad argument ends the parse with its reason. Plain arguments, and
 * every argument after "--", become files in the order given. --lang goes through
 * CliLanguageIndex, which tries two-letter codes before the language store's names.
 */
#include "cli/CliOptions.h"

#include "app/LanguageStore.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace {

// Each char goes through unsigned char first, because std::tolower is undefined for negative
// values other than EOF, and bytes above 127 are negative where char is signed. The language codes
// and --format use this, so "DOCX" and "docx" name the same format.
std::string Lower(std::string text)
{
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// "--name=value" gives value; anything else nothing.
std::optional<std::string> InlineValue(const std::string& arg, const std::string& name)
{
    // Only the long form is matched, and "=" must follow the name directly. "--output=a.doc" gives
    // "a.doc", "--output=" gives an empty string (a value, not nothing), and "--outputs=x" gives
    // nothing. Callers that need a non-empty value reject the empty one themselves.
    if (arg.starts_with(name + "="))
        return arg.substr(name.size() + 1);
    return std::nullopt;
}

}  // namespace

int CliLanguageIndex(const std::string& name)
{
    // Codes are compared with the name lowered, so "DE" and "de" both give 2. The indexes follow
    // the order of the names in the unknown-language message further down.
    constexpr std::array<std::pair<const char*, int>, 5> codes = {
        std::pair{"en", 0}, std::pair{"fr", 1}, std::pair{"de", 2}, std::pair{"it", 3}, std::pair{"es", 4},
    };
    for (const auto& [code, index] : codes)
        if (Lower(name) == code)
            return index;
    // A name that is not one of the five codes goes to the language store's lookup, and its answer
    // is returned as it is. ParseCliOptions treats any negative result as an unknown language.
    return app::LanguageIndexByName(name);
}

CliParseResult ParseCliOptions(std::span<const std::string> args)
{
    CliOptions options;
    // Set by "--". After that, every argument is a file, even one that starts with a dash.
    bool optionsEnded = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and any argument without a leading dash are files. An empty argument also
        // lands here, since it has no dash, and it is refused rather than taken as a path.
        if (optionsEnded || arg == "-" || !arg.starts_with('-')) {
            if (arg.empty())
                return {std::nullopt, "an empty file name was given"};
            options.files.emplace_back(arg);
            continue;
        }
        // The value of an option that takes one: inline or the next argument.
        const auto valueOf = [&](const std::string& shortName, const std::string& longName) -> std::optional<std::string> {
            // The inline form wins: "--jobs=4" gives "4" without looking further. Otherwise only
            // the exact short or long name takes the next argument, as it stands, even if it
            // begins with a dash, so "-o -f" saves to "-f". At the end of the list there is no
            // value, and each option reports its own error.
            if (auto inlineValue = InlineValue(arg, longName))
                return inlineValue;
            if ((arg == shortName || arg == longName) && i + 1 < args.size())
                return args[++i];
            return std::nullopt;
        };
        if (arg == "--") {
            optionsEnded = true;
        } else if (arg == "-h" || arg == "--help") {
            options.help = true;
        } else if (arg == "-f" || arg == "--force") {
            options.force = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "--part-of-run") {
            options.partOfRun = true;
        } else if (arg == "--run-ledger") {
            const auto value = valueOf("--run-ledger", "--run-ledger");
            if (!value || value->empty())
                return {std::nullopt, "option --run-ledger needs a file"};
            options.runLedger = *value;
        } else if (arg == "-r" || arg == "--recursive") {
            options.recursive = true;
        } else if (arg == "-j" || arg == "--jobs" || arg.starts_with("--jobs=")) {
            const auto value = valueOf("-j", "--jobs");
            int jobs = 0;
            // end is formed only when there is a value. The whole text must then parse as one
            // number from 1 to 64. "8" passes. "8x" stops at 'x', so ptr differs from end. "+8"
            // fails because from_chars takes no plus sign. "0" and "65" fail the range. An
            // overflowing number leaves jobs at 0, which also fails the range.
            const char* end = value ? value->data() + value->size() : nullptr;
            if (!value || value->empty() || std::from_chars(value->data(), end, jobs).ptr != end || jobs < 1 ||
                jobs > 64)
                return {std::nullopt, "option --jobs needs a number from 1 to 64"};
            options.jobs = jobs;
        } else if (arg == "-o" || arg == "--output" || arg.starts_with("--output=")) {
            const auto value = valueOf("-o", "--output");
            if (!value || value->empty())
                return {std::nullopt, "option " + arg + " needs a file or folder"};
            // -o may appear only once, and this is checked after its value, so a missing value is
            // reported first. --report follows the same rule, while a later --format, --lang or
            // --jobs replaces an earlier one.
            if (options.output)
                return {std::nullopt, "option -o was given twice"};
            options.output = *value;
        } else if (arg == "--format" || arg.starts_with("--format=")) {
            const auto value = valueOf("--format", "--format");
            if (!value)
                return {std::nullopt, "option --format needs a format (doc, docx, odt, pdf or txt)"};
            // The lowered value is what gets stored, so "--format PDF" is kept as "pdf". An empty
            // value reaches this check and is refused as unknown format ''.
            const std::string format = Lower(*value);
            if (format != "doc" && format != "docx" && format != "odt" && format != "pdf" && format != "txt")
                return {std::nullopt, "unknown format '" + *value + "' (doc, docx, odt, pdf or txt)"};
            options.format = format;
        } else if (arg == "--report" || arg.starts_with("--report=")) {
            const auto value = valueOf("--report", "--report");
            if (!value || value->empty())
                return {std::nullopt, "option --report needs a file (or - for standard output)"};
            if (options.report)
                return {std::nullopt, "option --report was given twice"};
            options.report = *value;
        } else if (arg == "--lang" || arg.starts_with("--lang=")) {
            const auto value = valueOf("--lang", "--lang");
            if (!value)
                return {std::nullopt, "option --lang needs a language name"};
            // An empty value is not refused here; it goes to CliLanguageIndex like any other name.
            const int index = CliLanguageIndex(*value);
            if (index < 0)
                return {std::nullopt, "unknown language '" + *value + "' (English, French, German, Italian or Spanish)"};
            options.language = index;
        } else {
            // Any other argument that starts with a dash is a usage error. This includes short
            // options run together, such as "-rf", and inline values for flags, such as
            // "--force=yes".
            return {std::nullopt, "unknown option '" + arg + "'"};
        }
    }
    // --help and --version succeed without any files, even alongside other options, and RunCli
    // acts on them before anything else.
    if (options.help || options.version)
        return {options, {}};
    // A repair process of a --jobs run takes its files from its parent.
    if (options.files.empty() && !options.partOfRun)
        return {std::nullopt, "no file to repair was given"};
    return {options, {}};
}

// QUORVEL_VERSION must expand to text that can be appended to a std::string. A newline follows it
// so the text can be written out directly.
std::string CliVersionText() { return std::string("quorvel-cli ") + QUORVEL_VERSION + "\n"; }

std::string CliHelpText()
{
    // RunCli prints this text as it stands. It covers every option ParseCliOptions accepts except
    // the internal --part-of-run and --run-ledger. Its exit statuses 0, 1 and 2 are
    // kExitAllRepaired, kExitSomeFailed and kExitUsage, so changes to the parser, the report
    // fields or the exit codes must be made here as well.
    return R"(Usage: quorvel-cli [-o FILE_OR_FOLDER] [--format FORMAT] [--report FILE]
                   [--jobs N] [-r] [--lang NAME] [--force] FILE...

Recovers the content of damaged Word documents, one after the other: binary
Word 97-2003 documents (.doc) and Open XML packages (.docx). The kind of each
file is decided by its content, not by its name. The work is done as the
Quorvel wizard does it, with LibreOffice standing in for Word, and the
damaged files themselves are only ever read.

Each repaired copy is saved as
    "Repaired <title> <day>-<month>-<year>, <hour>-<minute>-<second>.<ext>"
in the current folder, or in the folder given with -o, where <title> is the
damaged file's name without its extension and <ext> is doc or docx (or the
format asked for). The path of every repaired copy is printed on standard
output, one per line; progress and messages go to standard error, in the
chosen language, with one line per file that tells what came back (words,
tables and pictures, and where the damaged file says how much there was,
the share of it that came back).

Options:
  -o, --output FILE_OR_FOLDER
                     save the repaired copies in this existing folder; with
                     a single FILE, this may also be the name of the copy
      --lang NAME    language of the messages: English, French, German,
                     Italian or Spanish (or en, fr, de, it, es); without it
                     the language chosen in the wizard is used
      --format FORMAT
                     save the repaired copies as doc, docx, odt (OpenDocument),
                     pdf or txt (plain text in UTF-8, no byte-order mark),
                     through the office's
                     own filters; without it each copy keeps the kind of its
                     damaged file
      --report FILE  write a report of every FILE to FILE as JSON Lines (one
                     object per line, in the order of the FILEs); with - the
                     report goes to standard output, and the paths of the
                     copies are then not printed there
  -j, --jobs N       repair N files at once, each in a quorvel-cli and an
                     office of its own (1 to 64); without it, as many as the
                     machine has cores, fewer when its free memory would not
                     hold that many offices (about 400 MB each). Copies,
                     paths and report lines keep the order of the files.
  -r, --recursive    for a FILE that is a folder, take the Word documents in
                     its subfolders too (without it, only those in the folder
                     itself); with -o the subfolders are made again below
                     the output folder
  -f, --force        replace an output file or a report that was there
                     before the run (without it, an existing file is never
                     overwritten)
  -h, --help         show this text and exit
      --version      show the version and exit
  --                 every argument after this is a FILE

A FILE that is a folder stands for the Word documents in it, told by their
content: compound files and ZIP packages are taken, damaged ones too, unless
their names show a spreadsheet or a presentation; other files are skipped,
and counted by kind in the summary that ends a run of more than one file
(repaired, failed, skipped, and the time taken). A file or folder that cannot
be read is reported with the system's reason. The output folder is never
walked into.

Every copy gets a name no other copy of the run and no existing file has
("... (2).doc" for a second copy of one title in one second); --force
replaces only files that were there before the run. The report may not be
one of the FILEs, and an existing report is replaced only with --force.
Several quorvel-cli runs, and the wizard, may work at the same time: each
repairs in a folder of its own inside the private temporary folder.

Before each repair the temporary folder must have 100 MB plus the size of
the file free; before saving, the destination must have room for the copy.
If a copy cannot be saved, the repaired document is left in the temporary
folder and its path is shown.

Ctrl-C cancels the running repair as the wizard's Cancel button does: no
temporary result is left behind and the remaining files are not started.
A second Ctrl-C stops the program at once.

The report's objects hold these fields:
  input         the FILE as given (a byte that is not UTF-8 as \udcXX,
                as Python's os.fsdecode writes it; output likewise)
  kind          "doc", "docx", or "unknown" when it is neither
  outcome       "repaired", "failed" or "cancelled"
  method        how the result was made: "stream-rebuild", "office-reading",
                "text-8-bit", "text-16-bit", "word6-text",
                "piece-table-text", "package", "salvaged-parts",
                "minimal-document", or "none"
  words, paragraphs, tables, pictures
                what the result holds as the office counts it, words over
                every story (body, headers, footers, notes, comments, text
                boxes, shape text); null where the office could not say or
                nothing came back
  completeness  the share (0 to 1) of the document that came back, measured
                against the document's own text where the damaged file
                still holds it in a form read without the office (for a
                .doc, every story its piece table leads to: the share of
                its words the result holds, times the share of that text
                still readable; for a .docx, its parts of a story, each
                weighed by its declared size, a part its CRC-32 proves
                wrong counting only what came out trusted); null where
                nothing can be said
  lost          what the checks found lost, a list of objects with "what"
                and, where the checks can tell, "share" (of the text),
                "count" and "of" (parts), "names" (stories): "end missing",
                "main part cut", "parts missing", "stories missing",
                "text damaged", "formatting lost"; [] when nothing was,
                null when nothing came back
  output        the path of the saved copy, or null
  seconds       the time the file took, repair and save
  message       the last message shown to a person, in the chosen language

Exit status:
  0  every file was repaired and saved
  1  at least one file could not be repaired or saved, or the run was
     cancelled
  2  the command line was not understood
)";
}
