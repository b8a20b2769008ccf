#pragma once
// The process-wide list of error and diagnostic lines. The effect compiler, the parameter
// table and the effect description add a line for each problem they meet; the engine reads
// the list as one text after compiling an effect and clears it before each frame.
// Several engines may live in one process, so every operation takes the list's lock.
#include "foundation/FxString.h"

#include <cstdarg>
#include <mutex>

// Formats into a 1024-byte buffer: the text only when its length is above 0 and below 1024,
// otherwise an empty string (never a shortened one).
CFxString VFormat(const char* format, va_list args);

class CErrorsContainer {
public:
    virtual ~CErrorsContainer() = default;

    static CErrorsContainer& GetInstance();
    static CFxString MakeString(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // " - <text>"
    void AddError(const CFxString& text);
    // "Err: <text> ( 0x<code> )" and the file line.
    void AddDebugError(const CFxString& text, long code, const char* file, unsigned long line);
    // Each line of the text as "--- <line>", then the file line.
    void AddDebugInfo(const CFxString& text, const char* file, unsigned long line);
    // Every line in order, each followed by "\n".
    CFxString GetString() const;
    void ShowErrors(void* unused) const;
    void ClearErrors();

private:
    CErrorsContainer() = default;
    void AddLine(const CFxString& line);
    static CFxString FileLine(const char* file, unsigned long line);

    mutable std::mutex m_lock;
    CFxStringArray m_lines;
};
