#pragma once
// The one error type of the script language. The lexer, the values and the interpreter raise
// it as a pointer to a heap object (`throw new CScriptException(...)`); whoever catches it owns
// it and deletes it. Nothing outside the script folder ever sees one: the effect bridge catches
// them all and answers with its fallback values.
#include <string>

class CScriptException {
public:
    explicit CScriptException(const std::string& exceptionText) : text(exceptionText) {}

    std::string text;
};
