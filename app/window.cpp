#include <cstdio>
#include <cstring>

#include "app/app.h"
#include "app/export.h"
#include "app/object_open.h"
#include "app/snapshot.h"
#include "app/parse.h"
#include "maps/texture.h"
#include "pipeline/overlays.h"
#include "app/procedural.h"
#include "app/shaping.h"

namespace {

using platform::ClientPoint;

bool InRect(ClientPoint p, const PanelButton& b) {
    return static_cast<int16_t>(b.x0) <= p.x && p.x <= static_cast<int16_t>(b.x1) &&
           static_cast<int16_t>(b.y0) <= p.y && p.y <= static_cast<int16_t>(b.y1);
}

// The first button under a client position, or none.
PanelButton* PanelHit(AppState& app, ClientPoint p) {
    const ViewGeometry& g = app.view.geometry;
    const int px = Unscaled(p.x - PanelLeft(g), g.uiScale);
    const int py = Unscaled(p.y, g.uiScale);
    if (px < 0 || py > PanelHeight) return nullptr;
    const ClientPoint q = platform::ClientAt(px, py);
    for (PanelButton& b : app.panel.buttons)
        if (InRect(q, b)) return &b;
    return nullptr;
}


int16_t Clamp(int v, int lo, int hi) { return static_cast<int16_t>(v < lo ? lo : v > hi ? hi : v); }

void PostQuit(AppState& app) {
    app.quitPosted = true;
    app.quitCode = 0;
}

// Asks for a file and reads it; a failure says why, shows the one message
// and leaves the texture as it was; a cancelled dialog is silent.
void LoadTexture(AppState& app) {
    bool noDialog = false;
    auto chosen = platform::ChooseFile({{"raw file 512X512 (*.raw)", "*.raw"},
                                        {"pictures (*.png *.jpg *.jpeg *.bmp)", "*.png *.jpg *.jpeg *.bmp"},
                                        {"All files (*.*)", "*.*"}},
                                       noDialog);
    if (!chosen) {
        if (noDialog) Say(app, NoDialog);
        return;
    }
    std::string reason;
    if (!ReadTextureFile(*chosen, app.scene.rawTexture, app.scene.maps.TextureImage.data(), reason)) {
        const std::string why = RefusalLine(*chosen, reason);
        Say(app, why);
        platform::ShowMessage("Not an RAW 512X512 file or read error.", why);
        return;
    }
    app.input.unscrolledTexture.clear();
    ShowProgramTexture(app);
    Say(app, "texture read from " + Printable(*chosen));
}

void KeyDown(AppState& app, uint16_t key) {
    app.strip.hint = false;
    // The key that closes the list does nothing else.
    if (CloseKeyList(app)) return;
    if (key == platform::KeyHelp || key == platform::KeyF1 + 9) return OpenKeyList(app);
    if (key == platform::KeyUp) return;
    KeyShortcut(app, key);
    if (key == 'X') LoadTexture(app);
    if (key == 'O') ChooseAndOpenObject(app);
    if (key == 'R') ReloadObject(app);
    if (key == 'K') NextUpAxis(app);
    if (key == 'M') SwitchModelLook(app);
    if (key == 'P') TakeScreenshot(app);
    if (key == 'S') ExportObjectFiles(app);
    if (key == platform::KeyHome) {
        ResetView(app, true);
        Say(app, "the start view");
    }
    if (key == platform::KeyEscape) PostQuit(app);
}

// A handle drawn at a view position: the edit overlay's or the long pipe's
// (drawn last, so on top), then a corner of the texture area.
bool HandlePress(AppState& app, int vx, int vy) {
    const ViewGeometry& g = app.view.geometry;
    if (vx < 0 || vy < 0 || vx >= g.ViewWidth || vy >= g.ViewHeight) return false;
    if ((PipeEditing(app) || app.panel.MeshEditing()) && MeshEditPress(app, vx, vy)) return true;
    if (PipeEditing(app) || !app.panel.TextureAreaShown()) return false;
    const int corner = TextureAreaHandleAt(app.view.TextureArea, g.ViewWidth, g.ViewHeight, vx, vy);
    if (corner == 0) return false;
    app.input.TextureHandleDrag = static_cast<uint8_t>(corner);
    return true;
}

// Each press has one receiver: a panel button, a handle under the pointer,
// a point of the profile editor, the custom turn, or the segment drag.
// A rotation drag starts at a press anywhere but in the client's first
// column, which has always started none.
void StartRotateDrag(InputState& in, ClientPoint p) {
    if (p.x != 0)
        in.RotateDragStart = p;
    else
        in.RotateDragStart.reset();
}

void LeftButtonDown(AppState& app, ClientPoint p) {
    // The click that closes the key list does nothing else.
    if (CloseKeyList(app)) return;
    PanelButton* b = PanelHit(app, p);
    HoverPanelButton(app, b ? b->identifier : 0);
    if (b) {
        DrawPressedMark(app, *b);
        b->state = 1;
        PresentPanel(app);
        return;
    }
    if (HandlePress(app, p.x, p.y - app.view.geometry.stripHeight)) return;
    if (ProfilePointPress(app, p.x, p.y)) return;
    if (!PipeEditing(app) && app.panel.CustomRotary()) {
        StartRotateDrag(app.input, p);
        return;
    }
    if (SegmentDragPress(app, p.x, p.y)) return;
    // A drag in the view that means nothing else turns the object, as a
    // viewer's does: "rotary" goes to cust, whose drag turns it. The first
    // column starts no drag, so it does not switch either.
    const ViewGeometry& g = app.view.geometry;
    if (!PipeEditing(app) && 1 <= p.x && p.x < g.ViewWidth && g.stripHeight <= p.y &&
        p.y < g.ViewHeight + g.stripHeight) {
        app.panel.button(BtnRotary).current = RotaryCustom;
        DrawPanel(app);
        StartRotateDrag(app.input, p);
    }
}

void MouseMove(AppState& app, ClientPoint p) {
    InputState& in = app.input;
    const ViewGeometry& g = app.view.geometry;

    const PanelButton* over = PanelHit(app, p);
    if ((over ? over->identifier : 0) != app.help.hovered) HoverPanelButton(app, over ? over->identifier : 0);

    if ((PipeEditing(app) || app.panel.CustomRotary()) && in.RotateDragStart) {
        const ClientPoint start = *in.RotateDragStart;
        // Differences wrap at 16 bits, so a drag to the left turns 255, 254...
        in.CustomAngles.horizontal = static_cast<uint16_t>(static_cast<uint16_t>(p.x - start.x) >> 2);
        in.CustomAngles.vertical = static_cast<uint16_t>(static_cast<uint16_t>(p.y - start.y) >> 2);
    }

    if (in.TextureHandleDrag != 0) {
        const float x = Clamp(p.x, g.handleMin[0], g.handleMax[0]);
        const float y = Clamp(p.y - g.stripHeight, g.handleMin[1], g.handleMax[1]);
        const int corner = in.TextureHandleDrag == 1 ? 2 : 0;
        app.view.TextureArea[corner] = x;
        app.view.TextureArea[corner + 1] = y;
    }

    if (in.RightButtonHeld) {
        const ClientPoint last = in.RightDragPosition;
        const int dx = static_cast<int16_t>(last.x - p.x), dy = static_cast<int16_t>(last.y - p.y);
        in.RightDragPosition = p;
        if (in.unscrolledTexture.empty() && (dx != 0 || dy != 0)) in.unscrolledTexture = app.scene.maps.TextureImage;
        ScrollTexture(app.scene.maps, dx, dy);
    }

    MeshEditDrag(app, Clamp(p.x, g.handleMin[0], g.handleMax[0]),
                 Clamp(p.y - g.stripHeight, g.handleMin[1], g.handleMax[1]));

    ProfileMove(app, p.x, p.y);
}

void LeftButtonUp(AppState& app, ClientPoint p) {
    InputState& in = app.input;
    if (!PipeEditing(app)) in.RotateDragStart.reset();
    in.TextureHandleDrag = 0;
    MeshEditRelease(app, p.x, p.y - app.view.geometry.stripHeight);
    ProfileRelease(app);

    // Only a release over the pressed button itself counts; a button left
    // elsewhere stays pressed until a release over it.
    PanelButton* b = PanelHit(app, p);
    if (b && b->state == 1) {
        b->state = 0;
        PostButton(app, *b);
    }
    DrawPanel(app);
}

// Each notch presses a zoom button once, as its key would, but scales by
// 1.2 or 1 / 1.2, so that a notch out undoes a notch in exactly. The scale
// is counted in notches from where the wheel began; any other change of it
// starts a new count.
void Wheel(AppState& app, int32_t notches) {
    InputState& in = app.input;
    PanelButton& zoom = app.panel.button(notches > 0 ? BtnZoomIn : BtnZoomOut);
    for (int32_t n = notches > 0 ? notches : -notches; n > 0; --n) {
        PressButton(app, zoom);
        in.PendingCommand = 0;
        // Far out the count starts again, so that a notch costs little.
        if (app.view.ViewScale != in.wheelScale || in.wheelLevel > 255 || in.wheelLevel < -255) {
            in.wheelBase = app.view.ViewScale;
            in.wheelLevel = 0;
        }
        in.wheelLevel += notches > 0 ? 1 : -1;
        // Repeated as the button repeats its product, so that notches in
        // alone give the button's scales.
        float scale = in.wheelBase;
        for (int32_t k = in.wheelLevel; k > 0; --k) scale = scale * 1.2f;
        for (int32_t k = in.wheelLevel; k < 0; ++k) scale = scale / 1.2f;
        app.view.ViewScale = scale;
        in.wheelScale = scale;
    }
}

void RightButtonDown(AppState& app, ClientPoint p) {
    if (CloseKeyList(app)) return;
    // While the long pipe is edited the right button turns the view.
    if (PipeEditing(app)) StartRotateDrag(app.input, p);
    app.input.RightButtonHeld = 1;
    app.input.RightDragPosition = p;
}

void RightButtonUp(AppState& app) {
    app.input.RightButtonHeld = 0;
    if (PipeEditing(app)) app.input.RotateDragStart.reset();
}

}  // namespace

