/*
 * Checks that the running program's folder is the build's binary folder.
 */
#include "platform/ProgramFolder.h"

#include <gtest/gtest.h>

TEST(ProgramFolder, IsTheFolderOfTheRunningProgram)
{
    EXPECT_TRUE(std::filesystem::equivalent(platform::ProgramFolder(), QUORVEL_BIN_DIR));
}
