// Word as a process: the checks and the shutdown act through the tracker of
// the office processes we started.
#include "word/WordProcess.h"

#include "fakes/FakeWord.h"

#include <gtest/gtest.h>

namespace {

using fakeword::FakeWord;

// Creates one Word.Application through ClassRegistry and expects S_OK, so the test has a started
// process to check, close or end.
DispatchPtr StartOne()
{
    DispatchPtr application;
    EXPECT_EQ(ClassRegistry::Create("Word.Application", application), S_OK);
    return application;
}

// With no process started, none of the three calls may reach the fake: its journal must stay
// empty.
TEST(WordProcess, NothingRunningMeansNothingSent)
{
    FakeWord fake;
    EXPECT_FALSE(IsWordRunning());
    PostCloseToWord();
    EndWord();
    EXPECT_TRUE(fake.Journal().Calls().empty());
}

TEST(WordProcess, CloseRequestEndsAWordThatListens)
{
    FakeWord fake;
    const auto application = StartOne();
    EXPECT_TRUE(IsWordRunning());
    PostCloseToWord();
    EXPECT_FALSE(IsWordRunning());
    EXPECT_EQ(fake.Journal().Count("Processes", "RequestClose"), 1u);
}

// The fake ignores close requests here, so Word is still running after PostCloseToWord, and only
// EndWord can end it.
TEST(WordProcess, EndWordTerminatesAHungWordFirst)
{
    FakeWord fake;
    fake.SetCloseRequestsIgnored(true);
    const auto application = StartOne();
    PostCloseToWord();
    EXPECT_TRUE(IsWordRunning()) << "a hung Word ignores the close request";

    // The journal is cleared so that Names holds only what EndWord sent: one Processes.Terminate
    // and nothing else.
    fake.Journal().Clear();
    EndWord();
    EXPECT_FALSE(IsWordRunning());
    EXPECT_EQ(fake.Journal().Names(), std::vector<std::string>{"Processes.Terminate"});
}

}  // namespace
