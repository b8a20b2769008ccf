#pragma once
// The system's own byte string and string list. Every module passes text around as
// CFxString: lengths are bytes, there is no notion of characters or encodings, and the
// zero-terminated view ends at the first zero byte. Members that build new text never let
// an exception out: on failure they keep what they had (a cut gives an empty string, an
// append leaves the text as it was). Header-inline so every program carries the same copy.
#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <concepts>
#include <exception>
#include <string>
#include <vector>

class CFxString {
public:
    CFxString() = default;
    CFxString(const char* text)
    {
        if (text)
            Assign(text);
    }
    CFxString(char* text) : CFxString(static_cast<const char*>(text)) {}
    CFxString(const CFxString&) = default;
    CFxString(CFxString&&) noexcept = default;
    CFxString(std::string text) : m_text(std::move(text)) {}
    // A one-character string; the zero character gives an empty one. Only a char itself
    // converts, so an integer never turns into a character by accident.
    template <std::same_as<char> Char> explicit CFxString(Char c)
    {
        if (c)
            Assign(std::string(1, c).c_str());
    }

    CFxString& operator=(const CFxString&) = default;
    CFxString& operator=(CFxString&&) noexcept = default;
    CFxString& operator=(const char* text)
    {
        // A null pointer empties the string.
        if (!text)
            m_text.clear();
        else
            Assign(text);
        return *this;
    }
    CFxString& operator=(const std::string& text)
    {
        try {
            m_text = text;
        } catch (const std::exception&) {
        }
        return *this;
    }

    operator const char*() const { return m_text.c_str(); }
    char* GetBuffer() { return m_text.data(); }
    const std::string& str() const { return m_text; }

    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    char GetAt(int index) const
    {
        if (index < 0 || index >= GetLength())
            return 0;
        return m_text[static_cast<size_t>(index)];
    }
    // A negative index reads index 0; the index equal to the length reads the terminating 0.
    // Beyond that the result is 0 rather than a read outside the text.
    char operator[](int index) const
    {
        if (index < 0)
            index = 0;
        if (index > GetLength())
            return 0;
        return m_text.c_str()[index];
    }

    CFxString& operator+=(char c)
    {
        try {
            m_text.push_back(c);
        } catch (const std::exception&) {
        }
        return *this;
    }
    CFxString& operator+=(const char* text)
    {
        if (text) {
            try {
                m_text.append(text);
            } catch (const std::exception&) {
            }
        }
        return *this;
    }
    CFxString& operator+=(const CFxString& text) { return *this += text.m_text.c_str(); }

    friend CFxString operator+(const CFxString& a, const CFxString& b)
    {
        return Concat(a.m_text.c_str(), b.m_text.c_str());
    }
    // A null side gives an empty result, not the other side.
    friend CFxString operator+(const CFxString& a, const char* b)
    {
        return b ? Concat(a.m_text.c_str(), b) : CFxString();
    }
    friend CFxString operator+(const char* a, const CFxString& b)
    {
        return a ? Concat(a, b.m_text.c_str()) : CFxString();
    }
    // The text followed by one character (the zero character adds nothing). Declared for a
    // char only, so adding an integer to a string keeps the meaning it has always had.
    template <std::same_as<char> Char> friend CFxString operator+(const CFxString& a, Char c)
    {
        const char tail[2] = { c, 0 };
        return Concat(a.m_text.c_str(), tail);
    }

    friend bool operator==(const CFxString& a, const CFxString& b)
    {
        return std::strcmp(a.m_text.c_str(), b.m_text.c_str()) == 0;
    }
    friend bool operator==(const CFxString& a, const char* b)
    {
        return b && std::strcmp(a.m_text.c_str(), b) == 0;
    }
    friend bool operator!=(const CFxString& a, const CFxString& b) { return !(a == b); }
    friend bool operator!=(const CFxString& a, const char* b) { return !(a == b); }

    int Find(char c) const { return Find(c, 0); }
    int Find(char c, int start) const
    {
        if (start < 0 || start >= GetLength())
            return -1;
        const size_t at = m_text.find(c, static_cast<size_t>(start));
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }
    int Find(const CFxString& pattern) const
    {
        const char* hit = std::strstr(m_text.c_str(), pattern.m_text.c_str());
        return hit ? static_cast<int>(hit - m_text.c_str()) : -1;
    }
    int ReverseFind(char c) const
    {
        const size_t at = m_text.rfind(c);
        return at == std::string::npos ? -1 : static_cast<int>(at);
    }

