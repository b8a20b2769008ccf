/*
 * Turns the effect's description text into host parameters and the records that map them back.
 * DefineUI locks the global data, parses the text and lets the walker hand over one entry at a
 * time; FxEntryDefinition builds the host definition for it, and FxAddEntry writes the record and
 * then calls the host. Both steps use the same entry, which keeps records and host order in step.
 * Builds that store a block leave for FxDefineProgressUI before the walk. Pop-up texts live in a
 * string of the caller, which has to outlast the host call.
 */
#include "plugin/params/FxDefineUI.h"

#include "plugin/FxIdentity.h"
#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/commands/FxShell.h"
#include "plugin/frame/FxStoredBlock.h"

#include <cmath>
#include <cstring>

namespace {

// A longer pop-up is cut here in both its text and its num_choices, so that the two agree.
constexpr size_t kMaxChoices = 128;

// Gives the hard limits and the slider's travel the same lo and hi. Callers whose two ranges
// differ pass 0, 0 and overwrite the four limits afterwards.
void Slider(PF_FloatSliderParam& s, float lo, float hi, float value, int16_t precision, int16_t display)
{
    s.valid_min = s.slider_min = lo;
    s.valid_max = s.slider_max = hi;
    s.value = value;
    s.default_value = value;
    s.precision = precision;
    s.display_flags = display;
    s.curve_tolerance = 0.05f;
}

// 16.16 fixed point of a value, truncated toward zero; values beyond the range saturate.
PF_Fixed Fixed(double value)
{
    // 90 becomes 90 * 65536 = 5898240; 32768 would be 2147483648 and saturates below.
    const double scaled = std::trunc(value * PF_FIXED_ONE);
    // The negated comparison also catches NaN, which becomes INT32_MIN instead of reaching a cast
    // with no defined result.
    if (!(scaled > -2147483648.0))
        return INT32_MIN;
    if (!(scaled < 2147483647.0))
        return INT32_MAX;
    return static_cast<PF_Fixed>(scaled);
}

// One axis of a point default in percent of the layer, 16.16.
PF_Fixed PointAxis(const FxDescParam& param, double d)
{
    // The fraction becomes a whole percent before the shift: 0.5 gives 50, then 50 << 16 =
    // 3276800.
    const int32_t percent = FxDescriptionInteger(FxPointFraction(param, d, false) * 100);
    // Shifted as unsigned because a left shift of a negative signed value is undefined before
    // C++20; -10 still comes out as -655360, which is -10 in 16.16.
    return static_cast<PF_Fixed>(static_cast<uint32_t>(percent) << 16);
}

// Puts '|', the host's separator between pop-up choices, between the first `limit` items; an empty
// list gives an empty text.
std::string Joined(const std::vector<std::string>& items, size_t limit)
{
    std::string text;
    for (size_t k = 0; k < items.size() && k < limit; ++k) {
        if (k)
            text += '|';
        text += items[k];
    }
    return text;
}

} // namespace