void ResetView(AppState& app, bool texture) {
    View& view = app.view;
    view.ViewScale = StartViewScale(view.geometry);
    view.AngleX = view.AngleY = view.AngleZ = 0;
    app.input.CustomAngles = {};
    if (!texture || app.input.unscrolledTexture.empty()) return;
    app.scene.maps.TextureImage.swap(app.input.unscrolledTexture);
    app.input.unscrolledTexture.clear();
}

void PostButton(AppState& app, PanelButton& button) {
    const bool step = ChangesObject(button.identifier);
    if (step) BeginStep(app, "");
    CycleOption(button);
    if (step) app.history.pending->name = StepName(button);
    app.input.PendingCommand = button.identifier;
}

void PressButton(AppState& app, PanelButton& button) {
    PostButton(app, button);
    DrawPanel(app);
}

void KeyShortcut(AppState& app, uint16_t key) {
    // Keys shared by several buttons reach only the first of them.
    for (PanelButton& b : app.panel.buttons) {
        if (b.firstKey == key || (b.secondKey != 0 && b.secondKey == key)) {
            PressButton(app, b);
            return;
        }
    }
}

void WindowProcedure(AppState& app, const platform::Event& event) {
    switch (event.type) {
        case platform::EventType::KeyDown: KeyDown(app, event.key); break;
        case platform::EventType::LButtonDown: LeftButtonDown(app, event.position); break;
        case platform::EventType::MouseMove: MouseMove(app, event.position); break;
        case platform::EventType::LButtonUp: LeftButtonUp(app, event.position); break;
        case platform::EventType::RButtonDown: RightButtonDown(app, event.position); break;
        case platform::EventType::RButtonUp: RightButtonUp(app); break;
        case platform::EventType::Destroy: PostQuit(app); break;
        case platform::EventType::Wheel: Wheel(app, event.notches); break;
        case platform::EventType::Drop: OpenObject(app, event.path, "opened", "drop"); break;
        case platform::EventType::Undo: Undo(app); break;
        case platform::EventType::Redo: Redo(app); break;
    }
    // Whatever the message, a posted command runs before we return.
    DispatchCommand(app);
}
