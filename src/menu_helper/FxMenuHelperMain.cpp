/*
 * Carries one request from the command line to the answer file. The arguments are logged and
 * checked, the command is parsed, and its action letter picks one CFxMenuHelper call whose outcome
 * is reduced to result and text. The closing step looks at those two alone: a positive result with
 * non-empty text is written, anything else deletes the file. Only the early return for empty
 * arguments bypasses it.
 */
#include "menu_helper/FxMenuHelperMain.h"

#include "menu_helper/FxMenuCommand.h"
#include "menu_helper/FxMenuHelper.h"
#include "menu_helper/FxResultFile.h"

#include "foundation/FxExchangeFile.h"

#include <cerrno>
#include <cstring>

namespace {

constexpr unsigned kAllMainRows = 63;
constexpr int kPresetDepth = 3;
// These limits repeat the numbering inside CFxMenuHelper (rows 101 to 106, paths from 1000) and
// must change with it.
constexpr int kFirstMainRow = 101;
constexpr int kLastMainRow = 106;
constexpr int kFirstPathTag = 1000;

// The four letters after the extension's dot, as the panels take a file type ("QIVT").
CFxString PanelType(const CFxString& extension, bool lowerCase)
{
    CFxString type = extension.Mid(1, 4);
    if (lowerCase)
        type.MakeLower();
    return type;
}

void PrintLine(FILE* diagnostics, const CFxString& text)
{
    std::fputs(text, diagnostics);
    std::fputc('\n', diagnostics);
}

} // namespace

int FxMenuHelperMain(int argc, const char* const argv[], FxMenuPresenter& presenter, FILE* diagnostics)
{
    // Arguments 0 to 4 where given; 3 and 4 are read and not used.
    CFxString args[5];
    for (int i = 0; i < argc && i < 5; ++i)
        args[i] = argv[i];
    for (int i = 0; i < 3; ++i)
        PrintLine(diagnostics, args[i]);
    const CFxString& command = args[1];
    const CFxString& target = args[2];
    if (command.IsEmpty() || target.IsEmpty())
        return 0;

    FxMenuCommand parsed = ParseMenuCommand(command, diagnostics);
    // The panels want the type without its dot; the preset menus match and cut off the extension
    // with the dot included.
    if (parsed.action == 'L' || parsed.action == 'W')
        parsed.extension = PanelType(parsed.extension, parsed.action == 'W');

    CFxMenuHelper helper(presenter);
    int result = 0;
    // The Track calls read their input from text and overwrite it on a choice, so they get a copy
    // of target. With nothing chosen it still holds the target, and only result shows that there
    // is no answer.
    CFxString text = target;
    CFxString path;
    if (parsed.action == 'M') {
        const int tag = helper.doMMenu(kAllMainRows, parsed.x, parsed.y, target, parsed.extension, path);
        PrintLine(diagnostics, command);
        PrintLine(diagnostics, parsed.extension);
        if (tag >= kFirstMainRow && tag <= kLastMainRow) {
            // Row 101 becomes "Command:0101".
            text.Format("Command:%04u", static_cast<unsigned>(tag));
            result = tag;
        } else if (tag >= kFirstPathTag) {
            text = path;
            result = tag;
        }
    } else {
        PrintLine(diagnostics, command);
        PrintLine(diagnostics, parsed.extension);
        switch (parsed.action) {
        case 'S':
            result = helper.TrackPopupMenu(text, parsed.extension, parsed.x, parsed.y, kPresetDepth);
            break;
        case 'R':
            result = helper.TrackRecentMenu(text, parsed.x, parsed.y);
            break;
        case 'P':
            result = helper.TrackPluginMenu(text, parsed.x, parsed.y);
            break;
        case 'L':
            result = parsed.kind == 'S' ? helper.doLoadS(target, path)
                                        : helper.doLoad(target, parsed.extension, path);
            break;
        case 'W':
            result = helper.doSave(target, parsed.extension, path);
            break;
        default:
            break;
        }
        // The panel calls answer in path, the Track calls already in text.
        if ((parsed.action == 'L' || parsed.action == 'W') && result == 1)
            text = path;
    }

    int status = 0;
    // An unknown action letter leaves result at 0 and so ends in the deletion too.
    if (result < 1 || text.IsEmpty()) {
        FxDeleteResultFile();
    } else if (!FxWriteResultFile(text)) {
        // The choice is lost: nothing stale may stand for it, and the plug-in must hear of it.
        const int error = errno;
        // errno was copied above because this call may change it.
        FxDeleteResultFile();
        std::fprintf(diagnostics, "cannot write %s\n", static_cast<const char*>(FxResultFilePath()));
        std::fprintf(stderr, "VelquinFxUI: the choice cannot be handed back: %s cannot be written (%s)\n",
            static_cast<const char*>(FxResultFilePath()), std::strerror(error));
        status = FX_EXIT_ANSWER_NOT_WRITTEN;
    }
    std::fflush(diagnostics);
    return status;
}
