// The report's lines are JSON a script can read, whatever a file name holds.
#include "cli/ReportLine.h"

#include <gtest/gtest.h>

namespace {

TEST(ReportLine, WritesEveryFieldWithItsType)
{
    FileReport report;
    report.input = "in/memo.doc";
    report.kind = "doc";
    report.outcome = "repaired";
    report.summary = {RecoveryMethod::Text16Bit, {10, 60, 3, 0, 1, u"ignored", {}, 0}, 0.5, {}, false};
    report.output = "out/Repaired memo.doc";
    report.seconds = 1.25;
    report.message = "Saved.";
    EXPECT_EQ(ReportJson(report),
              R"({"input":"in/memo.doc","kind":"doc","outcome":"repaired","method":"text-16-bit","words":10,)"
              R"("paragraphs":3,"tables":0,"pictures":1,"completeness":0.500,"lost":[],)"
              R"("output":"out/Repaired memo.doc","seconds":1.250,"message":"Saved."})");
}

// What was lost, each finding with what the checks could tell of it.
TEST(ReportLine, WhatWasLostIsAListOfFindings)
{
    FileReport report;
    report.input = "a.docx";
    report.kind = "docx";
    report.outcome = "repaired";
    report.summary.method = RecoveryMethod::SalvagedParts;
    report.summary.lost = {
        {"main part cut", 0.52, std::nullopt, std::nullopt, {}},
        {"parts missing", std::nullopt, 47, 60, {}},
        {"stories missing", std::nullopt, std::nullopt, std::nullopt, {"text boxes", "footnotes"}},
    };
    const std::string line = ReportJson(report);
    EXPECT_NE(line.find(R"("lost":[{"what":"main part cut","share":0.520},)"
                        R"({"what":"parts missing","count":47,"of":60},)"
                        R"({"what":"stories missing","names":["text boxes","footnotes"]}],)"),
              std::string::npos)
        << line;
}

// A failed file claims nothing came back, whatever a stale summary held.
TEST(ReportLine, AFailureCarriesNoCounts)
{
    FileReport report;
    report.input = "x.doc";
    report.summary = {RecoveryMethod::StreamRebuild, {10, 60, 3, 0, 1, u"", {}, 0}, 0.5, {}, false};
    EXPECT_EQ(ReportJson(report),
              R"({"input":"x.doc","kind":"unknown","outcome":"failed","method":"none","words":null,)"
              R"("paragraphs":null,"tables":null,"pictures":null,"completeness":null,"lost":null,"output":null,)"
              R"("seconds":0.000,"message":""})");
}

TEST(ReportLine, StringsAreValidJsonWhateverTheBytes)
{
    struct Case {
        std::string input;
        std::string written;
    };
    const Case cases[] = {
        {"say \"hi\"\\now", R"("say \"hi\"\\now")"},
        {"tab\there\nline", R"("tab\there\nline")"},
        {std::string("bell\x07", 5), R"("bell\u0007")"},
        {"caf\xC3\xA9 \xE2\x80\x94 ok", "\"caf\xC3\xA9 \xE2\x80\x94 ok\""},
        // A path's bytes that are not UTF-8 come back as Python's os.fsencode
        // takes them: U+DC00 + the byte.
        {"latin1 caf\xE9", R"("latin1 caf\udce9")"},                      // not UTF-8
        {"cut \xE2\x80", R"("cut \udce2\udc80")"},                         // a sequence cut short
        {"overlong \xC0\xAF", R"("overlong \udcc0\udcaf")"},               // an overlong slash
        {"surrogate \xED\xA0\x80", R"("surrogate \udced\udca0\udc80")"},  // UTF-16 surrogate in UTF-8
    };
    for (const Case& c : cases) {
        FileReport report;
        report.input = c.input;
        const std::string line = ReportJson(report);
        const std::string field = line.substr(9, line.find(",\"kind\"") - 9);
        EXPECT_EQ(field, c.written) << c.input;
        EXPECT_EQ(JsonStringField(line, "input"), c.input) << "read back byte for byte";
    }
}

// Text that is not a path keeps U+FFFD for bytes that are not UTF-8.
TEST(ReportLine, MessagesGetTheReplacementCharacter)
{
    FileReport report;
    report.message = "caf\xE9";
    EXPECT_NE(ReportJson(report).find(R"("message":"caf\ufffd")"), std::string::npos) << ReportJson(report);
    EXPECT_EQ(JsonStringField(R"({"message":"caf\u00e9 \u2014"})", "message"), "caf\xC3\xA9 \xE2\x80\x94");
}

}  // namespace
