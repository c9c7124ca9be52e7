/*
 * Draws the control panel into its own unscaled image and then presents that image at the
 * display's factor. DrawPanel starts from a cleared image, so it also wipes earlier pressed marks.
 */
#include "app/app.h"
#include "app/font.h"
#include "raster/draw.h"
#include "raster/fill.h"

void PresentPanel(AppState& app) {
    const ViewGeometry& g = app.view.geometry;
    platform::PresentScaled(app.view.buffers.PanelImage.data(), PanelWidth, PanelHeight, PanelLeft(g), 0, g.uiScale);
}

void DrawPanel(AppState& app) {
    uint32_t* image = app.view.buffers.PanelImage.data();
    Fill32(image, PanelWidth * PanelHeight, 0);
    DrawContext draw{image, PanelWidth, 0x0000FF00};
    for (const PanelButton& b : app.panel.buttons) {
        DrawRect(draw, b.x0, b.y0, b.x1, b.y1);
        DrawLabel(b.label, b.x0 + 3, b.y0, image, PanelWidth);
        if (b.optionLabels) DrawLabel(b.optionLabels[b.current], b.x0 + 93, b.y0, image, PanelWidth);
    }
    PresentPanel(app);
}

// Changes the image only; the mark reaches the window with the next PresentPanel.
void DrawPressedMark(AppState& app, const PanelButton& b) {
    DrawContext draw{app.view.buffers.PanelImage.data(), PanelWidth, 0x0000FF00};
    DrawRect(draw, b.x0 + 2, b.y0 + 2, b.x1 - 2, b.y1 - 2);
}
