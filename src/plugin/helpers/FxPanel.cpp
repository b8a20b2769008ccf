/*
 * Lays out, paints and hit-tests a grid of boxes and turns a mouse release over one of them into a
 * panel command. Painting and hit-testing both take their rectangles from UI_Get_Box_In_Grid with
 * the same origin and GridWidth, so a box is clickable exactly where it is laid out. A press
 * passes through DoClick first and then DoDrag, which share the click's continue_refcon[3].
 * DrawEvent gathers the suites and drawing objects before it paints, and stops at the first error.
 */
#include "plugin/helpers/FxPanel.h"

#include "plugin/helpers/FxPanelRoutes.h"
#include "plugin/commands/FxShell.h"
#include "plugin/commands/FxSuiteHandler.h"

#include <algorithm>
#include <vector>

// The two tables run in parallel by box index: box 3 is labelled "Open" and runs command 4. A
// change to the order of one needs the same change in the other.
const char* const FxPanelLabels[FX_PANEL_BOXES] = {btnstr, "Recent", "Menu", "Open", "Save", "Help", "Fx Help"};
const int FxPanelCommands[FX_PANEL_BOXES] = {3, 5, 1, 4, 7, 11, 12};

namespace {

constexpr DRAWBOT_ColorRGBA kBorder{0.7f, 0.7f, 0.7f, 1.0f};
constexpr DRAWBOT_ColorRGBA kFill{0.25f, 0.25f, 0.25f, 1.0f};
constexpr DRAWBOT_ColorRGBA kFirstLabel{0.7f, 0.9f, 1.0f, 1.0f};
constexpr DRAWBOT_ColorRGBA kLabel{1.0f, 1.0f, 0.8f, 1.0f};

// A frame narrower than the minimum still gets the full minimum grid, whose boxes then reach past
// the frame's right edge.
int GridWidth(const PF_LRect& frame) { return std::max(frame.right - frame.left, FX_PANEL_MIN_WIDTH); }

// Draws one box with its label; the first host error.
PF_Err DrawBox(const DRAWBOT_SupplierSuite1* supplierSuite, const DRAWBOT_SurfaceSuite1* surfaceSuite,
    DRAWBOT_SupplierRef supplier, DRAWBOT_SurfaceRef surface, const PF_LRect& box, int index)
{
    const DRAWBOT_RectF32 outer{box.left + 0.5f, box.top + 0.5f, static_cast<float>(box.right - box.left),
        static_cast<float>(box.bottom - box.top)};
    PF_Err err = surfaceSuite->PaintRect(surface, &kBorder, &outer);
    // The border is what remains of the first fill: the second one is inset by 1 on every side and
    // covers the rest.
    const DRAWBOT_RectF32 inner{outer.left + 1, outer.top + 1, outer.width - 2, outer.height - 2};
    if (!err)
        err = surfaceSuite->PaintRect(surface, &kFill, &inner);
    float size = 0;
    if (!err)
        err = supplierSuite->GetDefaultFontSize(supplier, &size);
    if (err)
        return err;
    if (index == 0)
        size += 1;
    // The host's default size is capped to fit the box: a row of 22 gives a box 18 high, so the
    // text is at most 16.
    size = std::min(size, static_cast<float>(box.bottom - box.top - 2));
    DRAWBOT_FontRef font = nullptr;
    err = supplierSuite->NewDefaultFont(supplier, size, &font);
    if (err)
        return err;
    std::vector<DRAWBOT_UTF16Char> label;
    // Each byte becomes one UTF-16 unit. The cast to unsigned keeps a byte above 0x7F from being
    // sign-extended.
    for (const char* c = FxPanelLabels[index]; *c; ++c)
        label.push_back(static_cast<unsigned char>(*c));
    label.push_back(0);
    DRAWBOT_BrushRef brush = nullptr;
    // The font exists from here on, so a failure no longer returns early but runs on to the
    // release below.
    err = supplierSuite->NewBrush(supplier, index == 0 ? &kFirstLabel : &kLabel, &brush);
    if (!err) {
        // The text is centred on x, with its origin 4 above the bottom edge: a box from (0, 0) to
        // (188, 18) gives (94.5, 14.5).
        const DRAWBOT_PointF32 origin{box.left + 0.5f + (box.right - box.left) / 2.0f,
            box.top + 0.5f + (box.bottom - box.top) - 4};
        err = surfaceSuite->DrawString(surface, brush, font, label.data(), &origin, kDRAWBOT_TextAlignment_Center,
            kDRAWBOT_TextTruncation_None, 0);
        supplierSuite->ReleaseObject(brush);
    }
    supplierSuite->ReleaseObject(font);
    return err;
}

// The lock lasts only for this test; the drawing that follows runs without it.
bool PanelReady(PF_InData* in_data)
{
    FxGlobalLock global(in_data);
    return global && global->loaded;
}

} // namespace

