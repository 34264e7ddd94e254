#include "cli/ReportLine.h"

#include <cmath>
#include <cstdio>

namespace {

// The length of the valid UTF-8 sequence starting at text[at]; 0 when the
// bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t at)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        length = 2, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, lowest = 0x10000;
    else
        return 0;
    if (at + length > text.size())
        return 0;
    std::uint32_t code = lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // Overlong forms, surrogates and code points past Unicode are not text.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            out += "\\ufffd";
            ++at;
            continue;
        }
        if (length > 1) {
            out.append(text, at, length);
            at += length;
            continue;
        }
        const char c = text[at++];
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", static_cast<unsigned>(c));
                out += escaped;
            } else {
                out += c;
            }
        }
    }
    return out + "\"";
}

std::string Count(std::int64_t n) { return n < 0 ? "null" : std::to_string(n); }

std::string Number(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

}  // namespace

std::string ReportJson(const FileReport& report)
{
    const DocumentContent& content = report.summary.content;
    const bool counted = report.outcome == "repaired";
    std::string line = "{";
    line += "\"input\":" + Quoted(report.input);
    line += ",\"kind\":" + Quoted(report.kind);
    line += ",\"outcome\":" + Quoted(report.outcome);
    line += ",\"method\":" + Quoted(std::string(MethodKey(counted ? report.summary.method : RecoveryMethod::None)));
    line += ",\"words\":" + Count(counted ? content.words : -1);
    line += ",\"paragraphs\":" + Count(counted ? content.paragraphs : -1);
    line += ",\"tables\":" + Count(counted ? content.tables : -1);
    line += ",\"pictures\":" + Count(counted ? content.pictures : -1);
    line += ",\"completeness\":" +
            (counted && report.summary.completeness ? Number(*report.summary.completeness) : std::string("null"));
    line += ",\"output\":" + (report.output ? Quoted(*report.output) : std::string("null"));
    line += ",\"seconds\":" + Number(report.seconds);
    line += ",\"message\":" + Quoted(report.message);
    return line + "}";
}
