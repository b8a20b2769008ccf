#pragma once
// The simulated host's call log: one entry for every command it sends and for everything the
// plug-in does to it (parameters added, UI updates, stream flags, keys set, handles, suites,
// worlds, drawing). Tests assert against the entries; `fxhost --dump` prints them as JSON.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct FxHostLogEntry {
    std::string call;
    // Field name and its value as JSON text (numbers bare, texts quoted).
    std::vector<std::pair<std::string, std::string>> fields;

    FxHostLogEntry& Int(const char* name, int64_t value);
    FxHostLogEntry& Num(const char* name, double value);
    FxHostLogEntry& Str(const char* name, const std::string& value);

    // The field's JSON text, "" when absent; Text() without the quotes.
    std::string Field(const std::string& name) const;
    std::string Text(const std::string& name) const;
    int64_t Number(const std::string& name) const;
};

class FxHostLog {
public:
    // The entry to fill in; while the log keeps nothing, a scratch entry that is dropped.
    FxHostLogEntry& Add(const std::string& call);
    void Clear() { m_entries.clear(); }
    // Whether entries are kept (the default): a long clip outside a test needs none.
    void SetKeeping(bool keeping) { m_keeping = keeping; }

    const std::vector<FxHostLogEntry>& Entries() const { return m_entries; }
    // Every entry of one call, in order.
    std::vector<FxHostLogEntry> Of(const std::string& call) const;
    size_t Count(const std::string& call) const { return Of(call).size(); }

    // A JSON array of objects {"call": ..., fields...}.
    std::string Json() const;

private:
    std::vector<FxHostLogEntry> m_entries;
    FxHostLogEntry m_scratch;
    bool m_keeping = true;
};

// A text as a JSON string literal.
std::string FxHostJsonString(const std::string& text);