// Entries of the shell itself (progress, presets, topics) are settled in the first switch and
// return there. Only controls from the description reach the second one, where entry.control tells
// which of a parameter's consecutive host controls is meant.
void FxEntryDefinition(const FxParamEntry& entry, bool premiere, PF_ParamDef& def, std::string& choices)
{
    // Fields that a case below leaves alone are thereby 0; the topic entries rely on this and need
    // no more than type, id and flags.
    std::memset(&def, 0, sizeof def);
    def.uu.id = entry.id;
    def.param_type = entry.type;
    def.flags = entry.flags;
    def.ui_flags = entry.uiFlags;
    const FxDescParam* p = entry.param;
    switch (entry.kind) {
    case FxEntryKind::progressSlider:
        Slider(def.u.slider, 0, 100, 0, 1, PF_ValueDisplayFlag_PERCENT);
        return;
    case FxEntryKind::progressPopup:
        choices = premiere ? CFxParamWalker::kPremiereProgressChoices : CFxParamWalker::kAfterEffectsProgressChoices;
        def.u.popup.num_choices = premiere ? 6 : 20;
        def.u.popup.value = def.u.popup.default_value = premiere ? 3 : 0;
        def.u.popup.choices = choices.c_str();
        return;
    case FxEntryKind::topicPreset:
        def.u.button.label = "Choose Section Preset";
        return;
    case FxEntryKind::subTopicPreset:
    case FxEntryKind::sectionPreset: {
        CFxString list;
        // The value stays 0 from the memset, one below the first choice, since pop-up choices
        // count from 1.
        def.u.popup.num_choices = GetPresets(CFxString(entry.presetPath.c_str()), list);
        // `list` ends with this block, so its text is copied to the caller's string before the
        // definition points to it.
        choices = list.str();
        def.u.popup.choices = choices.c_str();
        return;
    }
    case FxEntryKind::topicStart:
    case FxEntryKind::topicEnd:
    case FxEntryKind::subTopicStart:
    case FxEntryKind::subTopicEnd:
        return;
    case FxEntryKind::control:
        break;
    }
    if (!p)
        return;
    const int k = entry.control;
    switch (p->kind) {
    case FxControlKind::checkbox:
        def.u.checkbox.value = def.u.checkbox.default_value = FxDescriptionInteger(p->defaults[0]);
        def.u.checkbox.label = "";
        break;
    case FxControlKind::popup:
        choices = Joined(p->items, kMaxChoices);
        // The same limit as for the text: 200 items give 128 choices and a count of 128.
        def.u.popup.num_choices = static_cast<int32_t>(std::min(p->items.size(), kMaxChoices));
        // The description counts choices from 0, the host from 1: a default of 2 selects choice 3.
        def.u.popup.value = def.u.popup.default_value = FxDescriptionInteger(p->defaults[0]) + 1;
        def.u.popup.choices = choices.c_str();
        break;
    case FxControlKind::tarleButton:
        def.u.button.label = "Choose Tarle File";
        break;
    case FxControlKind::color:
    case FxControlKind::colorAlpha:
        // A colour with alpha takes two host controls: the swatch from the first three defaults,
        // then a 0 to 1 slider from the fourth.
        if (k == 0) {
            PF_Pixel colour;
            colour.alpha = 255;
            // Channels run from 0 to 1 in the description and from 0 to 255 here. Only the low
            // byte is kept: 1 gives 255, while 2 gives 510 and is stored as 254.
            colour.red = static_cast<uint8_t>(FxDescriptionInteger(p->defaults[0] * 255) & 0xff);
            colour.green = static_cast<uint8_t>(FxDescriptionInteger(p->defaults[1] * 255) & 0xff);
            colour.blue = static_cast<uint8_t>(FxDescriptionInteger(p->defaults[2] * 255) & 0xff);
            def.u.color.value = def.u.color.default_value = colour;
        } else {
            Slider(def.u.slider, 0, 1, static_cast<float>(p->defaults[3]), 3, PF_ValueDisplayFlag_NONE);
        }
        break;
    case FxControlKind::point: {
        const bool offset = p->uiControl == "offset";
        def.u.point.x_value = def.u.point.x_default = PointAxis(*p, p->defaults[0]);
        def.u.point.y_value = def.u.point.y_default = PointAxis(*p, p->defaults[1]);
        // The host confines the point only when range and bounds agree at both ends; an offset is
        // left unconfined in any case.
        def.u.point.restrict_bounds = p->range[0] == p->bounds[0] && p->range[1] == p->bounds[1] && !offset;
        break;
    }
    case FxControlKind::sliders: {
        PF_FloatSliderParam& s = def.u.slider;
        const float value = static_cast<float>(p->defaults[k]);
        // A floatOnly value keeps its own unit. The others are shown in percent, so default and
        // limits are multiplied by 100: 0.25 becomes 25. CFxParamApplier::Sliders has to use the
        // same factor.
        if (p->floatOnly) {
            Slider(s, 0, 0, value, 2, PF_ValueDisplayFlag_NONE);
            s.valid_min = p->bounds[0];
            s.valid_max = p->bounds[1];
            s.slider_min = p->range[0];
            s.slider_max = p->range[1];
        } else {
            Slider(s, 0, 0, static_cast<float>(p->defaults[k] * 100), 1, PF_ValueDisplayFlag_PERCENT);
            s.valid_min = p->bounds[0] * 100;
            s.valid_max = p->bounds[1] * 100;
            s.slider_min = p->range[0] * 100;
            s.slider_max = p->range[1] * 100;
        }
        break;
    }
    case FxControlKind::angles: {
        // The description holds turns, the host degrees: 0.25 gives 90, or 180 with the added
        // quarter turn. CFxParamApplier::Angles repeats this condition, and the two must change
        // together.
        const double offset = addangle && p->uiSubType != "ctarle" ? 90 : 0;
        def.u.angle.value = def.u.angle.default_value = Fixed(p->defaults[k] * 360 + offset);
        break;
    }
    case FxControlKind::autoRandom:
        // Controls 0 to 2 are percent sliders and the next is the style pop-up. The starting
        // values are fixed here, not taken from the description; only a bipolar parameter lets the
        // first slider go below 0.
        if (k == 0) {
            Slider(def.u.slider, p->bipolar ? -100.0f : 0.0f, 100, 0, 1, PF_ValueDisplayFlag_PERCENT);
        } else if (k < 3) {
            Slider(def.u.slider, 0, 100, 50, 1, PF_ValueDisplayFlag_PERCENT);
        } else {
            // Several columns and a bipolar range combine both questions into four choices.
            // Otherwise one question remains: Bipolar or Unipolar for a bipolar parameter, Normal
            // or Spatial for the rest.
            const bool columns = p->columns > 1;
            if (columns && p->bipolar) {
                choices = "Normal bipolar|Normal unipolar|Spatial bipolar|Spatial unipolar";
                def.u.popup.num_choices = 4;
            } else {
                choices = p->bipolar ? "Bipolar|Unipolar" : "Normal|Spatial";
                def.u.popup.num_choices = 2;
            }
            def.u.popup.choices = choices.c_str();
            def.u.popup.value = def.u.popup.default_value = 0;
        }
        break;
    case FxControlKind::none:
        break;
    }
}

