// Runs the built haltkin against helper processes started by the test.
//
// Each test runs its own copy of the program with a Haltkin.INI beside it
// that names programs unique to the test, so a pass never reaches the suite's
// real programs or the helpers of tests running in parallel. The helpers are
// copies of sleep under the listed names. After the pass the test sends every
// helper SIGTERM and reaps it: a helper that died of SIGKILL was ended by
// haltkin, one that died of SIGTERM survived the pass.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ChildProcesses.h"
#include "support/TestSupport.h"

namespace {

namespace fs = std::filesystem;
using haltkintest::Account;

std::string UniquePrefix()
{
    std::random_device rd;
    std::ostringstream out;
    out << "qk" << std::hex << (rd() & 0xFFFFFFu);
    std::string prefix = out.str();
    prefix.resize(8, '0');
    return prefix;
}

class HaltkinProgramTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Readable by the unprivileged account of the permission test.
        fs::permissions(m_scratch.path(), fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                              fs::perms::others_read | fs::perms::others_exec);
        const std::string prefix = UniquePrefix();
        m_first = prefix + "a";
        m_second = prefix + "b";
        m_third = prefix + "c.EXE";
        m_long = prefix + "-long-helper";  // 20 characters: the task name is cut at 15
        m_unlisted = prefix + "z";

        m_program = m_scratch / "haltkin";
        fs::copy_file(HALTKIN_PROGRAM, m_program);
        std::ofstream(m_scratch / "Haltkin.INI") << "[Haltkin]\n"
                                                 << "Target1=" << m_first << "\n"
                                                 << "Target2=" << m_second << "\n"
                                                 << "Target3=" << prefix << "C.exe\n"  // case differs
                                                 << "Target4=" << m_long << "\n";
    }

    fs::path Helper(const std::string& name)
    {
        const fs::path file = m_scratch / name;
        if (!fs::exists(file))
            fs::copy_file(fs::canonical("/bin/sleep"), file);
        return file;
    }

    pid_t StartHelper(const std::string& name, Account account = {})
    {
        return m_children.Start(Helper(name), {name, "300"}, account);
    }

    // Runs the copy of haltkin and waits for it; it must always exit with 0.
    void RunHaltkin(const std::vector<std::string>& words, Account account = {})
    {
        // Without its settings file the copy would end the suite's real programs.
        ASSERT_TRUE(fs::exists(m_scratch / "Haltkin.INI"));
        std::vector<std::string> args{"haltkin"};
        args.insert(args.end(), words.begin(), words.end());
        const int status = m_children.Wait(m_children.Start(m_program, args, account));
        ASSERT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(0, WEXITSTATUS(status));
    }

    int EndSignal(pid_t pid) { return m_children.TerminateAndReap(pid); }

    testsupport::ScratchDir m_scratch;
    haltkintest::ChildProcesses m_children;  // after m_scratch: reaped before the files go
    fs::path m_program;
    std::string m_first, m_second, m_third, m_long, m_unlisted;
};

struct CommandCase {
    std::vector<std::string> words;
    bool endsTargets;
};

void PrintTo(const CommandCase& c, std::ostream* out)
{
    *out << "tail \"";
    for (std::size_t i = 0; i < c.words.size(); ++i)
        *out << (i ? " " : "") << c.words[i];
    *out << "\"";
}

class HaltkinCommandTest : public HaltkinProgramTest, public ::testing::WithParamInterface<CommandCase> {};

TEST_P(HaltkinCommandTest, CommandWordDecidesWhetherBothInstancesEnd)
{
    const pid_t one = StartHelper(m_first);
    const pid_t two = StartHelper(m_first);
    const pid_t bystander = StartHelper(m_unlisted);

    RunHaltkin(GetParam().words);

    const int expected = GetParam().endsTargets ? SIGKILL : SIGTERM;
    EXPECT_EQ(expected, EndSignal(one));
    EXPECT_EQ(expected, EndSignal(two));
    EXPECT_EQ(SIGTERM, EndSignal(bystander));
}

INSTANTIATE_TEST_SUITE_P(Words, HaltkinCommandTest,
                         ::testing::Values(CommandCase{{"QTX"}, true}, CommandCase{{"qtx"}, true},
                                           CommandCase{{"Haltkin"}, true}, CommandCase{{"QTX", "now"}, false},
                                           CommandCase{{"HALTKIN", "QTX"}, false}, CommandCase{{}, false},
                                           CommandCase{{"quit"}, false}));

