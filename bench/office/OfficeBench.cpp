// The office that stands in for Word, measured through the late-binding seam
// the way the engines use it. Prints one line per figure (seconds).
//
//   office_bench ready [RUNS]     first member call after creating the application
//                                 (office start with a prepared profile), RUNS times
//   office_bench type  [OUT]      1 MB of text in 10,000 paragraphs, one TypeText
//                                 call per paragraph and again in 32,256-character
//                                 segments; saved to OUT (.docx) when given
//   office_bench type-paragraphs [OUT]  the first half of type alone (start, typing,
//                                 save): the whole-process figure to set beside a
//                                 plain conversion of the same text
//   office_bench tables [OUT]     200 one-row tables of two cells, built the way the
//                                 table builder builds them
//   office_bench text-file OUT    writes the same 1 MB of text as a plain text file,
//                                 the input of the reference conversion
#include "word/Dispatch.h"
#include "word/office/OfficeWordClass.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kParagraphs = 10000;
constexpr std::size_t kParagraphChars = 99;  // plus the paragraph mark: 1,000,000 characters
constexpr std::size_t kSegmentChars = 32256; // the text recovery's segment size
constexpr int kTables = 200;

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

HRESULT Call(const DispatchPtr& object, const char* name, DispatchKind kind, std::vector<Variant> args = {},
             Variant* result = nullptr)
{
    if (!object)
        return E_FAIL;
    std::reverse(args.begin(), args.end());
    return object->Invoke(name, kind, args, result);
}

DispatchPtr Get(const DispatchPtr& object, const char* name)
{
    Variant v;
    Call(object, name, DISPATCH_PROPERTYGET, {}, &v);
    return v.AsObject();
}

std::u16string Paragraph(int index)
{
    std::u16string text;
    const std::u16string words = u"Recovered text of a damaged document, typed paragraph by paragraph. ";
    while (text.size() < kParagraphChars)
        text += words;
    text.resize(kParagraphChars);
    const auto number = std::to_string(index);
    std::copy(number.begin(), number.end(), text.begin());
    return text + u'\r';
}

struct Document {
    DispatchPtr app, document, selection;
};

Document NewDocument()
{
    Document d;
    if (Failed(ClassRegistry::Create("Word.Application", d.app)))
        return d;
    Variant added;
    Call(Get(d.app, "Documents"), "Add", DISPATCH_METHOD, {}, &added);
    d.document = added.AsObject();
    d.selection = Get(d.app, "Selection");
    auto font = Get(d.selection, "Font");
    Call(font, "Name", DISPATCH_PROPERTYPUT, {Variant::Text(u"Times New Roman")});
    Call(font, "Size", DISPATCH_PROPERTYPUT, {Variant::Int(12)});
    return d;
}

void SaveIfAsked(const Document& d, int argc, char** argv)
{
    if (argc < 2)
        return;
    std::string out = argv[1];
    const auto start = Clock::now();
    const HRESULT hr = Call(d.document, "SaveAs", DISPATCH_METHOD, {Variant::Text(std::u16string(out.begin(), out.end()))});
    std::printf("save_s %.3f status %d\n", Seconds(Clock::now() - start), hr);
}

int Ready(int runs)
{
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        DispatchPtr app;
        if (Failed(ClassRegistry::Create("Word.Application", app)))
            return 1;
        // The version is answered from the installation without an office;
        // a new document is the first member that needs one.
        const auto start = Clock::now();
        const HRESULT hr = Call(Get(app, "Documents"), "Add", DISPATCH_METHOD);
        const double s = Seconds(Clock::now() - start);
        if (Failed(hr))
            return 1;
        times.push_back(s);
        std::printf("ready_s %.3f\n", s);
    }
    std::sort(times.begin(), times.end());
    std::printf("ready_median_s %.3f\n", times[times.size() / 2]);
    return 0;
}

int Type(int argc, char** argv, bool alsoSegments)
{
    auto d = NewDocument();
    if (!d.selection)
        return 1;
    Call(d.selection, "TypeText", DISPATCH_METHOD, {Variant::Text(u"warm-up\r")});
    auto start = Clock::now();
    for (int i = 0; i < kParagraphs; ++i)
        if (Failed(Call(d.selection, "TypeText", DISPATCH_METHOD, {Variant::Text(Paragraph(i))})))
            return 1;
    std::printf("type_paragraph_calls_s %.3f\n", Seconds(Clock::now() - start));
    SaveIfAsked(d, argc, argv);
    if (!alsoSegments)
        return 0;

    auto second = NewDocument();
    std::u16string all;
    for (int i = 0; i < kParagraphs; ++i)
        all += Paragraph(i);
    start = Clock::now();
    for (std::size_t at = 0; at < all.size(); at += kSegmentChars)
        if (Failed(Call(second.selection, "TypeText", DISPATCH_METHOD, {Variant::Text(all.substr(at, kSegmentChars))})))
            return 1;
    std::printf("type_segment_calls_s %.3f\n", Seconds(Clock::now() - start));
    return 0;
}

int Tables(int argc, char** argv)
{
    auto d = NewDocument();
    if (!d.selection)
        return 1;
    auto tables = Get(d.document, "Tables");
    const auto start = Clock::now();
    for (int t = 0; t < kTables; ++t) {
        auto range = Get(d.selection, "Range");
        if (Failed(Call(tables, "Add", DISPATCH_METHOD,
                        {Variant::Object(range), Variant::Byte(1), Variant::Byte(2), Variant::Byte(2)})))
            return 1;
        for (const char16_t* cell : {u"left cell", u"right cell"}) {
            Call(d.selection, "TypeText", DISPATCH_METHOD, {Variant::Text(cell)});
            Call(d.selection, "MoveRight", DISPATCH_METHOD, {Variant::Int(1), Variant::Int(1), Variant::Int(0)});
        }
        Call(d.selection, "MoveRight", DISPATCH_METHOD, {Variant::Int(1), Variant::Int(1), Variant::Int(0)});
        Call(d.selection, "MoveDown", DISPATCH_METHOD, {Variant::Int(5), Variant::Int(1), Variant::Int(0)});
        // a paragraph between tables keeps them apart
        Call(d.selection, "TypeText", DISPATCH_METHOD, {Variant::Text(u"between\r")});
    }
    std::printf("tables_s %.3f\n", Seconds(Clock::now() - start));
    SaveIfAsked(d, argc, argv);
    return 0;
}

int TextFile(const char* out)
{
    std::ofstream file(out, std::ios::binary);
    for (int i = 0; i < kParagraphs; ++i) {
        const auto p = Paragraph(i);
        std::string line(p.begin(), p.end() - 1);
        file << line << '\n';
    }
    return file ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv)
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "text-file" && argc > 2)
        return TextFile(argv[2]);
    office::RegisterOfficeWordClass();
    if (mode == "ready")
        return Ready(argc > 2 ? std::max(1, std::atoi(argv[2])) : 5);
    if (mode == "type")
        return Type(argc - 1, argv + 1, true);
    if (mode == "type-paragraphs")
        return Type(argc - 1, argv + 1, false);
    if (mode == "tables")
        return Tables(argc - 1, argv + 1);
    std::fprintf(stderr, "usage: office_bench ready [RUNS] | type [OUT] | type-paragraphs [OUT] | tables [OUT] | text-file OUT\n");
    return 2;
}
