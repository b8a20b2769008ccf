#pragma once
// The custom panel of the preset-data parameter: a grid of seven labelled boxes drawn with
// the host's Drawbot suites in the effect controls, three rows of 22 px in a panel at least
// 192 px wide, each box inset by 4 px on its right and bottom. A click asks for the drag that
// follows; the first drag event writes the preview frames, and the release over a box runs
// its panel command (DoExtUI). The panel keeps no state between events: the click's
// continuation word marks that the previews were written.
#include "plugin/api/EffectApi.h"

// Rows and their height, and the narrowest grid.
constexpr int FX_PANEL_ROW = 22;
constexpr int FX_PANEL_MIN_WIDTH = 192;
constexpr int FX_PANEL_BOXES = 7;

// The box labels ("Click here to load a preset...", "Recent", "Menu", "Open", "Save",
// "Help", "Fx Help") and the panel command of each box (3, 5, 1, 4, 7, 11, 12).
extern const char* const FxPanelLabels[FX_PANEL_BOXES];
extern const int FxPanelCommands[FX_PANEL_BOXES];

// The rectangle of a box in a grid at the origin (x0, y0) of the given width (at least 192
// is used) and height; the fifth argument is not read. 0.
int UI_Get_Box_In_Grid(const PF_Point& origin, int gridWidth, int gridHeight, int box, int unused, PF_LRect& rect);
// Whether the point lies in the box: left < x <= right and top < y <= bottom.
bool UI_PointInRect(const PF_Point& point, const PF_LRect& rect);
// The box under the point for a panel frame (the last box in table order that holds it), or -1.
int FxPanelBoxAt(const PF_LRect& frame, const PF_Point& point);
// The host's background colour, 16-bit channels scaled to 0..1, alpha 1.
PF_Err AcquireBackgroundColor(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output,
    DRAWBOT_ColorRGBA* color);