// Box 0 fills the first row and the others follow three to a row. With width 200 at origin (0, 0)
// a column is 66, so box 5 lands in row 2, column 1: left 66, top 44, right 128, bottom 62. Box 0
// and the last column end at width - 4 instead, which takes up the remainder of the division by
// three.
int UI_Get_Box_In_Grid(const PF_Point& origin, int gridWidth, int, int box, int, PF_LRect& rect)
{
    const int width = std::max(gridWidth, FX_PANEL_MIN_WIDTH);
    const int column = width / 3;
    const int row = box == 0 ? 0 : (box - 1) / 3 + 1;
    const int col = box == 0 ? 0 : (box - 1) % 3;
    rect.left = origin.x + col * column;
    rect.top = origin.y + row * FX_PANEL_ROW;
    rect.right = box == 0 || col == 2 ? origin.x + width - 4 : origin.x + (col + 1) * column - 4;
    rect.bottom = rect.top + FX_PANEL_ROW - 4;
    return 0;
}

bool UI_PointInRect(const PF_Point& point, const PF_LRect& rect)
{
    return rect.left < point.x && point.x <= rect.right && rect.top < point.y && point.y <= rect.bottom;
}

int FxPanelBoxAt(const PF_LRect& frame, const PF_Point& point)
{
    // The gaps between boxes keep them apart, so one box at most matches, and a point in a gap
    // leaves -1.
    int found = -1;
    const PF_Point origin{frame.left, frame.top};
    for (int box = 0; box < FX_PANEL_BOXES; ++box) {
        PF_LRect rect{};
        UI_Get_Box_In_Grid(origin, GridWidth(frame), frame.bottom - frame.top, box, 0, rect);
        if (UI_PointInRect(point, rect))
            found = box;
    }
    return found;
}

// The colour is written only on success; a null pointer for it is accepted and leaves just the
// host's result.
PF_Err AcquireBackgroundColor(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*,
    DRAWBOT_ColorRGBA* color)
{
    FxSuiteHandler suites(in_data, out_data);
    const auto* app = suites.TryAcquire<PF_AppSuite6>(kPFAppSuite, kPFAppSuiteVersion6);
    if (!app)
        return PF_Err_BAD_CALLBACK_PARAM;
    PF_App_Color background{};
    const PF_Err err = app->PF_AppGetBgColor(&background);
    if (!err && color)
        *color = DRAWBOT_ColorRGBA{background.red / 65535.0f, background.green / 65535.0f, background.blue / 65535.0f,
            1.0f};
    return err;
}

