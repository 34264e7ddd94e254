// A test suite whose tests share one private temporary folder, so that the
// office profile made by the first start serves every later one.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace docrecoverytest {

class SharedTempFolderSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (const char* old = std::getenv("TMPDIR"))
            s_oldTmp = old;
        s_shared = std::make_unique<testsupport::ScratchDir>();
        setenv("TMPDIR", s_shared->path().c_str(), 1);
    }
    static void TearDownTestSuite()
    {
        s_shared.reset();
        if (s_oldTmp)
            setenv("TMPDIR", s_oldTmp->c_str(), 1);
        else
            unsetenv("TMPDIR");
        s_oldTmp.reset();
    }
    static std::filesystem::path Scratch() { return s_shared->path(); }

private:
    static inline std::unique_ptr<testsupport::ScratchDir> s_shared;
    static inline std::optional<std::string> s_oldTmp;
};

}  // namespace docrecoverytest
