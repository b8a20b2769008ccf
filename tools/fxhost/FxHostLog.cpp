/*
 * Builds log entries whose field values are turned into JSON text as they are added, so writing
 * the log out only joins strings. Add hands out an entry, the chained setters append fields to it,
 * and the readers search those fields by name, the first match winning. Text reverses the quoting
 * that Str applied.
 */
#include "fxhost/FxHostLog.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

std::string FxHostJsonString(const std::string& text)
{
    std::string out = "\"";
    // Unsigned, since bytes from 0x80 up would be negative as a signed char and pass the test for
    // control characters below.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char code[8];
                std::snprintf(code, sizeof code, "\\u%04x", c);
                out += code;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

FxHostLogEntry& FxHostLogEntry::Int(const char* name, int64_t value)
{
    fields.emplace_back(name, std::to_string(value));
    return *this;
}

FxHostLogEntry& FxHostLogEntry::Num(const char* name, double value)
{
    char text[64];
    // JSON has no literal for infinity or NaN.
    if (!std::isfinite(value))
        std::snprintf(text, sizeof text, "null");
    else
        std::snprintf(text, sizeof text, "%.17g", value);
    fields.emplace_back(name, text);
    return *this;
}

FxHostLogEntry& FxHostLogEntry::Str(const char* name, const std::string& value)
{
    fields.emplace_back(name, FxHostJsonString(value));
    return *this;
}

std::string FxHostLogEntry::Field(const std::string& name) const
{
    for (const auto& [key, value] : fields)
        if (key == name)
            return value;
    return "";
}

std::string FxHostLogEntry::Text(const std::string& name) const
{
    for (const auto& [key, value] : fields) {
        if (key != name)
            continue;
        // Undo the escaping of FxHostJsonString for the characters it escapes by name.
        std::string out;
        for (size_t i = 1; i + 1 < value.size(); ++i) {
            // The bound keeps the closing quote from being taken as an escaped character.
            if (value[i] == '\\' && i + 2 < value.size()) {
                const char e = value[++i];
                out += e == 'n' ? '\n' : e == 'r' ? '\r' : e == 't' ? '\t' : e;
            } else {
                out += value[i];
            }
        }
        return out;
    }
    return "";
}

int64_t FxHostLogEntry::Number(const std::string& name) const
{
    // Parsing stops at the first non-digit, so 2.75 reads as 2; an absent field gives 0.
    return std::strtoll(Field(name).c_str(), nullptr, 10);
}

FxHostLogEntry& FxHostLog::Add(const std::string& call)
{
    if (!m_keeping) {
        // Overwrites the previous scratch entry, so its fields don't pile up.
        m_scratch = FxHostLogEntry{call, {}};
        return m_scratch;
    }
    m_entries.push_back(FxHostLogEntry{call, {}});
    // Fill the entry before the next Add, which may reallocate the vector and leave this reference
    // dangling.
    return m_entries.back();
}

std::vector<FxHostLogEntry> FxHostLog::Of(const std::string& call) const
{
    std::vector<FxHostLogEntry> found;
    for (const FxHostLogEntry& entry : m_entries)
        if (entry.call == call)
            found.push_back(entry);
    return found;
}

std::string FxHostLog::Json() const
{
    std::string out = "[";
    for (size_t i = 0; i < m_entries.size(); ++i) {
        out += i ? ",\n " : "\n ";
        out += "{\"call\": " + FxHostJsonString(m_entries[i].call);
        // Values are already JSON text; escaping them again would quote numbers.
        for (const auto& [key, value] : m_entries[i].fields)
            out += ", " + FxHostJsonString(key) + ": " + value;
        out += "}";
    }
    return out + "\n]\n";
}
