// What the engine tells a host about the loaded effect (names, folders, capabilities, help
// texts), and the user-interface hooks of the effect interface, which the render engine
// answers with fixed values as it has no user interface of its own.
#include "controls/FxTopicParser.h"
#include "effect/FxHostProfile.h"
#include "engine/FxEngine.h"
#include "shader/EffectParams.h"
#include "shader/ParamInfo.h"

#include <cctype>
#include <cstddef>
#include <cstring>
#include <iterator>

namespace {

// The host's own help texts for the fixed controls of its panel, by ID.
struct FixedHelp {
    unsigned int id;
    const char* text;
};

const char kKeyframeHelp[] = "To vary this effect control over time, click its stopwatch icon to set keyframes. "
                             "Right-click to clear keyframes. For a keyframing tutorial, click the Help button above.";
const char kPositionHelp[] = "To set a position, enter X and Y coordinates OR drag the orange handle's center. "
                             "To move ONLY horizontally/vertically, Shift-drag. ";

// GetParamHelpString searches this table by exact ID before it looks at the effect's parameters,
// so an entry here wins over parameter text that would answer to the same ID. All sixteen IDs from
// 0x10010 to 0x1001F are listed, so the topic help of a parameter with ID 0x10 is not reached
// through them.
const FixedHelp kFixedHelp[] = {
    {0x10001, "Click this FX icon to choose a preset that will alter only the section's controls. Mix presets "
              "from several sections to quickly and easily try hundreds of effects."},
    {0x10002, kKeyframeHelp},
    {0x10003, "To alter the opacity, enter a value from 0 to 100 in the text box OR drag the color box left/right."},
    {0x10004, "To alter the opacity, enter a value from 0 to 255 in the text box OR drag the color box left/right."},
    {0x10005, "Choose colors with the Eyedropper tool. Click the Eyedropper tool, then click in preview -- or "
              "anywhere else on your monitor!"},
    {0x10006, "To choose a color in the standard color picker, click the Color palette, which includes an Other "
              "button for custom colors."},
    {0x10007, "To alter the color or opacity of a single control point (thus only part of the border width), "
              "first click on the point to activate it. It will then be outlined in red. Then choose a color or "
              "alter the Opacity. You can drag the three control points left or right to further fine-tune the "
              "border. To alter the color or opacity of the entire border, Alt-click in the color palette, with "
              "the eyedropper or Alt-drag the Opacity box."},
    {0x10010, "Click here to choose tarle file. A separate Library window will then open. Click on any Tarle "
              "subfolder in the Library's left pane, then double-click any tarle to load it. Alt-click to get a "
              "standard Open dialog box."},
    {0x10011, "Quickly choose a tarle you have used recently."},
    {0x10012, "Moving or rotating certain tarles may reduce the range of grayscales in the visible frame. To "
              "compensate, turn on the Auto-Adjust button."},
    {0x10013, "Oversize to Spin - turn on if you are using an iris-like tarle to keep the tarle size consistent "
              "during spins"},
    {0x10014, "Click to re-center a moved tarle."},
    {0x10015, "Click to remove rotation from a rotated tarle."},
    {0x10016, "Flip the tarle horizontally."},
    {0x10017, "Flip the tarle vertically."},
    {0x10018, "Turn on to reverse (invert) the effect."},
    {0x10019, kPositionHelp},
    {0x1001A, kPositionHelp},
    {0x1001B, "To rotate the tarle, enter a rotation value in the R box OR drag the outer ring of the orange "
              "handle in the tarle file image."},
    {0x1001C, ""},
    {0x1001D, ""},
    {0x1001E, ""},
    {0x1001F, ""},
};

const char kPresetHint[] = "To choose a handy preset, click the adjacent Presets button.";
// Starts with a space because it is appended straight after kPresetHint; kKeyHint starts with one
// because it follows the parameter's own help.
const char kProgressKeyHint[] = " Click the stopwatch icon to open a Keyframes window where you can adjust the "
                                "bezier curves or add additional keyframes. Right-click to clear keyframes. For a "
                                "keyframing tutorial, click the Help button above.";
const char kKeyHint[] = " To keyframe this control over time, click the stopwatch at left.";

// The cast matters: isalnum is undefined for negative values, which a plain char can hold for
// bytes above 127.
bool IsWordCharacter(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Help texts of a main progress control speak of percent: "to 1" becomes "to 100" where it
// stands as words of its own, so "to 10" or "into 1" are left as written.
CFxString PercentText(const CFxString& help)
{
    const std::string& text = help.str();
    std::string result;
    // Text is copied in runs: from marks the first character of the source not yet copied. The
    // search runs over the source, not the result, so the added zeros are never matched again.
    size_t from = 0;
    for (size_t at = text.find("to 1"); at != std::string::npos; at = text.find("to 1", at + 1)) {
        const size_t end = at + 4;
        const bool startsWord = at == 0 || !IsWordCharacter(text[at - 1]);
        // A full stop ends the number unless a digit follows it. "from 0 to 1." becomes "from 0 to
        // 100.", while "to 1.5" stays as it is.
        const bool endsWord = end == text.size()
            || (!IsWordCharacter(text[end])
                && !(text[end] == '.' && end + 1 < text.size() && std::isdigit(static_cast<unsigned char>(text[end + 1]))));
        // A rejected match leaves from alone, so its characters are copied with the next run or by
        // the final append.
        if (!startsWord || !endsWord)
            continue;
        result.append(text, from, end - from);
        result += "00";
        from = end;
    }
    result.append(text, from, std::string::npos);
    return CFxString(result);
}

} // namespace

// ---- Information -------------------------------------------------------------------------

CFxString CFxEngine::GetEffectFileName() const { return m_strEffectPath; }

CFxString CFxEngine::GetLoadedEffectName() const { return m_Render.GetEffectName(); }

CFxString CFxEngine::GetLoadedEffectFolder() const { return m_Render.GetEffectFolder(); }

CFxString CFxEngine::GetLoadedEffectPresets() const
{
    // The suffix goes onto a local string, and only when both the host number and the effect's own
    // flag ask for it; otherwise the plain folder name is returned. With host 1 and "auto_ap"
    // among the flags, "Blur" becomes "Blur AP".
    CFxString folder = m_Render.GetPresetsFolder();
    const CFxString& flags = m_Render.GetEffectFlags();
    if (FxHostProfile::g_NLE == 1 && flags.Find(CFxString("auto_ap")) >= 0)
        folder += " AP";
    else if (FxHostProfile::g_NLE == 2 && flags.Find(CFxString("auto_ae")) >= 0)
        folder += " AE";
    return folder;
}

CFxString CFxEngine::GetLoadedEffectHelp() const { return m_Render.GetEffectHelpFile(); }

CFxString CFxEngine::GetLoadedEffectInfo() const { return m_Render.GetEffectDescription(); }

CFxString CFxEngine::GetLoadedEffectCaps() const
{
    // An effect without a name gives an empty string rather than a label with nothing after it.
    const CFxString name = GetLoadedEffectName();
    return name.IsEmpty() ? CFxString() : "Effect: " + name + "\r\n";
}

unsigned long long CFxEngine::GetLoadedEffectCapsULL() const
{
    // Media capabilities fill the upper 32 bits and the effect type the lower ones. Widening
    // before the shift keeps the upper half: media value 2 with type 5 gives 0x200000005.
    return (static_cast<unsigned long long>(m_Render.GetEffectMediaCaps()) << 32) | m_Render.GetEffectType();
}

int CFxEngine::GetLoadedEffectTilingCaps() const { return static_cast<int>(m_Render.GetEffectTilingCaps()); }

int CFxEngine::GetVersion() { return FX_ENGINE_VERSION; }

int CFxEngine::GetInputCount() const { return static_cast<int>(m_Render.GetAvailableInputsCount()); }

// One output is counted on top of the process outputs, so an effect that has none of those reports
// 1.
int CFxEngine::GetOutputCount() const { return static_cast<int>(m_Render.GetProcessOutputsCount()) + 1; }

CFxString CFxEngine::GetParamHelpString(unsigned int id) const
{
    // Keyframe hints are dropped for host 4 and whenever filter-mode bit 0x800 is set. This one
    // decision governs both the fixed stopwatch text and the hints appended to parameter help.
    const bool keyHints = FxHostProfile::g_NLE != 4 && !(m_nFilterMode & 0x800);
    if (id == 0x10002 && !keyHints)
        return CFxString();
    for (const FixedHelp& fixed : kFixedHelp)
        if (fixed.id == id)
            return CFxString(fixed.text);

    const CEffectParams* table = m_Render.GetEffectParameters();
    if (!table)
        return CFxString();
    // The low four bits select a control within a parameter's block of sixteen IDs, so 0x123 looks
    // up parameter 0x120. A parameter answers only if its own ID has those bits clear.
    const uint32_t base = id & ~0xFu;
    const uint64_t count = table->GetParamsCount();
    for (uint64_t index = 0; index < count; ++index) {
        const SParamInfo info = table->GetParamAt(index);
        if (info.id == base) {
            // Help for the two random kinds can hold two texts split by the first line break: even
            // IDs get the part before it, odd IDs the part after. With "Seed\nAuto" on parameter
            // 0x120, 0x120 gives "Seed" and 0x121 gives "Auto". Without a break, or with one at
            // the very start, both get the whole text.
            if (info.controlKind == kControlKind_Random || info.controlKind == kControlKind_AutoRandom) {
                const int lineBreak = info.help.Find('\n');
                if (lineBreak < 1)
                    return info.help;
                return (id & 1) ? info.help.Mid(lineBreak + 1) : info.help.Left(lineBreak);
            }
            // Hints are added only for parameters with flag 0x4 set; the rest return their help
            // untouched.
            if (!(info.paramFlags & 0x4))
                return info.help;
            if (info.progressKind == 2) {
                // The percent rewrite must run before the hints are appended, so that it touches
                // only the effect's own wording.
                CFxString help = FxHostProfile::percent ? PercentText(info.help) : info.help;
                help += kPresetHint;
                if (keyHints)
                    help += kProgressKeyHint;
                return help;
            }
            return keyHints ? info.help + kKeyHint : info.help;
        }
        // IDs 0x10000 above a parameter's block ask for its topic help: 0x10120 leads to the topic
        // text of parameter 0x120, from which the parser extracts the help part.
        if (info.id + 0x10000u == base) {
            CFxTopicParser parser;
            parser.ParseString(info.topic.str());
            return CFxString(parser.m_strHelp);
        }
    }
    return CFxString();
}

int CFxEngine::GetGraphMode(int id)
{
    const CEffectParams* table = m_Render.GetEffectParameters();
    if (table) {
        const uint32_t base = static_cast<uint32_t>(id) & ~0xFu;
        const uint64_t count = table->GetParamsCount();
        for (uint64_t index = 0; index < count; ++index) {
            const SParamInfo info = table->GetParamAt(index);
            // A parameter flagged "float_only" reports 0 whatever the host's percent setting is.
            // An unknown ID, or no parameter table, falls through to that setting.
            if (info.id == base)
                return info.flagsText.Find(CFxString("float_only")) >= 0 ? 0 : FxHostProfile::percent;
        }
    }
    return FxHostProfile::percent;
}

// ---- User-interface hooks ----------------------------------------------------------------

bool CFxEngine::IsSupportingDefLoad() const { return true; }

void CFxEngine::Twirl() {}

tagDialogRetryData CFxEngine::OnDefLoad(char***) { return tagDialogRetryData(); }

bool CFxEngine::RetryOnLoad(tagDialogRetryData& retry, void* block, int*, int)
{
    // The path is stored before the null test, so a retry without a block still receives it, with
    // m_Data left as it was.
    retry.m_sPath = m_strEffectPath;
    if (!block)
        return true;
    // The block's own size word says how many bytes its buffer holds; anything that is not
    // an instance block is taken only as far as every block buffer reaches (32 KB).
    size_t length = 0x8000;
    if (FxHeaderWord(block, 0) == kFxFileMagic) {
        const uint32_t total = FxHeaderWord(block, offsetof(tagFX_FILE_HEADER, totalSize));
        // The stated size is believed only between the header size and the capacity of m_Data,
        // which bounds the copy below. A size outside that range falls back to 0x8000 bytes, so
        // the caller's buffer must be readable that far.
        if (total >= FX_BLOCK_HEADER_SIZE && total <= sizeof retry.m_Data)
            length = total;
    }
    // Clearing first makes the bytes past a short block read as zero instead of keeping data from
    // an earlier load.
    std::memset(retry.m_Data, 0, sizeof retry.m_Data);
    std::memcpy(retry.m_Data, block, length);
    return true;
}

int CFxEngine::GetUISize(int kind)
{
    if (kind == 0 || kind == 1)
        return 310;
    return kind == 2 ? 302 : 0;
}

void CFxEngine::DeleteUI() {}

int CFxEngine::CreateUI(char***, tagPOINT) { return 1; }

int CFxEngine::Get3DCaps(_FX3DCAPS& caps) { return static_cast<int>(m_Render.Get3DCaps(&caps)); }

double CFxEngine::GetLastRenderTime() { return m_fLastRenderTime; }

int CFxEngine::OnMenuMessage(unsigned long long, long long) { return 1; }

void CFxEngine::SetUIHeight(int) {}

int CFxEngine::UseAdvLS() { return 1; }

// Tests the same bit that suppresses keyframe hints in GetParamHelpString, but not the host: host
// 4 loses the hints and still gets 1 here.
int CFxEngine::UseKeyframer() { return (m_nFilterMode & 0x800) ? 0 : 1; }

int CFxEngine::AdvDialog(int*, int&, int) { return 0; }

int CFxEngine::SectionMenu(int, char***) { return 0; }

void CFxEngine::SaveGlobals() { UpdateInData(); }

int CFxEngine::GetHelpName(CFxString& name, unsigned int topic, tagPOINT, int)
{
    static const char* const kPages[] = {"help.htm", "dc.htm", "bt01.htm", "k01.htm", "help.htm", "bt01.htm",
        "help.htm", "help.htm", "prefs01.htm", "byb01.htm", "bt01.htm", "bt01.htm", "help.htm", "help.htm",
        "dc.htm", "cd01.htm", "sfe02.htm", "sfe01.htm"};
    // The low 16 bits index the page table, and an index past its end gives the general page. An
    // upper half of 0x0100 then overrides the choice: topic 0x01000002 first selects "bt01.htm"
    // and ends as "k01.htm".
    const unsigned int page = topic & 0xFFFF;
    name = page < std::size(kPages) ? kPages[page] : "help.htm";
    if ((topic & 0xFFFF0000u) == 0x01000000u)
        name = "k01.htm";
    return 1;
}

int CFxEngine::GetParamList(int* ids, int& count, int kinds)
{
    // Zeroed before the checks, so a refused call also leaves count at 0, matching the return
    // value.
    count = 0;
    const int n = GetNumParams();
    if (n == 0 || !ids || kinds == 0 || n > 128)
        return 0;
    for (int index = 0; index < n; ++index) {
        const int id = GetParamID(index);
        // IDs below 16 are the engine's own, and the range 0xFE00 to 0xFF7F holds groups. In
        // kinds, bit 1 asks for ordinary parameters, 8 for the engine's own and 0x10 for groups;
        // they combine, so 9 lists everything but groups.
        const bool system = id < 16;
        const bool group = id >= 0xFE00 && id <= 0xFF7F;
        if (((kinds & 1) && !system && !group) || ((kinds & 8) && system) || ((kinds & 0x10) && group))
            ids[count++] = id;
    }
    return count;
}
