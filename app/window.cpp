#include "app/app.h"

void KeyShortcut(AppState& app, uint16_t key) {
    for (PanelButton& b : app.panel.buttons) {
        if (b.firstKey == key || (b.secondKey != 0 && b.secondKey == key)) {
            CycleOption(b);
            app.input.PendingCommand = b.identifier;
            DrawPanel(app);
            return;
        }
    }
}

void WindowProcedure(AppState& app, const platform::Event& event) {
    switch (event.type) {
        case platform::EventType::KeyDown:
            if (event.key != platform::KeyUp) {
                KeyShortcut(app, event.key);
                if (event.key == platform::KeyEscape) {
                    app.quitPosted = true;
                    app.quitCode = 0;
                }
            }
            break;
        case platform::EventType::Destroy:
            app.quitPosted = true;
            app.quitCode = 0;
            break;
        default: break;
    }
    DispatchCommand(app);
}
