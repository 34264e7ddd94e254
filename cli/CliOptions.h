// The command line of quorvel-cli:
//   quorvel-cli [-o FILE_OR_FOLDER] [--format FORMAT] [--report FILE] [--lang NAME] [--force] FILE...
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

struct CliOptions {
    std::vector<std::filesystem::path> files;      // the damaged documents, in order
    std::optional<std::filesystem::path> output;   // -o: a folder, or the file for a single document
    std::optional<int> language;                   // --lang, as a language index
    std::optional<std::string> format;             // --format: doc, docx, odt, pdf or txt
    std::optional<std::filesystem::path> report;   // --report: JSON Lines, "-" for standard output
    std::optional<int> jobs;                       // --jobs: repairs at once; empty: as many as the machine holds
    bool recursive = false;                        // -r: walk the subfolders of a FILE that is a folder
    bool force = false;                            // replace an existing output file
    bool help = false;
    bool version = false;                          // --version
    // --part-of-run: the files are a share of a parent quorvel-cli's --jobs
    // run, which prints the summary; not in --help, as no one else needs it.
    bool partOfRun = false;
    // --run-ledger: the file in which the processes of one --jobs run claim
    // their copies' names; hidden as --part-of-run is.
    std::optional<std::filesystem::path> runLedger;
};

// Either the options or, for a usage error, the reason.
struct CliParseResult {
    std::optional<CliOptions> options;
    std::string error;
};

// args: the arguments after the program name.
CliParseResult ParseCliOptions(std::span<const std::string> args);

// The language index for a name ("German", "german") or a two-letter code
// ("de"); -1 when neither.
int CliLanguageIndex(const std::string& name);

// The text of --help.
std::string CliHelpText();

// The text of --version.
std::string CliVersionText();
