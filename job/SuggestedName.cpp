/*
 * Joins the title and the local time into the offered name; tm counts months from zero and years
 * from 1900, so both are shifted before printing.
 */
#include "job/SuggestedName.h"

#include <string>

std::string SuggestedName(const std::string& sourceTitle, const std::tm& localTime, const std::string& extension)
{
    const auto n = [](int value) { return std::to_string(value); };
    auto name = "Repaired " + sourceTitle + " " + n(localTime.tm_mday) + "-" + n(localTime.tm_mon + 1) + "-"
                + n(localTime.tm_year + 1900) + ", " + n(localTime.tm_hour) + "-" + n(localTime.tm_min) + "-"
                + n(localTime.tm_sec);
    if (!extension.empty())
        name += "." + extension;
    return name;
}
