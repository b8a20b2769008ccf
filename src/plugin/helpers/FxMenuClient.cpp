#include "plugin/helpers/FxMenuClient.h"

#include "foundation/FxExchangeFile.h"
#include "foundation/FxExchangeLock.h"
#include "foundation/FxRoot.h"
#include "plugin/FxLocations.h"
#include "plugin/helpers/FxPlatform.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

const char* const lpFxUI = "/System/UI/VelquinFxUI.app/Contents/MacOS/VelquinFxUI";

namespace {

// Screen positions arrive as floats; they are truncated toward zero, and values no int holds
// (no screen has them) become 0.
int ToScreen(float value)
{
    if (!std::isfinite(value) || value <= -2147483648.0f || value >= 2147483648.0f)
        return 0;
    return static_cast<int>(value);
}

// The kind's letter of a command: "E", "T" or "S" for the effect, transition and gradient-map
// kinds as the caller spells them; null for any other kind.
const char* KindLetter(const char* kind, const char* effect, const char* transition, const char* tarle)
{
    if (!kind)
        return nullptr;
    if (std::strcmp(kind, effect) == 0)
        return "E";
    if (std::strcmp(kind, transition) == 0)
        return "T";
    if (std::strcmp(kind, tarle) == 0)
        return "S";
    return nullptr;
}

std::chrono::milliseconds g_helperLimit = std::chrono::minutes(5);

// Runs the helper with the command text and second argument; the answer text.
bool AskHelper(const std::string& command, const char* argument, std::string& answer)
{
    return FxRunForAnswer({FxMenuHelperPath().str(), command, argument ? argument : ""}, FxExchangePath("sel.qivo"),
        answer, FxChildWait{g_helperLimit, FxUserCancelled});
}

// A menu request whose answer must name a readable file; 1 with the path in `text`.
int AskForPath(const std::string& command, CFxString& text)
{
    std::string answer;
    if (!AskHelper(command, text, answer) || answer.empty() || !FxCanRead(answer.c_str()))
        return 0;
    text = answer.c_str();
    return 1;
}

} // namespace

CFxString FxMenuHelperPath() { return FxRootPath(FxShellHost::lpServersLocation) + lpFxUI; }

CFxString FxExchangePath(const char* name) { return FxUserExchangeFile(name).c_str(); }

std::string FxMenuCommandText(const char* letters, bool position, int x, int y)
{
    std::string text = letters ? letters : "";
    if (position) {
        char suffix[32];
        const int length = std::snprintf(suffix, sizeof suffix, "%08X%08X", static_cast<unsigned>(x),
            static_cast<unsigned>(y));
        if (length == 16)
            text += std::string("xxxxxx") + suffix;
    }
    return text;
}

bool FxCanRead(const char* path)
{
    if (!path || !*path)
        return false;
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

std::chrono::milliseconds FxHelperLimit() { return g_helperLimit; }

void FxSetHelperLimit(std::chrono::milliseconds limit) { g_helperLimit = limit; }

bool FxRunForAnswer(const std::vector<std::string>& arguments, const CFxString& answerFile, std::string& answer,
    const FxChildWait& wait)
{
    answer.clear();
    // One exchange from the stale answer's removal to the answer's: another host of this user
    // waits for it, as long as this wait may last.
    const FxExchangeLock exchange(wait.limit, wait.giveUp);
    if (exchange.refused())
        return false;
    // A stale answer (an earlier crash, another user's file) must never be taken for this one.
    unlink(answerFile);
    const timespec started = FxFileClockNow();
    // A program that had to be ended answered nothing, whatever it left.
    int status = -1;
    if (!FxRunProgram(arguments, wait, &status))
        return false;
    if (status == FX_EXIT_ANSWER_NOT_WRITTEN) {
        // The user chose, and the choice is lost on the way: say so rather than do nothing.
        unlink(answerFile);
        FxShowAlert("Your choice could not be handed back to the plug-in: its answer file could not be written "
                    "(the disk may be full). Please try again.");
        return false;
    }
    std::string bytes;
    if (!FxReadAnswerFile(answerFile, FX_ANSWER_MAX, started, bytes))
        return false;
    unlink(answerFile);
    // The last byte is the terminator, whatever it holds; the text ends at the first NUL.
    bytes.back() = '\0';
    answer.assign(bytes.c_str());
    return true;
}

int TrackExtPopupMenu(CFxString& folder, const char* kind, float x, float y, int, const char*, int)
{
    const char* letter = KindLetter(kind, ".QIVA", ".QIVT", ".QIVS");
    const std::string letters = letter ? std::string(letter) + "S" : "";
    return AskForPath(FxMenuCommandText(letters.c_str(), true, ToScreen(x), ToScreen(y)), folder);
}

int TrackExtRecentMenu(CFxString& base, float x, float y)
{
    return AskForPath(FxMenuCommandText("UR", true, ToScreen(x), ToScreen(y)), base);
}

int TrackExtPluginMenu(CFxString& text, float x, float y)
{
    return AskForPath(FxMenuCommandText("TP", true, ToScreen(x), ToScreen(y)), text);
}

int doExtMMenu(int, int x, int y, const char* folder, const char* kind, CFxString& path)
{
    const char* letter = KindLetter(kind, ".QIVA", ".QIVT", ".QIVS");
    const std::string letters = letter ? std::string(letter) + "M" : "";
    std::string answer;
    if (!AskHelper(FxMenuCommandText(letters.c_str(), true, x, y), folder, answer) || answer.empty())
        return 0;
    static constexpr char kCommand[] = "Command:";
    if (answer.compare(0, sizeof kCommand - 1, kCommand) == 0) {
        // Four decimal digits after the colon; anything else is no command.
        const std::string digits = answer.substr(sizeof kCommand - 1, 4);
        int number = 0;
        for (char c : digits) {
            if (c < '0' || c > '9')
                return 0;
            number = number * 10 + (c - '0');
        }
        return digits.size() == 4 && number >= 101 && number <= 108 ? number : 0;
    }
    if (!FxCanRead(answer.c_str()))
        return 0;
    path = answer.c_str();
    return 1001;
}

bool doExtLoad(const char* folder, const char* kind, CFxString& path)
{
    const char* letter = KindLetter(kind, "QIVA", "QIVT", "QIVS");
    const std::string command = letter ? std::string(letter) + "L" : "";
    std::string answer;
    if (!AskHelper(command, folder, answer) || answer.empty() || !FxCanRead(answer.c_str()))
        return false;
    path = answer.c_str();
    return true;
}

bool doExtSave(const char* folder, const char* kind, CFxString& path)
{
    const char* letter = KindLetter(kind, "qiva", "qivt", "qivs");
    const std::string command = letter ? std::string(letter) + "W" : "";
    std::string answer;
    if (!AskHelper(command, folder, answer))
        return false;
    path = answer.c_str();
    return true;
}