PF_Err FxAddEntry(PF_InData* in_data, my_global_data* global, const FxParamEntry& entry, bool premiere)
{
    PF_ParamDef def;
    // Has to live until add_param returns, because `def` may point into it.
    std::string choices;
    FxEntryDefinition(entry, premiere, def, choices);
    // Names longer than the host's field are cut to its 31 characters.
    const std::string name = entry.name.substr(0, PF_MAX_EFFECT_PARAM_NAME_LEN);
    if (in_data->utils && in_data->utils->ansi.strcpy)
        in_data->utils->ansi.strcpy(def.name, name.c_str());
    else
        std::memcpy(def.name, name.c_str(), name.size() + 1);
    // The record is written before the host is asked, so it stands even if add_param is missing or
    // refuses. entry.record is not checked here: the caller must keep it below FX_PARAM_RECORDS.
    SetParamInfo(&global->params[entry.record], static_cast<uint32_t>(entry.type), entry.hostIndex,
        static_cast<uint32_t>(entry.id), entry.fxIndex, 0, entry.topicOrdinal, entry.topicGroup, 1, entry.recordFlags,
        entry.presetPath.c_str());
    if (!in_data->inter.add_param)
        return PF_Err_BAD_CALLBACK_PARAM;
    // -1 appends the parameter, so the order of these calls decides the host indexes.
    return in_data->inter.add_param(in_data->effect_ref, -1, &def);
}

PF_Err DefineUI(PF_InData* in_data, PF_OutData*, PF_ParamDef*[], int* count)
{
    if (count)
        *count = 0;
    FxGlobalLock global(in_data);
    if (!global || !global->loaded)
        return PF_Err_NONE;
    CFxXML description;
    // Ends the text inside its field, so that parsing cannot run on into the records behind it.
    global->description[sizeof global->description - 1] = '\0';
    if (!description.Load(global->description))
        return PF_Err_NONE;
    const bool premiere = FxIsPremiere(in_data);
    if (FxStoresBlock(g_FxBuild.kind))
        return FxDefineProgressUI(in_data, global.get(), premiere, g_FxBuild, count);
    CFxParamWalker walker(description, FxWalkHost{premiere, hvprogress});
    // Tested before the walk because FxAddEntry indexes the records unchecked, and stopping
    // halfway would leave some parameters already registered.
    if (walker.Count() > FX_PARAM_RECORDS)
        return PF_Err_INTERNAL_STRUCT_DAMAGED;

    my_global_data* g = global.get();
    const bool effectBuild = FxIsEffectBuild(g_FxBuild.kind);
    const PF_Err err = walker.Walk([&](const FxParamEntry& entry) -> PF_Err {
        if (entry.kind == FxEntryKind::control && entry.param && entry.param->kind == FxControlKind::tarleButton) {
            const std::string& folder = walker.TarleFolder();
            // At most 259 characters fit the 260-byte field with the NUL that the memset supplies.
            // An empty or longer name leaves the field as it was.
            if (!folder.empty() && folder.size() <= FX_PARAM_TEXT_MAX) {
                std::memset(g->tarlefolder, 0, sizeof g->tarlefolder);
                std::memcpy(g->tarlefolder, folder.data(), folder.size());
            }
        }
        if (entry.param && entry.param->progress == FxProgressRole::progress)
            rprogress = 1;
        // The effect builds mark the progress pop-up for hiding in every host.
        if (effectBuild && entry.kind == FxEntryKind::progressPopup) {
            // The entry is const, so a copy is changed. Its record flags are replaced, not
            // extended.
            FxParamEntry popup = entry;
            popup.recordFlags = FX_RECORD_DISPATCHED | FX_RECORD_PROGRESS_PRESETS;
            return FxAddEntry(in_data, g, popup, premiere);
        }
        return FxAddEntry(in_data, g, entry, premiere);
    });
    // Stored before `err` is looked at, hence also after a walk that ended early.
    if (walker.ProgressSlider() || walker.MainProgress())
        g->progress = walker.ProgressIndex();
    // Records 0 and 1 stand for host indexes 5 and 6. With a main progress in the description both
    // leave the command dispatch, and the first becomes the slider whose keyframes give a preset's
    // range. The entry count ensures that both records were written.
    if (walker.MainProgress() && walker.Entries() >= 2) {
        g->params[0].flags = (g->params[0].flags | FX_RECORD_RANGE_SLIDER) & ~FX_RECORD_DISPATCHED;
        g->params[1].flags &= ~FX_RECORD_DISPATCHED;
    }
    if (err)
        return err;
    if (count)
        *count = static_cast<int>(walker.Entries());
    return PF_Err_NONE;
}