PF_Err DrawEvent(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    PF_EventExtra* event)
{
    // Set before the checks, so the event counts as handled even when nothing is drawn.
    event->evt_out_flags = PF_EO_HANDLED_EVENT;
    if (!PanelReady(in_data))
        return PF_Err_NONE;
    FxSuiteHandler suites(in_data, out_data);
    const auto* customUI = suites.TryAcquire<PF_EffectCustomUISuite1>(kPFEffectCustomUISuite,
        kPFEffectCustomUISuiteVersion1);
    const auto* drawbot = suites.TryAcquire<DRAWBOT_DrawbotSuite1>(kDRAWBOT_DrawSuite, kDRAWBOT_DrawSuiteVersion1);
    const auto* supplierSuite = suites.TryAcquire<DRAWBOT_SupplierSuite1>(kDRAWBOT_SupplierSuite,
        kDRAWBOT_SupplierSuiteVersion1);
    const auto* surfaceSuite = suites.TryAcquire<DRAWBOT_SurfaceSuite1>(kDRAWBOT_SurfaceSuite,
        kDRAWBOT_SurfaceSuiteVersion1);
    if (!customUI || !drawbot || !supplierSuite || !surfaceSuite)
        return PF_Err_BAD_CALLBACK_PARAM;
    DRAWBOT_DrawRef drawing = nullptr;
    DRAWBOT_SupplierRef supplier = nullptr;
    DRAWBOT_SurfaceRef surface = nullptr;
    DRAWBOT_ColorRGBA background{};
    // Each step needs the one before: the supplier and the surface both come from the drawing
    // reference.
    PF_Err err = customUI->PF_GetDrawingReference(event->contextH, &drawing);
    if (!err)
        err = drawbot->GetSupplier(drawing, &supplier);
    if (!err)
        err = drawbot->GetSurface(drawing, &surface);
    if (!err)
        err = AcquireBackgroundColor(in_data, out_data, params, output, &background);
    if (err)
        return err;
    const PF_LRect frame = event->effect_win.current_frame;
    // Only the control area gets the background, one unit taller than the frame; the boxes are
    // drawn whatever the area.
    if (event->effect_win.area == PF_EA_CONTROL) {
        const DRAWBOT_RectF32 panel{static_cast<float>(frame.left), static_cast<float>(frame.top),
            static_cast<float>(frame.right - frame.left), static_cast<float>(frame.bottom - frame.top + 1)};
        err = surfaceSuite->PaintRect(surface, &background, &panel);
    }
    const PF_Point origin{frame.left, frame.top};
    for (int box = 0; box < FX_PANEL_BOXES && !err; ++box) {
        PF_LRect rect{};
        UI_Get_Box_In_Grid(origin, GridWidth(frame), frame.bottom - frame.top, box, 0, rect);
        err = DrawBox(supplierSuite, surfaceSuite, supplier, surface, rect, box);
    }
    event->evt_out_flags = PF_EO_HANDLED_EVENT;
    return err;
}

// Runs no command itself. It asks for drag events and clears slot 3, which tells DoDrag that this
// click's previews are still to be written.
PF_Err DoClick(PF_InData*, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef*, PF_EventExtra* event)
{
    event->evt_out_flags = PF_EO_HANDLED_EVENT;
    event->u.do_click.send_drag = 1;
    event->u.do_click.continue_refcon[3] = 0;
    if (params && params[FX_PRESETS_PARAM])
        params[FX_PRESETS_PARAM]->uu.change_flags |= PF_ChangeFlag_CHANGED_VALUE;
    out_data->out_flags |= PF_OutFlag_FORCE_RERENDER;
    return PF_Err_NONE;
}

PF_Err DoDrag(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef*, PF_EventExtra* event)
{
    // Once per click, and ahead of the command below, even when the first drag event is also the
    // last.
    if (event->u.do_click.continue_refcon[3] == 0) {
        UpdatePreview(in_data, out_data, params);
        event->u.do_click.continue_refcon[3] = 1;
    }
    int box = -1;
    if (event->effect_win.area == PF_EA_CONTROL)
        box = FxPanelBoxAt(event->effect_win.current_frame, event->u.do_click.screen_point);
    // Only the position at release counts, so dragging off the boxes before letting go runs
    // nothing.
    if (event->u.do_click.last_time && box >= 0) {
        DoExtUI(in_data, out_data, params, FxPanelCommands[box], 0, 0);
        event->evt_out_flags |= PF_EO_HANDLED_EVENT | PF_EO_UPDATE_NOW;
    }
    event->evt_out_flags |= PF_EO_HANDLED_EVENT;
    return PF_Err_NONE;
}

// Outside the boxes the event is left untouched, so the cursor choice stays with the host.
PF_Err ChangeCursor(PF_InData*, PF_OutData*, PF_ParamDef*[], PF_LayerDef*, PF_EventExtra* event)
{
    if (event->effect_win.area == PF_EA_CONTROL &&
        FxPanelBoxAt(event->effect_win.current_frame, event->u.adjust_cursor.screen_point) >= 0)
        event->u.adjust_cursor.set_cursor = PF_Cursor_FINGER_POINTER;
    return PF_Err_NONE;
}
