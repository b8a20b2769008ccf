/*
 * Gathers error and diagnostic lines in one shared list and joins them into a text on request. The
 * adding methods format their lines first and pass them to AddLine, which holds the lock for a
 * single append. An entry of several lines is therefore several appends, and lines from other
 * threads may fall between them. The lock is not recursive, so code holding it must not call
 * another method that takes it.
 */
#include "foundation/FxErrors.h"

#include <cstdio>

CFxString VFormat(const char* format, va_list args)
{
    if (!format)
        return CFxString();
    char buffer[1024];
    const int length = std::vsnprintf(buffer, sizeof(buffer), format, args);
    // vsnprintf returns the length the whole text needs: 1023 characters and the zero just fill
    // the buffer, while 1024 means the text was cut.
    if (length <= 0 || length >= static_cast<int>(sizeof(buffer)))
        return CFxString();
    return CFxString(buffer);
}

CErrorsContainer& CErrorsContainer::GetInstance()
{
    // Built on the first call; the language makes that initialisation happen once even when
    // threads race to it.
    static CErrorsContainer instance;
    return instance;
}

CFxString CErrorsContainer::MakeString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    CFxString text = VFormat(format, args);
    va_end(args);
    return text;
}

void CErrorsContainer::AddLine(const CFxString& line)
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.Add(line);
}

CFxString CErrorsContainer::FileLine(const char* file, unsigned long line)
{
    CFxString text;
    text.Format("      file: %s(line: %d)", file ? file : "", static_cast<int>(static_cast<unsigned>(line)));
    return text;
}

void CErrorsContainer::AddError(const CFxString& text)
{
    AddLine(CFxString(" - ") + text);
}

void CErrorsContainer::AddDebugError(const CFxString& text, long code, const char* file, unsigned long line)
{
    CFxString first;
    // Only the low 32 bits of the code are printed, so -1 appears as 0xFFFFFFFF.
    first.Format("Err: %s ( 0x%X )", static_cast<const char*>(text), static_cast<unsigned>(code));
    AddLine(first);
    AddLine(FileLine(file, line));
}

void CErrorsContainer::AddDebugInfo(const CFxString& text, const char* file, unsigned long line)
{
    // Compiler logs end their lines with LF or with CR LF; a carriage return before a line
    // feed is dropped, and text after the last line feed is kept as a line of its own.
    const std::string& all = text.str();
    // A text without line breaks is added even when empty, whereas the loop below drops empty
    // pieces.
    if (all.find_first_of("\r\n") == std::string::npos) {
        AddLine(CFxString("--- ") + text);
    } else {
        // For "a\r\n\nb" the pieces are "a" without its carriage return, an empty one that is
        // skipped, and "b". A text ending in a line feed makes one last pass with start equal to
        // the size, which adds nothing.
        size_t start = 0;
        while (start <= all.size()) {
            size_t end = all.find('\n', start);
            const bool last = end == std::string::npos;
            if (last)
                end = all.size();
            size_t pieceEnd = end;
            if (pieceEnd > start && all[pieceEnd - 1] == '\r')
                --pieceEnd;
            if (pieceEnd > start)
                AddLine(CFxString("--- ") + CFxString(all.substr(start, pieceEnd - start)));
            if (last)
                break;
            start = end + 1;
        }
    }
    AddLine(FileLine(file, line));
}

CFxString CErrorsContainer::GetString() const
{
    std::lock_guard<std::mutex> guard(m_lock);
    std::string all;
    for (int i = 0; i < m_lines.GetCount(); ++i) {
        all += m_lines[i].str();
        all += '\n';
    }
    return CFxString(std::move(all));
}

void CErrorsContainer::ShowErrors(void*) const
{
    // Nothing is shown on this platform; the joined text is built and discarded.
    (void)GetString();
}

void CErrorsContainer::ClearErrors()
{
    std::lock_guard<std::mutex> guard(m_lock);
    m_lines.RemoveAll();
}