TEST_F(HaltkinProgramTest, EndsEveryListedNameByTaskOrFileNameAndNothingElse)
{
    // Same first 15 characters as the long target, so the same task name.
    const std::string lookalike = m_long.substr(0, 15) + "x";

    const pid_t first = StartHelper(m_first);
    const pid_t second = StartHelper(m_second);
    const pid_t third = StartHelper(m_third);
    const pid_t longName = StartHelper(m_long);
    const pid_t notLong = StartHelper(lookalike);
    const pid_t bystander = StartHelper(m_unlisted);

    RunHaltkin({"QTX"});

    EXPECT_EQ(SIGKILL, EndSignal(first));
    EXPECT_EQ(SIGKILL, EndSignal(second));
    EXPECT_EQ(SIGKILL, EndSignal(third));
    EXPECT_EQ(SIGKILL, EndSignal(longName));
    EXPECT_EQ(SIGTERM, EndSignal(notLong));
    EXPECT_EQ(SIGTERM, EndSignal(bystander));
}

TEST_F(HaltkinProgramTest, ProgramDeletedAfterStartIsStillEnded)
{
    const pid_t longName = StartHelper(m_long);
    fs::remove(m_scratch / m_long);

    RunHaltkin({"QTX"});

    EXPECT_EQ(SIGKILL, EndSignal(longName));
}

TEST_F(HaltkinProgramTest, ProcessThatCannotBeEndedIsPassedOver)
{
    // A zombie accepts the signal but stays until its parent reaps it.
    const pid_t zombie = m_children.Start(Helper(m_first), {m_first, "0"});
    m_children.WaitUntilZombie(zombie);
    const pid_t first = StartHelper(m_first);
    const pid_t second = StartHelper(m_second);

    RunHaltkin({"QTX"});

    EXPECT_EQ(SIGKILL, EndSignal(first));
    EXPECT_EQ(SIGKILL, EndSignal(second));
    EXPECT_EQ(0, EndSignal(zombie));  // it had exited by itself
}

TEST_F(HaltkinProgramTest, ProcessOfAnotherUserIsSkippedAndThePassGoesOn)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run haltkin as an unprivileged user";

    const pid_t privileged = StartHelper(m_first);
    pid_t own = 0;
    pid_t ownSecond = 0;
    try {
        own = StartHelper(m_first, Account{true});
        ownSecond = StartHelper(m_second, Account{true});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the unprivileged account cannot run the helpers here: " << e.what();
    }

    RunHaltkin({"QTX"}, Account{true});

    EXPECT_EQ(SIGTERM, EndSignal(privileged));
    EXPECT_EQ(SIGKILL, EndSignal(own));
    EXPECT_EQ(SIGKILL, EndSignal(ownSecond));
}

TEST_F(HaltkinProgramTest, AsRootItEndsRootsProcessesAndSparesOtherUsers)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to start a process of another user";
    const pid_t own = StartHelper(m_first);
    pid_t others = 0;
    pid_t othersSecond = 0;
    try {
        others = StartHelper(m_first, Account{true});
        othersSecond = StartHelper(m_second, Account{true});
    } catch (const std::exception& e) {
        GTEST_SKIP() << "the unprivileged account cannot run the helpers here: " << e.what();
    }

    RunHaltkin({"QTX"});

    EXPECT_EQ(SIGKILL, EndSignal(own));
    EXPECT_EQ(SIGTERM, EndSignal(others));
    EXPECT_EQ(SIGTERM, EndSignal(othersSecond));
}

TEST_F(HaltkinProgramTest, HelpSaysWhatItDoesAndEndsNothing)
{
    const pid_t first = StartHelper(m_first);
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], 1);
        ::execl(m_program.c_str(), "haltkin", "--help", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string said;
    char buffer[256];
    for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(said.rfind("Usage: haltkin QTX\n", 0), 0u) << said;
    EXPECT_NE(said.find("--help"), std::string::npos);
    EXPECT_EQ(SIGTERM, EndSignal(first));
}

}  // namespace
