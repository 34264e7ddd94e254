// quorvel-cli: the repair job without windows.
#include "cli/CliRun.h"

#ifdef QUORVEL_CLI_WITH_OFFICE
#include "word/office/OfficeWordClass.h"
#endif

#include <iostream>
#include <string>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv)
{
#ifdef QUORVEL_CLI_WITH_OFFICE
    // "Word.Application" is the office, found on this machine.
    office::RegisterOfficeWordClass();
#endif
    const std::vector<std::string> args(argv + 1, argv + argc);
    return RunCli(args, std::cout, std::cerr, ::isatty(STDERR_FILENO) == 1);
}
