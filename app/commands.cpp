#include "app/app.h"

void DispatchCommand(AppState& app) {
    uint16_t id = app.input.PendingCommand;
    app.input.PendingCommand = 0;
    switch (id) {
        case BtnZoomIn: app.ViewScale = app.ViewScale * 1.2f; break;
        case BtnZoomOut: app.ViewScale = app.ViewScale * 0.8f; break;
        case BtnDrawModel:
            // A clean strip for the next mode name.
            platform::FillClient(0, 0, app.geometry.ViewWidth, 30, 0);
            break;
        default: break;
    }
}
