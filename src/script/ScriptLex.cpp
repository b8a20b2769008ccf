/*
 * Cuts script text into tokens with a window of two characters, curChar and peekChar, that
 * getNextCh slides over the buffer. getNextToken reads one token ahead: it fills tokenKind and
 * tokenText and shifts the token positions, so the end of the previous token is known when the
 * parser wants the text behind it. getSubString and getSubLex cut at that end. Sub-lexers share
 * the buffer of the lexer that allocated it. Copying, lexing and scanning for positions are all
 * charged to CScriptWork.
 */
#include "script/ScriptLex.h"

#include "script/ScriptException.h"
#include "script/ScriptWork.h"

#include <climits>
#include <cstdlib>
#include <cstring>

bool isWhitespace(char ch)
{
    return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r';
}

bool isNumeric(char ch)
{
    return ch >= '0' && ch <= '9';
}

bool isHexadecimal(char ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

bool isAlpha(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || ch == '_';
}

bool isNumber(const std::string& text)
{
    for (char ch : text)
        if (!isNumeric(ch))
            return false;
    return true;
}

bool isIDString(const char* text)
{
    // The empty text fails here, because its terminating NUL is no letter.
    if (!isAlpha(*text))
        return false;
    for (++text; *text; ++text)
        if (!isAlpha(*text) && !isNumeric(*text))
            return false;
    return true;
}

bool isAlphaNum(const std::string& text)
{
    if (text.empty())
        return true;
    // isIDString stops at the first NUL, so the search is needed to reject a text that has more
    // bytes behind one.
    return isIDString(text.c_str()) && text.find('\0') == std::string::npos;
}

void replace(std::string& text, char ch, const char* replacement)
{
    const size_t replacementLength = std::strlen(replacement);
    size_t at = text.find(ch);
    while (at != std::string::npos) {
        text.replace(at, 1, replacement, replacementLength);
        at = text.find(ch, at + replacementLength);
    }
}

namespace {

struct KeywordEntry {
    const char* text;
    int kind;
};

constexpr KeywordEntry kKeywords[] = {
    { "if", KW_IF },
    { "else", KW_ELSE },
    { "do", KW_DO },
    { "while", KW_WHILE },
    { "for", KW_FOR },
    { "break", KW_BREAK },
    { "continue", KW_CONTINUE },
    { "function", KW_FUNCTION },
    { "return", KW_RETURN },
    { "var", KW_VAR },
    { "true", KW_TRUE },
    { "false", KW_FALSE },
    { "null", KW_NULL },
    { "undefined", KW_UNDEFINED },
    { "new", KW_NEW },
};

// Printable names of the kinds from TOK_ID on, in kind order. TOK_USHR prints as ">>", the same
// text as TOK_SHR.
constexpr const char* kKindNames[] = {
    "ID", "INT", "FLOAT", "STRING", "==", "===", "!=", "!==", "<=", "<<", "<<=", ">=", ">>", ">>",
    ">>=", "+=", "-=", "++", "--", "&=", "&&", "|=", "||", "^=", "if", "else", "do", "while", "for",
    "break", "continue", "function", "return", "var", "true", "false", "null", "undefined", "new",
};
// getTokenStr indexes the names by kind - TOK_ID, so a new kind needs its name at the same place;
// the assertion catches a differing count but not a differing order.
static_assert(sizeof(kKindNames) / sizeof(kKindNames[0]) == KW_NEW - TOK_ID + 1);

// Two-character operators, and the third character that extends some of them. There is no
// four-character operator: ">>>=" is TOK_USHR followed by '='.
struct OperatorPair {
    char first;
    char second;
    int kind;
};
constexpr OperatorPair kOperatorPairs[] = {
    { '=', '=', TOK_EQ }, { '!', '=', TOK_NE }, { '<', '=', TOK_LE }, { '<', '<', TOK_SHL },
    { '>', '=', TOK_GE }, { '>', '>', TOK_SHR }, { '+', '=', TOK_ADD_ASSIGN }, { '-', '=', TOK_SUB_ASSIGN },
    { '+', '+', TOK_INC }, { '-', '-', TOK_DEC }, { '&', '=', TOK_AND_ASSIGN }, { '&', '&', TOK_LOGIC_AND },
    { '|', '=', TOK_OR_ASSIGN }, { '|', '|', TOK_LOGIC_OR }, { '^', '=', TOK_XOR_ASSIGN },
};
// pairKind is the kind already found for the first two characters, so a triple is reachable only
// through its pair.
struct OperatorTriple {
    int pairKind;
    char third;
    int kind;
};
constexpr OperatorTriple kOperatorTriples[] = {
    { TOK_EQ, '=', TOK_STRICT_EQ }, { TOK_NE, '=', TOK_STRICT_NE }, { TOK_SHL, '=', TOK_SHL_ASSIGN },
    { TOK_SHR, '=', TOK_SHR_ASSIGN }, { TOK_SHR, '>', TOK_USHR },
};

// Texts longer than this are cut, so every index and readPos stay inside int.
constexpr size_t kMaxSourceLength = INT_MAX - 16;

} // namespace

CScriptLex::CScriptLex(const std::string& text)
{
    size_t length = std::strlen(text.c_str());
    if (length > kMaxSourceLength)
        length = kMaxSourceLength;
    CScriptWork::Owe(static_cast<long>(length) * CScriptWork::kByteUnits);
    source = new char[length + 1];
    std::memcpy(source, text.c_str(), length);
    source[length] = 0;
    ownsSource = true;
    rangeBegin = 0;
    rangeEnd = static_cast<int>(length);
    reset();
}

CScriptLex::CScriptLex(CScriptLex* owner, int start, int end)
{
    // The pointer is copied from the owner, so a sub-lexer of a sub-lexer still depends on the
    // lexer that allocated the buffer. An end at or before start gives just TOK_EOF.
    source = owner->source;
    ownsSource = false;
    rangeBegin = start < 0 ? 0 : start;
    rangeEnd = end;
    reset();
}

CScriptLex::~CScriptLex()
{
    if (ownsSource)
        delete[] source;
}

void CScriptLex::reset()
{
    readPos = rangeBegin;
    tokenBegin = 0;
    tokenLast = 0;
    prevTokenLast = 0;
    tokenKind = TOK_EOF;
    tokenText.clear();
    // The window needs two steps to fill: the first moves the stale peekChar into curChar, the
    // second replaces it with the first character of the range.
    getNextCh();
    getNextCh();
    getNextToken();
}

void CScriptLex::match(int expectedKind)
{
    if (tokenKind != expectedKind)
        throw new CScriptException("Got " + getTokenStr(tokenKind) + " expected " + getTokenStr(expectedKind) +
                                   " at " + getPosition(tokenBegin));
    getNextToken();
}

std::string CScriptLex::getTokenStr(int kind)
{
    if (kind > 32 && kind < 128) {
        std::string text = "' '";
        text[1] = static_cast<char>(kind);
        return text;
    }
    if (kind == TOK_EOF)
        return "EOF";
    if (kind >= TOK_ID && kind <= KW_NEW)
        return kKindNames[kind - TOK_ID];
    // Bytes from 128 up have negative kinds and end here: byte 0xC3 prints as "?[-61]".
    return "?[" + std::to_string(kind) + "]";
}

int CScriptLex::CutEnd() const
{
    // prevTokenLast can lie past the range, since readPos goes on counting there, for example
    // after an unclosed string. The result is therefore cut to rangeEnd, and long long keeps the +
    // 1 from overflowing.
    const long long end = static_cast<long long>(prevTokenLast) + 1;
    return end < rangeEnd ? static_cast<int>(end) : rangeEnd;
}

// In "a+b;" with ';' as the current token, prevTokenLast is 2, so start 0 gives "a+b": the current
// token is left out.
std::string CScriptLex::getSubString(int start) const
{
    const int end = CutEnd();
    if (start < 0)
        start = 0;
    if (start >= end)
        return std::string();
    return std::string(source + start, static_cast<size_t>(end - start));
}

CScriptLex* CScriptLex::getSubLex(int start)
{
    return new CScriptLex(this, start, CutEnd());
}

std::string CScriptLex::getPosition(int index) const
{
    if (index < 0)
        index = prevTokenLast;
    // Every call notes its position: a scan from the start of the text each time.
    if (index > 0)
        CScriptWork::Owe(index);
    int line = 1;
    int column = 1;
    for (int i = 0; i < index; ++i) {
        const char ch = i < rangeEnd ? source[i] : 0;
        ++column;
        if (ch == '\n') {
            ++line;
            column = 0;
        }
    }
    return "(line: " + std::to_string(line) + ", col: " + std::to_string(column) + ")";
}

void CScriptLex::getNextCh()
{
    curChar = peekChar;
    // Ending on rangeEnd and not on a NUL lets a sub-lexer stop in the middle of the buffer; from
    // there on the window fills with zeros.
    peekChar = readPos < rangeEnd ? source[readPos] : 0;
    ++readPos;
}

void CScriptLex::getNextToken()
{
    const int startPos = readPos;
    // Comments restart the scan in this loop rather than by recursion, so a text made of a
    // hundred thousand comments cannot exhaust the stack.
    for (;;) {
        tokenKind = TOK_EOF;
        tokenText.clear();
        while (curChar && isWhitespace(curChar))
            getNextCh();
        if (curChar == '/' && peekChar == '/') {
            while (curChar && curChar != '\n')
                getNextCh();
            getNextCh();
            continue;
        }
        if (curChar == '/' && peekChar == '*') {
            while (curChar && (curChar != '*' || peekChar != '/'))
                getNextCh();
            getNextCh();
            getNextCh();
            continue;
        }
        break;
    }

    // The window runs ahead of the token: curChar sits at readPos - 2, so with curChar on index 0
    // readPos is 2.
    tokenBegin = readPos - 2;
    if (isAlpha(curChar)) {
        while (isAlpha(curChar) || isNumeric(curChar)) {
            tokenText += curChar;
            getNextCh();
        }
        // Keywords are read as names first and then compared whole, so "iffy" stays an identifier.
        tokenKind = TOK_ID;
        for (const KeywordEntry& keyword : kKeywords)
            if (tokenText == keyword.text) {
                tokenKind = keyword.kind;
                break;
            }
    } else if (isNumeric(curChar)) {
        bool isHex = false;
        if (curChar == '0') {
            tokenText += curChar;
            getNextCh();
        }
        // curChar can be 'x' only after the leading 0 taken above, as it would otherwise still be
        // a digit. An uppercase X does not match: "0X1" gives 0 and then the name X1.
        if (curChar == 'x') {
            isHex = true;
            tokenText += curChar;
            getNextCh();
        }
        tokenKind = TOK_INT;
        while (isNumeric(curChar) || (isHex && isHexadecimal(curChar))) {
            tokenText += curChar;
            getNextCh();
        }
        // A number needs a digit first, so "1." is one float while ".5" gives '.' and then the
        // integer 5.
        if (!isHex && curChar == '.') {
            tokenKind = TOK_FLOAT;
            tokenText += '.';
            getNextCh();
            while (isNumeric(curChar)) {
                tokenText += curChar;
                getNextCh();
            }
        }
        if (!isHex && (curChar == 'e' || curChar == 'E')) {
            tokenKind = TOK_FLOAT;
            tokenText += curChar;
            getNextCh();
            if (curChar == '-') {
                tokenText += curChar;
                getNextCh();
            }
            while (isNumeric(curChar)) {
                tokenText += curChar;
                getNextCh();
            }
        }
    } else if (curChar == '"' || curChar == '\'') {
        // Unclosed strings end at the end of the range.
        const char quote = curChar;
        // tokenText receives the contents without the quotes and with escapes resolved. An escape
        // reader must leave curChar on its last character, because the step at the end of the loop
        // passes it.
        getNextCh();
        while (curChar && curChar != quote) {
            if (curChar == '\\') {
                getNextCh();
                if (quote == '"')
                    readDoubleQuotedEscape();
                else
                    readSingleQuotedEscape();
            } else {
                tokenText += curChar;
            }
            getNextCh();
        }
        getNextCh();
        tokenKind = TOK_STRING;
    } else {
        // The signed value keeps bytes from 128 up negative, clear of ASCII and of the kinds from
        // TOK_ID on.
        tokenKind = static_cast<signed char>(curChar);
        // At the end nothing moves, so further calls keep giving TOK_EOF.
        if (curChar)
            getNextCh();
        // The longest operator wins: "<<=" starts as '<', becomes TOK_SHL with the second '<' and
        // TOK_SHL_ASSIGN with '='. When no pair fits, the character itself stays the kind.
        for (const OperatorPair& pair : kOperatorPairs)
            if (tokenKind == pair.first && curChar == pair.second) {
                tokenKind = pair.kind;
                getNextCh();
                for (const OperatorTriple& triple : kOperatorTriples)
                    if (tokenKind == triple.pairKind && curChar == triple.third) {
                        tokenKind = triple.kind;
                        getNextCh();
                        break;
                    }
                break;
            }
    }
    // The old end is saved before the new one replaces it. curChar is already the first character
    // after the token, at readPos - 2, so the token ends at readPos - 3: after "ab" in "ab+1",
    // readPos is 4 and tokenLast 1.
    prevTokenLast = tokenLast;
    tokenLast = readPos - 3;
    // Loops and calls lex their text again at every pass: the bytes read are work of the run.
    CScriptWork::Owe(static_cast<long>(readPos - startPos) * CScriptWork::kLexByteUnits);
}

void CScriptLex::readDoubleQuotedEscape()
{
    // Only \n means something; the quote, the backslash and every other character stand for
    // themselves (so \t is the letter t).
    tokenText += curChar == 'n' ? '\n' : curChar;
}

void CScriptLex::readSingleQuotedEscape()
{
    switch (curChar) {
    case 'a':
        tokenText += '\a';
        break;
    case 'n':
        tokenText += '\n';
        break;
    case 'r':
        tokenText += '\r';
        break;
    case 't':
        tokenText += '\t';
        break;
    case 'x': {
        // Exactly two characters, whatever they are; strtol reads their valid prefix.
        char digits[3] = { 0, 0, 0 };
        getNextCh();
        digits[0] = curChar;
        getNextCh();
        digits[1] = curChar;
        // \x41 collects "41" and gives 65, the letter A. curChar stays on the second digit for the
        // caller's step.
        tokenText += static_cast<char>(std::strtol(digits, nullptr, 16));
        break;
    }
    default:
        if (curChar >= '0' && curChar <= '7') {
            // The digit and exactly the next two characters, read as octal: a closing quote
            // taken here does not close the string.
            char digits[4] = { curChar, 0, 0, 0 };
            getNextCh();
            digits[1] = curChar;
            getNextCh();
            digits[2] = curChar;
            // \101 collects "101", octal for 65, the letter A.
            tokenText += static_cast<char>(std::strtol(digits, nullptr, 8));
        } else {
            tokenText += curChar; // the quote, the backslash and everything else
        }
        break;
    }
}
