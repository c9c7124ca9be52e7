/*
 * Builds a running program without a real screen and drives it from tests. The constructor starts
 * the headless platform and fills one application state, with a small tetrahedron as the object,
 * up to a drawn panel. Input then goes straight into the window procedure, so its effect on the
 * state can be checked as soon as a call returns. No frame is drawn here after input; tests run
 * their own passes.
 */
#include "tests/support/app_fixture.h"

#include "maps/prepare.h"
#include "maps/random.h"
#include "mesh/derived.h"

void MakeTetrahedron(Mesh& mesh) {
    AllocateMesh(mesh, 4, 4);
    const Vec3 corners[4] = {{1.0f, 1.0f, 1.0f}, {-1.0f, -1.0f, 1.0f}, {-1.0f, 1.0f, -1.0f}, {1.0f, -0.5f, -1.0f}};
    const Face faces[4] = {{0, 1, 2}, {0, 3, 1}, {0, 2, 3}, {1, 3, 2}};
    for (int i = 0; i < 4; ++i) {
        mesh.VertexArray[i] = corners[i];
        mesh.FaceArray[i] = faces[i];
    }
    // Must follow the loop, since the derived data is computed from the positions and faces just
    // stored.
    RebuildDerived(mesh, TexMapping::PlanarXY);
}

AppFixture::AppFixture(std::vector<std::string> answers, int screenWidth, int screenHeight, int uiScale)
    : app(std::make_unique<AppState>()) {
    platform::Config config;
    config.headless = true;
    config.screenWidth = screenWidth;
    config.screenHeight = screenHeight;
    config.answers = std::move(answers);
    // A fixed seed makes the random bump map below the same in every run.
    config.seeded = true;
    config.seed = 1;
    std::string error;
    platform::Init(config, error);
    AppState& a = *app;
    a.view.geometry = ComputeViewGeometry(screenWidth, screenHeight, uiScale);
    a.view.TextureArea[2] = static_cast<float>(a.view.geometry.ViewWidth - 7);
    a.view.TextureArea[3] = static_cast<float>(a.view.geometry.ViewHeight - 7);
    ReserveViewBuffers(a.view.buffers, a.view.geometry);
    // The client area is 30 rows taller than the screen geometry, which is why tests add 30 to a
    // view row.
    platform::OpenWindow("test", a.view.geometry.ScreenWidth, a.view.geometry.ScreenHeight + 30);
    a.view.ViewScale = static_cast<float>(a.view.geometry.ViewHeight / 2);
    ResetPipeControlPoints(a.editors.longPipe, a.panel.option(BtnLongPipeSegments));
    MakeTetrahedron(a.scene.mesh);
    PrepareMaps(a.scene.maps, BumpSource::Random);
    DrawPanel(a);
}

AppFixture::~AppFixture() {
    // Tears down in the reverse order of the constructor, the window before the platform.
    platform::CloseWindow();
    platform::Shutdown();
}

void AppFixture::Send(platform::EventType type, int x, int y, uint16_t key) {
    platform::Event e{type, key, platform::ClientAt(x, y)};
    WindowProcedure(*app, e);
}

// Sends presses only, with no key release between repeats.
void AppFixture::Key(uint16_t key, int times) {
    for (int i = 0; i < times; ++i) Send(platform::EventType::KeyDown, 0, 0, key);
}

int AppFixture::ButtonX(ButtonId id) const {
    const PanelButton& b = app->panel.button(id);
    // Scales before halving, so edges summing to 5 at scale 2 give 5, not 4.
    return PanelLeft(app->view.geometry) + app->view.geometry.uiScale * (b.x0 + b.x1) / 2;
}

int AppFixture::ButtonY(ButtonId id) const {
    const PanelButton& b = app->panel.button(id);
    return app->view.geometry.uiScale * (b.y0 + b.y1) / 2;
}

void AppFixture::Click(ButtonId id, int times) {
    for (int i = 0; i < times; ++i) {
        Send(platform::EventType::LButtonDown, ButtonX(id), ButtonY(id));
        Send(platform::EventType::LButtonUp, ButtonX(id), ButtonY(id));
    }
}

// The position must lie inside the client image, as nothing checks it.
uint32_t AppFixture::ClientPixel(int x, int y) const {
    int w = 0, h = 0;
    const uint32_t* client = platform::ClientImage(w, h);
    return client[static_cast<size_t>(y) * w + x];
}
