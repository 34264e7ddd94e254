/*
 * Checks the name suggested for a repaired file: "Repaired", the base name, the date as
 * day-month-year, then the time, with no zero padding and an optional extension.
 */
#include "job/SuggestedName.h"

#include <gtest/gtest.h>

namespace {

// The tm fields are filled as the C library expects: the month is 0-based and the year counts from
// 1900.
std::tm At(int day, int month, int year, int hour, int minute, int second)
{
    std::tm t{};
    t.tm_mday = day;
    t.tm_mon = month - 1;
    t.tm_year = year - 1900;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    return t;
}

TEST(SuggestedName, DateAndTimeWithoutLeadingZeros)
{
    // At 7:42:05 on 14 December 2024, the name gets "14-12-2024, 7-42-5". An empty extension adds
    // no dot.
    EXPECT_EQ(SuggestedName("report", At(14, 12, 2024, 7, 42, 5), ""), "Repaired report 14-12-2024, 7-42-5");
    EXPECT_EQ(SuggestedName("report", At(14, 12, 2024, 7, 42, 5), "docx"),
              "Repaired report 14-12-2024, 7-42-5.docx");
    EXPECT_EQ(SuggestedName("My letter", At(1, 1, 2025, 0, 0, 0), "doc"), "Repaired My letter 1-1-2025, 0-0-0.doc");
    EXPECT_EQ(SuggestedName("x", At(31, 10, 1999, 23, 59, 59), "doc"), "Repaired x 31-10-1999, 23-59-59.doc");
}

}  // namespace