    CFxString Left(int n) const
    {
        if (n < 0 || n >= GetLength())
            return *this;
        return Cut(0, static_cast<size_t>(n));
    }
    CFxString Right(int n) const
    {
        if (n < 0)
            n = 0;
        if (n >= GetLength())
            return *this;
        return Cut(m_text.size() - static_cast<size_t>(n), static_cast<size_t>(n));
    }
    CFxString Mid(int start) const { return Mid(start, -1); }
    CFxString Mid(int start, int n) const
    {
        if (start < 0 || start >= GetLength())
            return CFxString();
        return Cut(static_cast<size_t>(start), n < 0 ? std::string::npos : static_cast<size_t>(n));
    }

    // Only the ASCII letters change, whatever the process locale says.
    CFxString& MakeLower()
    {
        for (char& c : m_text)
            if (c >= 'A' && c <= 'Z')
                c = static_cast<char>(c - 'A' + 'a');
        return *this;
    }
    CFxString& MakeUpper()
    {
        for (char& c : m_text)
            if (c >= 'a' && c <= 'z')
                c = static_cast<char>(c - 'a' + 'A');
        return *this;
    }

    // printf-style formatting. A text of 262,144 bytes or more, or a formatting error,
    // leaves the previous text in place.
    void Format(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (!format)
            return;
        va_list args;
        va_start(args, format);
        FormatV(format, args);
        va_end(args);
    }
    void FormatV(const char* format, va_list args)
    {
        if (!format)
            return;
        static constexpr int kLimit = 0x40000;
        va_list measure;
        va_copy(measure, args);
        const int length = std::vsnprintf(nullptr, 0, format, measure);
        va_end(measure);
        if (length < 0 || length >= kLimit)
            return;
        char* buffer = static_cast<char*>(std::malloc(static_cast<size_t>(length) + 1));
        if (!buffer)
            return;
        buffer[0] = 0;
        va_list write;
        va_copy(write, args);
        const int written = std::vsnprintf(buffer, static_cast<size_t>(length) + 1, format, write);
        va_end(write);
        if (written >= 0 && written < length + 1) {
            try {
                m_text.assign(buffer, static_cast<size_t>(written));
            } catch (const std::exception&) {
            }
        }
        std::free(buffer);
    }

    // Replaces every non-overlapping occurrence, left to right; inserted text is never
    // searched again. Returns the number of occurrences replaced.
    int Replace(const char* oldPattern, const char* newText)
    {
        if (!oldPattern || !*oldPattern)
            return 0;
        if (!newText)
            newText = "";
        const size_t patternLength = std::strlen(oldPattern);
        const size_t newLength = std::strlen(newText);
        int count = 0;
        std::string result;
        size_t from = 0;
        try {
            for (;;) {
                const size_t at = m_text.find(oldPattern, from, patternLength);
                if (at == std::string::npos)
                    break;
                result.append(m_text, from, at - from);
                result.append(newText, newLength);
                from = at + patternLength;
                ++count;
            }
            if (count == 0)
                return 0;
            result.append(m_text, from, std::string::npos);
            m_text.swap(result);
        } catch (const std::exception&) {
        }
        return count;
    }

private:
    void Assign(const char* text)
    {
        try {
            m_text.assign(text);
        } catch (const std::exception&) {
        }
    }
    CFxString Cut(size_t start, size_t count) const
    {
        try {
            return CFxString(m_text.substr(start, count));
        } catch (const std::exception&) {
            return CFxString();
        }
    }
    static CFxString Concat(const char* a, const char* b)
    {
        try {
            std::string text(a);
            text += b;
            return CFxString(std::move(text));
        } catch (const std::exception&) {
            return CFxString();
        }
    }

    std::string m_text;
};

// An ordered list of strings; elements are copies.
class CFxStringArray {
public:
    CFxStringArray() = default;
    ~CFxStringArray() = default;

    int Add(const CFxString& text)
    {
        m_items.push_back(text);
        return static_cast<int>(m_items.size());
    }
    int GetCount() const { return static_cast<int>(m_items.size()); }
    // A negative index reads element 0; callers keep the index below the count.
    CFxString& operator[](int64_t index) { return m_items[index < 0 ? 0 : static_cast<size_t>(index)]; }
    const CFxString& operator[](int64_t index) const
    {
        return m_items[index < 0 ? 0 : static_cast<size_t>(index)];
    }
    void RemoveAll() { m_items.clear(); }

private:
    std::vector<CFxString> m_items;
};
