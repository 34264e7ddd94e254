// The name offered for a repaired copy: "Repaired <title> d-m-y, h-m-s",
// numbers without leading zeros, followed by the extension when there is one.
#pragma once

#include <ctime>
#include <string>

std::string SuggestedName(const std::string& sourceTitle, const std::tm& localTime, const std::string& extension);
