#pragma once
// Field reading shared by the three annotation-string parsers. A grouping text is a prefix,
// one separator character of any kind, then fields separated by ';'. The last field has no
// ';' after it and is left in place, so a reader that asks for one more field sees it again:
// stored effects rely on a last twirl or button field doubling as the base field.
#include <climits>
#include <cstdint>
#include <string>

namespace FxAnnotationFields {

// Takes the next field off the rest. Returns true when a ';' ended the field; false when the
// field is the whole rest, which then stays as it was.
inline bool ReadField(std::string& rest, std::string& field)
{
    const size_t end = rest.find(';');
    if (end == std::string::npos) {
        field = rest;
        return false;
    }
    field = rest.substr(0, end);
    rest.erase(0, end + 1);
    return true;
}

// The text after the prefix and its separator; empty when nothing follows them.
inline std::string AfterPrefix(const std::string& text, size_t prefixLength)
{
    return text.size() > prefixLength + 1 ? text.substr(prefixLength + 1) : std::string();
}

// Leading decimal integer as atoi reads it (blanks, a sign, digits), 0 without digits.
// Saturates instead of overflowing on an absurdly long digit run.
inline int32_t LeadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    return static_cast<int32_t>(negative ? -value : value);
}

// The base field: "[BASE]" followed by a folder. Returns true and stores the folder when the
// field has one; a bare "[BASE]" counts as no base.
inline bool ReadBase(const std::string& field, std::string& base)
{
    static const std::string tag = "[BASE]";
    if (field.size() <= tag.size() || field.compare(0, tag.size(), tag) != 0)
        return false;
    base = field.substr(tag.size());
    return true;
}

// The twirl field of topic and random-group texts: how many parameters the group covers.
// "NOTWIRL" is 0; "TWIRL" alone (or with only "O" or "C") is 128; otherwise the number after
// "TWIRL" and an optional "O" (open) or "C" (closed). A nonzero count requests the group
// (flag 2), "C" starts it closed (flag 4). In random groups any other letter after "TWIRL"
// closes the group as "C" does.
inline void ReadTwirl(const std::string& field, bool randomGroup, uint32_t& flags, int32_t& count)
{
    if (field.compare(0, 7, "NOTWIRL") == 0) {
        count = 0;
        return;
    }
    if (field.compare(0, 5, "TWIRL") != 0)
        return;
    std::string number = field.substr(5);
    if (!number.empty()) {
        if (number[0] == 'O') {
            number.erase(0, 1);
        } else if (number[0] == 'C') {
            number.erase(0, 1);
            flags |= 4;
        } else if (randomGroup) {
            flags |= 4;
        }
    }
    if (number.empty()) {
        count = 128;
        flags |= 2;
        return;
    }
    count = LeadingInteger(number);
    if (count != 0)
        flags |= 2;
}

// The four fields of a topic or random-group text after its prefix and separator: name, help,
// twirl, base (the twirl field again when it was the last one).
inline void ReadGroup(std::string rest, bool randomGroup, uint32_t& flags, uint32_t& basePresent,
    std::string& name, std::string& help, std::string& base, int32_t& count)
{
    if (rest.empty())
        return;
    if (!ReadField(rest, name) || rest.empty())
        return;
    if (!ReadField(rest, help) || rest.empty())
        return;
    std::string field;
    ReadField(rest, field);
    ReadTwirl(field, randomGroup, flags, count);
    if (rest.empty())
        return;
    ReadField(rest, field);
    if (ReadBase(field, base)) {
        basePresent = 1;
        if (count != 0)
            flags |= 1;
    }
}

} // namespace FxAnnotationFields
