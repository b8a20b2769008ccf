#pragma once
// The script language's lexer. The interpreter evaluates while it parses and pulls one token at
// a time from here; besides tokens it hands out the raw text between two positions (a function
// keeps its body as text and is lexed again at every call), sub-lexers over a range of the same
// buffer (loops replay their condition, body and step from them) and printable token names and
// line/column positions for error messages. Everything works on bytes; effect files arrive from
// other people, so any byte sequence is read without error: unclosed strings and comments end at
// the end of the range and unknown characters become one-character tokens.
#include <string>

enum ScriptToken {
    TOK_EOF = 0,
    TOK_ID = 256,
    TOK_INT,
    TOK_FLOAT,
    TOK_STRING,
    TOK_EQ,
    TOK_STRICT_EQ,
    TOK_NE,
    TOK_STRICT_NE,
    TOK_LE,
    TOK_SHL,
    TOK_SHL_ASSIGN,
    TOK_GE,
    TOK_SHR,
    TOK_USHR,
    TOK_SHR_ASSIGN,
    TOK_ADD_ASSIGN,
    TOK_SUB_ASSIGN,
    TOK_INC,
    TOK_DEC,
    TOK_AND_ASSIGN,
    TOK_LOGIC_AND,
    TOK_OR_ASSIGN,
    TOK_LOGIC_OR,
    TOK_XOR_ASSIGN,
    KW_IF,
    KW_ELSE,
    KW_DO,
    KW_WHILE,
    KW_FOR,
    KW_BREAK,
    KW_CONTINUE,
    KW_FUNCTION,
    KW_RETURN,
    KW_VAR,
    KW_TRUE,
    KW_FALSE,
    KW_NULL,
    KW_UNDEFINED,
    KW_NEW,
};

// Character classes work on signed bytes: bytes from 128 up belong to no class.
bool isWhitespace(char ch);
bool isNumeric(char ch);
bool isHexadecimal(char ch);
bool isAlpha(char ch);
// Every character numeric; the empty text counts as a number (array index 0).
bool isNumber(const std::string& text);
bool isIDString(const char* text);
bool isAlphaNum(const std::string& text);
// Replaces every occurrence of ch by the replacement, never searching inserted text again.
void replace(std::string& text, char ch, const char* replacement);

class CScriptLex {
public:
    // Lexes a private copy of the text up to its first NUL byte.
    explicit CScriptLex(const std::string& text);
    // Lexes [start, end) of the owner's buffer, which it borrows: the owner must outlive it.
    CScriptLex(CScriptLex* owner, int start, int end);
    ~CScriptLex();
    CScriptLex(const CScriptLex&) = delete;
    CScriptLex& operator=(const CScriptLex&) = delete;

    char curChar = 0;
    char peekChar = 0;
    int tokenKind = TOK_EOF;
    int tokenBegin = 0;
    int tokenLast = 0;
    int prevTokenLast = 0;
    std::string tokenText;

    void reset();
    // Moves on when the current token is the expected kind; otherwise raises
    // "Got <current> expected <expected> at (line: L, col: C)".
    void match(int expectedKind);
    static std::string getTokenStr(int kind);
    // The source text from start up to and including the previous token's last character.
    std::string getSubString(int start) const;
    // A sub-lexer over the same range as getSubString; the caller deletes it.
    CScriptLex* getSubLex(int start);
    // "(line: L, col: C)" of an index of the whole buffer; a negative index means prevTokenLast.
    std::string getPosition(int index = -1) const;

    void getNextCh();
    void getNextToken();

private:
    int CutEnd() const;
    void readDoubleQuotedEscape();
    void readSingleQuotedEscape();

    char* source = nullptr;
    int rangeBegin = 0;
    int rangeEnd = 0;
    bool ownsSource = false;
    int readPos = 0;
};
