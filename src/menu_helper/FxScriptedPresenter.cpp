/*
 * Prints each menu or panel request to the given stream and answers it from one script string.
 * PopUp splits the script into titles and lets the menu find their tag, while RunPanel hands the
 * script back whole as the path. Neither call uses the script up, so repeated requests get the
 * same script.
 */
#include "menu_helper/FxScriptedPresenter.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

std::unique_ptr<FxScriptedPresenter> FxScriptedPresenter::FromEnvironment(FILE* out)
{
    const char* script = std::getenv(kVariable);
    // A variable that is set but empty still makes a presenter, one that cancels.
    if (!script)
        return nullptr;
    return std::make_unique<FxScriptedPresenter>(script, out);
}

int FxScriptedPresenter::PopUp(const FxMenu& menu, const FxMenuPoint* at)
{
    if (at)
        std::fprintf(m_out, "menu %s at %d,%d\n", static_cast<const char*>(menu.GetTitle()), at->x, at->y);
    else
        std::fprintf(m_out, "menu %s at mouse\n", static_cast<const char*>(menu.GetTitle()));
    std::fputs(menu.Describe().c_str(), m_out);

    std::vector<std::string> titles;
    const std::string& script = m_script.str();
    // The <= gives a final slash one last empty title: "Menu/Soft" yields "Menu" and "Soft",
    // "Menu/" yields "Menu" and "".
    for (size_t start = 0; !script.empty() && start <= script.size();) {
        const size_t end = std::min(script.find('/', start), script.size());
        titles.push_back(script.substr(start, end - start));
        start = end + 1;
    }
    const int tag = titles.empty() ? 0 : menu.TagAt(titles);
    std::fprintf(m_out, "chosen %d\n", tag);
    return tag;
}

bool FxScriptedPresenter::RunPanel(const FxPanel& panel, CFxString& path)
{
    const CFxString& message = panel.message;
    const int lineEnd = message.Find('\n');
    std::fprintf(m_out, "panel %s %s\nin %s\ntypes", panel.save ? "save" : "open",
                 static_cast<const char*>(lineEnd < 0 ? message : message.Left(lineEnd)),
                 static_cast<const char*>(panel.folder));
    for (const CFxString& type : panel.types)
        std::fprintf(m_out, " %s", static_cast<const char*>(type));
    std::fputc('\n', m_out);
    if (m_script.IsEmpty()) {
        std::fputs("cancelled\n", m_out);
        // On a cancel the caller's path keeps its old value.
        return false;
    }
    std::fprintf(m_out, "chosen %s\n", static_cast<const char*>(m_script));
    path = m_script;
    return true;
}
