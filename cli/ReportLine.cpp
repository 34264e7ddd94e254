/*
 * Turns a FileReport into one JSON object line and reads string fields back from such lines.
 * Quoted walks the text one UTF-8 sequence at a time with Utf8Length. It copies valid multi-byte
 * sequences unchanged and escapes quotes, backslashes and control characters. An invalid byte
 * becomes U+FFFD, or in a path U+DC00 plus the byte. JsonStringField undoes that escaping and
 * turns U+DC80 to U+DCFF back into the single byte, so a path's bytes come back unchanged. Counts
 * and figures are written only for a "repaired" outcome and are null otherwise.
 */
#include "cli/ReportLine.h"

#include <cmath>
#include <cstdio>
#include <optional>

namespace {

// The length of the valid UTF-8 sequence starting at text[at]; 0 when the
// bytes there are not one.
std::size_t Utf8Length(const std::string& text, std::size_t at)
{
    // Bytes are read unsigned so that values of 0x80 and above compare as such.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t lowest = 0;
    if (lead < 0x80)
        return 1;
    // The lead byte's high bits give the length: 110xxxxx two, 1110xxxx three, 11110xxx four. A
    // stray continuation byte or a lead above 0xF7 gives 0. lowest is the smallest code point that
    // needs that length.
    if ((lead & 0xE0) == 0xC0)
        length = 2, lowest = 0x80;
    else if ((lead & 0xF0) == 0xE0)
        length = 3, lowest = 0x800;
    else if ((lead & 0xF8) == 0xF0)
        length = 4, lowest = 0x10000;
    else
        return 0;
    // A sequence cut off by the end of the text is not valid.
    if (at + length > text.size())
        return 0;
    // 0x7F >> length keeps the lead's payload bits. For example, 0xC3 0xA9 gives 0xC3 & 0x1F = 3,
    // then (3 << 6) | 0x29 = 0xE9.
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

// bytes: the text is a path, whose every byte must come back: a byte that
// is not UTF-8 is written as the lone surrogate U+DC00 + byte, as Python's
// os.fsdecode and os.fsencode read and write file names. Other text gets
// U+FFFD there.
std::string Quoted(const std::string& text, bool bytes = false)
{
    std::string out = "\"";
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t length = Utf8Length(text, at);
        if (length == 0) {
            char escaped[8] = "\\ufffd";
            if (bytes)
                std::snprintf(escaped, sizeof escaped, "\\udc%02x", static_cast<unsigned char>(text[at]));
            out += escaped;
            ++at;
            continue;
        }
        // Valid multi-byte UTF-8 is legal inside a JSON string and is copied raw.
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

// A negative count stands for unknown and is written as null; ReportJson passes -1 for every
// outcome but "repaired".
std::string Count(std::int64_t n) { return n < 0 ? "null" : std::to_string(n); }

std::string Number(double value)
{
    if (!std::isfinite(value))
        return "null";
    char text[32];
    // Three decimals, so 1.5 is written as "1.500"; NaN and infinity have no JSON form and become
    // null.
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

// The findings of what was lost, as a JSON list of objects; a field the
// checks could not tell is left out of its object.
std::string LostList(const std::vector<LostFinding>& lost)
{
    std::string list = "[";
    for (const LostFinding& finding : lost) {
        // The list holds more than "[" once an object is in it, so each object after the first is
        // preceded by a comma.
        if (list.size() > 1)
            list += ",";
        list += "{\"what\":" + Quoted(finding.what);
        if (finding.share)
            list += ",\"share\":" + Number(*finding.share);
        if (finding.count)
            list += ",\"count\":" + std::to_string(*finding.count);
        if (finding.of)
            list += ",\"of\":" + std::to_string(*finding.of);
        if (!finding.names.empty()) {
            list += ",\"names\":[";
            for (std::size_t i = 0; i < finding.names.size(); ++i)
                list += (i ? "," : "") + Quoted(finding.names[i]);
            list += "]";
        }
        list += "}";
    }
    return list + "]";
}

}  // namespace

std::string ReportJson(const FileReport& report)
{
    const DocumentContent& content = report.summary.content;
    // Only a repaired file carries counts, method, completeness and lost findings; any other
    // outcome writes method None and nulls.
    const bool counted = report.outcome == "repaired";
    std::string line = "{";
    // input and output are paths and use the byte-preserving mode; kind, outcome and message use
    // U+FFFD.
    line += "\"input\":" + Quoted(report.input, true);
    line += ",\"kind\":" + Quoted(report.kind);
    line += ",\"outcome\":" + Quoted(report.outcome);
    line += ",\"method\":" + Quoted(std::string(MethodKey(counted ? report.summary.method : RecoveryMethod::None)));
    line += ",\"words\":" + Count(counted ? content.words : -1);
    line += ",\"paragraphs\":" + Count(counted ? content.paragraphs : -1);
    line += ",\"tables\":" + Count(counted ? content.tables : -1);
    line += ",\"pictures\":" + Count(counted ? content.pictures : -1);
    line += ",\"completeness\":" +
            (counted && report.summary.completeness ? Number(*report.summary.completeness) : std::string("null"));
    line += ",\"lost\":" + (counted ? LostList(report.summary.lost) : std::string("null"));
    line += ",\"output\":" + (report.output ? Quoted(*report.output, true) : std::string("null"));
    line += ",\"seconds\":" + Number(report.seconds);
    line += ",\"message\":" + Quoted(report.message);
    return line + "}";
}

std::string JsonStringField(const std::string& line, const std::string& key)
{
    // The search is for `"key":"`, so a field whose value is null or a number never matches and
    // gives the empty string.
    const std::string mark = "\"" + key + "\":\"";
    auto at = line.find(mark);
    if (at == std::string::npos)
        return {};
    const auto hex = [&](std::size_t from) -> std::optional<std::uint32_t> {
        if (from + 4 > line.size())
            return std::nullopt;
        std::uint32_t value = 0;
        for (std::size_t i = from; i < from + 4; ++i) {
            const char c = line[i];
            const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return std::nullopt;
            value = value * 16 + static_cast<std::uint32_t>(digit);
        }
        return value;
    };
    std::string value;
    for (at += mark.size(); at < line.size() && line[at] != '"'; ++at) {
        // Ordinary characters, and a backslash that is the line's last character, are copied
        // unchanged; the loop ends at the first unescaped quote.
        if (line[at] != '\\' || at + 1 >= line.size()) {
            value += line[at];
            continue;
        }
        const char escaped = line[++at];
        if (escaped != 'u') {
            // \n, \t and \r are decoded, and any other escaped character, such as \" or \\, is
            // taken as itself.
            value += escaped == 'n' ? '\n' : escaped == 't' ? '\t' : escaped == 'r' ? '\r' : escaped;
            continue;
        }
        const auto code = hex(at + 1);
        if (!code)
            continue;
        // at moves to the last hex digit, and the loop's ++at then steps past it.
        at += 4;
        if (*code >= 0xDC80 && *code <= 0xDCFF) {
            value += static_cast<char>(*code - 0xDC00);  // a byte of a path
        } else if (*code < 0x80) {
            value += static_cast<char>(*code);
        } else if (*code < 0x800) {
            value += static_cast<char>(0xC0 | (*code >> 6));
            value += static_cast<char>(0x80 | (*code & 0x3F));
        } else {
            value += static_cast<char>(0xE0 | (*code >> 12));
            value += static_cast<char>(0x80 | ((*code >> 6) & 0x3F));
            value += static_cast<char>(0x80 | (*code & 0x3F));
        }
    }
    return value;
}
