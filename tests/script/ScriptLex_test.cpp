/*
 * Pins down how CScriptLex cuts script text into tokens and reports where they stand. The
 * constructor already reads the first token; from there getNextToken or match moves on, and
 * tokenKind, tokenText and the begin and last indexes describe the current token until TOK_EOF.
 * Positions are indexes into the whole text, and a sub-lexer for a part of it keeps counting in
 * the same indexes. The last tests cover the free character and text helpers and very long runs of
 * comments.
 */
#include "script/ScriptException.h"
#include "script/ScriptLex.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

using Token = std::pair<int, std::string>;

// Every token of the text up to the end, with the text of identifiers, numbers and strings.
std::vector<Token> Tokens(const std::string& text)
{
    CScriptLex lex(text);
    std::vector<Token> tokens;
    // The guard ends the loop after 100 tokens, so a lexer that stops advancing fails the
    // comparison instead of hanging the test.
    for (int guard = 0; lex.tokenKind != TOK_EOF && guard < 100; ++guard) {
        tokens.emplace_back(lex.tokenKind, lex.tokenText);
        lex.getNextToken();
    }
    return tokens;
}

// Numbers: only a lower-case 0x starts a hexadecimal number, so 0X1F splits into 0 and the name
// X1F. An exponent takes a minus sign but no plus, so 1e+3 becomes 1e, '+' and 3. A number cannot
// start with a point, and a second point ends it.
TEST(ScriptLex, SplitsTextIntoTokens)
{
    // Strings: the two quote styles know different escapes, so \t is a tab in single quotes but a
    // plain t in double quotes. An octal escape takes three characters and \x takes two, whatever
    // they are: in '\0'x' the escape swallows 0'x, and the quote after that closes the string. An
    // unclosed string runs to the end of the text.
    struct Case {
        std::string text;
        std::vector<Token> tokens;
    };
    // Single-character tokens use the character's own value as their kind; the byte 0xC3 is a
    // negative char, hence -61. There is no token for >>>=, which gives >>> and then '='. A zero
    // byte ends the text, so the b after it is not read.
    const std::vector<Case> cases = {
        { "a//b\nc", { { TOK_ID, "a" }, { TOK_ID, "c" } } },
        { "a /* b", { { TOK_ID, "a" } } },
        { "a /* b */ c", { { TOK_ID, "a" }, { TOK_ID, "c" } } },
        { "0x1F", { { TOK_INT, "0x1F" } } },
        { "0X1F", { { TOK_INT, "0" }, { TOK_ID, "X1F" } } },
        { "0x", { { TOK_INT, "0x" } } },
        { "010 9", { { TOK_INT, "010" }, { TOK_INT, "9" } } },
        { "1.5e-3", { { TOK_FLOAT, "1.5e-3" } } },
        { "1e+3", { { TOK_FLOAT, "1e" }, { '+', "" }, { TOK_INT, "3" } } },
        { "2E5", { { TOK_FLOAT, "2E5" } } },
        { ".5", { { '.', "" }, { TOK_INT, "5" } } },
        { "1.2.3", { { TOK_FLOAT, "1.2" }, { '.', "" }, { TOK_INT, "3" } } },
        { "\"a\\tb\\n\\\"\\\\\"", { { TOK_STRING, "atb\n\"\\" } } },
        { "'a\\tb\\n\\r\\a\\'\\\\\\q'", { { TOK_STRING, "a\tb\n\r\a'\\q" } } },
        { "'\\x41\\101\\x4G'", { { TOK_STRING, std::string("AA\x04", 3) } } },
        { "'\\0'x'", { { TOK_STRING, std::string(1, '\0') } } },
        { "'a\tb' \"unclosed", { { TOK_STRING, "a\tb" }, { TOK_STRING, "unclosed" } } },
        { "If WHILE while", { { TOK_ID, "If" }, { TOK_ID, "WHILE" }, { KW_WHILE, "while" } } },
        { "if else do for break continue function return var true false null undefined new",
          { { KW_IF, "if" }, { KW_ELSE, "else" }, { KW_DO, "do" }, { KW_FOR, "for" }, { KW_BREAK, "break" },
            { KW_CONTINUE, "continue" }, { KW_FUNCTION, "function" }, { KW_RETURN, "return" },
            { KW_VAR, "var" }, { KW_TRUE, "true" }, { KW_FALSE, "false" }, { KW_NULL, "null" },
            { KW_UNDEFINED, "undefined" }, { KW_NEW, "new" } } },
        { "\xC3", { { -61, "" } } },
        { "$#", { { '$', "" }, { '#', "" } } },
        { "== === != !== <= << <<= >= >> >>> >>= >>>=",
          { { TOK_EQ, "" }, { TOK_STRICT_EQ, "" }, { TOK_NE, "" }, { TOK_STRICT_NE, "" }, { TOK_LE, "" },
            { TOK_SHL, "" }, { TOK_SHL_ASSIGN, "" }, { TOK_GE, "" }, { TOK_SHR, "" }, { TOK_USHR, "" },
            { TOK_SHR_ASSIGN, "" }, { TOK_USHR, "" }, { '=', "" } } },
        { "+= -= ++ -- &= && |= || ^= = < > ! & | ^",
          { { TOK_ADD_ASSIGN, "" }, { TOK_SUB_ASSIGN, "" }, { TOK_INC, "" }, { TOK_DEC, "" },
            { TOK_AND_ASSIGN, "" }, { TOK_LOGIC_AND, "" }, { TOK_OR_ASSIGN, "" }, { TOK_LOGIC_OR, "" },
            { TOK_XOR_ASSIGN, "" }, { '=', "" }, { '<', "" }, { '>', "" }, { '!', "" }, { '&', "" },
            { '|', "" }, { '^', "" } } },
        { std::string("a\0b", 3), { { TOK_ID, "a" } } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Tokens(c.text), c.tokens) << c.text;
}

TEST(ScriptLex, PrintsTokenKinds)
{
    // Characters from 33 to 127 print in quotes; other values without a name print as ?[n]. Both
    // right shifts print as >>, so an error message does not tell them apart.
    const std::vector<std::pair<int, std::string>> cases = {
        { TOK_EOF, "EOF" }, { TOK_ID, "ID" }, { TOK_INT, "INT" }, { TOK_FLOAT, "FLOAT" },
        { TOK_STRING, "STRING" }, { TOK_STRICT_NE, "!==" }, { TOK_SHR, ">>" }, { TOK_USHR, ">>" },
        { TOK_OR_ASSIGN, "|=" }, { TOK_LOGIC_OR, "||" }, { KW_UNDEFINED, "undefined" }, { KW_NEW, "new" },
        { '+', "'+'" }, { 33, "'!'" }, { 127, "'\x7F'" }, { 32, "?[32]" }, { 1, "?[1]" }, { 128, "?[128]" },
        { 255, "?[255]" }, { 295, "?[295]" }, { 300, "?[300]" }, { -61, "?[-61]" },
    };
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(CScriptLex::getTokenStr(kind), text) << kind;
}

TEST(ScriptLex, ReportsLineAndColumn)
{
    CScriptLex lex("ab\ncd");
    EXPECT_EQ(lex.getPosition(0), "(line: 1, col: 1)");
    EXPECT_EQ(lex.getPosition(1), "(line: 1, col: 2)");
    EXPECT_EQ(lex.getPosition(3), "(line: 2, col: 0)");
    EXPECT_EQ(lex.getPosition(4), "(line: 2, col: 1)");
    EXPECT_EQ(lex.getPosition(50), "(line: 2, col: 47)");
    lex.getNextToken(); // cd current, ab previous
    EXPECT_EQ(lex.tokenBegin, 3);
    EXPECT_EQ(lex.tokenLast, 4);
    EXPECT_EQ(lex.prevTokenLast, 1);
    // Here -1 stands for the end of the previous token, index 1, which is column 2.
    EXPECT_EQ(lex.getPosition(-1), "(line: 1, col: 2)");
}

TEST(ScriptLex, MatchNamesBothTokensAndThePosition)
{
    CScriptLex lex("a = 1;\n\n  b c");
    lex.match(TOK_ID);
    lex.match('=');
    lex.match(TOK_INT);
    lex.match(';');
    lex.match(TOK_ID);
    try {
        // The current token is c at index 12. Its line starts at index 8, so the message says
        // column 4.
        lex.match(';');
        FAIL() << "no error";
    } catch (CScriptException* e) {
        // Script errors are thrown as pointers, so the handler has to delete them; the unique_ptr
        // does so even if a check leaves early.
        std::unique_ptr<CScriptException> owned(e);
        EXPECT_EQ(e->text, "Got ID expected ';' at (line: 3, col: 4)");
    }
    EXPECT_EQ(lex.tokenText, "c"); // stays on the current token
}

TEST(ScriptLex, ResetReplaysTheSameTokens)
{
    CScriptLex lex("x = y + 'z';");
    std::vector<Token> first;
    while (lex.tokenKind != TOK_EOF) {
        first.emplace_back(lex.tokenKind, lex.tokenText);
        lex.getNextToken();
    }
    lex.getNextToken(); // past the end it stays at EOF
    EXPECT_EQ(lex.tokenKind, TOK_EOF);
    lex.reset();
    std::vector<Token> second;
    while (lex.tokenKind != TOK_EOF) {
        second.emplace_back(lex.tokenKind, lex.tokenText);
        lex.getNextToken();
    }
    EXPECT_EQ(first, second);
}

TEST(ScriptLex, SubLexerUsesTheOwnersIndexes)
{
    CScriptLex lex("f = 1;\nwhile (i < 3) { i = i + 1; }");
    while (lex.tokenKind != '{')
        lex.getNextToken();
    const int bodyBegin = lex.tokenBegin;
    while (lex.tokenKind != '}')
        lex.getNextToken();
    lex.getNextToken(); // the body's "}" is now the previous token
    EXPECT_EQ(lex.getSubString(bodyBegin), "{ i = i + 1; }");

    // getSubLex hands over a new lexer that the caller must delete. Like getSubString, it ends
    // with the previous token, which is why the owner had to step past "}" first.
    std::unique_ptr<CScriptLex> body(lex.getSubLex(bodyBegin));
    EXPECT_EQ(body->tokenKind, '{');
    EXPECT_EQ(body->tokenBegin, bodyBegin);
    body->getNextToken();
    EXPECT_EQ(body->tokenText, "i");
    EXPECT_EQ(body->getPosition(body->tokenBegin), "(line: 2, col: 16)");
    std::vector<int> kinds;
    while (body->tokenKind != TOK_EOF) {
        kinds.push_back(body->tokenKind);
        body->getNextToken();
    }
    EXPECT_EQ(kinds, (std::vector<int> { TOK_ID, '=', TOK_ID, '+', TOK_INT, ';', '}' }));
    // A reset returns to the start of the body, not to the start of the whole text.
    body->reset();
    EXPECT_EQ(body->tokenKind, '{');
}

TEST(ScriptLex, ClassifiesCharactersAndTexts)
{
    EXPECT_TRUE(isWhitespace('\r'));
    EXPECT_FALSE(isWhitespace('\v'));
    EXPECT_TRUE(isHexadecimal('F'));
    EXPECT_FALSE(isHexadecimal('g'));
    EXPECT_TRUE(isAlpha('_'));
    EXPECT_FALSE(isAlpha(static_cast<char>(0xC3)));
    // An empty text passes isNumber and isAlphaNum, as no character in it fails, but it is not an
    // identifier. Callers that need at least one digit must check for that themselves.
    EXPECT_TRUE(isNumber(""));
    EXPECT_TRUE(isNumber("0123"));
    EXPECT_FALSE(isNumber("-1"));
    EXPECT_TRUE(isIDString("_a1"));
    EXPECT_FALSE(isIDString("1a"));
    EXPECT_FALSE(isIDString(""));
    EXPECT_TRUE(isAlphaNum(""));
    EXPECT_TRUE(isAlphaNum("a1"));
    EXPECT_FALSE(isAlphaNum("a-1"));

    std::string text = "a.b.c";
    // The replacement contains the character searched for. The search has to go on behind the
    // inserted text, or it would find its own dots for ever.
    replace(text, '.', "..");
    EXPECT_EQ(text, "a..b..c");
}

TEST(ScriptLex, ManyCommentsInARowDoNotExhaustTheStack)
{
    std::string text;
    // Skipping each comment with a nested call would need 200000 stack frames. The guard in Tokens
    // is no obstacle, since it counts tokens and there is only one.
    for (int i = 0; i < 200000; ++i)
        text += "//\n";
    text += "x";
    EXPECT_EQ(Tokens(text), (std::vector<Token> { { TOK_ID, "x" } }));
}

} // namespace
