// The window is sent only the part of the view that can have changed; what
// it shows must still be the whole view after every frame.
#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "app/frame.h"
#include "app/shaping.h"
#include "platform/platform.h"
#include "platform/workers.h"
#include "tests/support/app_fixture.h"

namespace {

// The view's rows as the client image holds them, against the view image.
long ViewPixelsDiffering(const AppState& app) {
    int w = 0, h = 0;
    const uint32_t* client = platform::ClientImage(w, h);
    const ViewGeometry& g = app.view.geometry;
    long differ = 0;
    for (int y = 0; y < g.ViewHeight; ++y)
        for (int x = 0; x < g.ViewWidth; ++x)
            differ += client[static_cast<size_t>(y + NameStripHeight) * w + x] !=
                      app.view.buffers.ViewImage[static_cast<size_t>(y) * g.ViewWidth + x];
    return differ;
}

}  // namespace

TEST(Present, TheWindowHoldsTheWholeViewAfterEveryFrame) {
    AppFixture f({}, 800, 600);
    AppState& app = *f;
    app.view.ViewScale = 60;
    app.panel.button(BtnDrawModel).current = 15;
    // A picture over part of the view, as the help's tips are drawn.
    const std::vector<uint32_t> tip(100 * 40, 0x00FF00FFu);
    const struct Step {
        const char* what;
        std::function<void()> change;
    } steps[] = {
        {"the first frame", [] {}},
        {"turned", [&] { app.view.AngleY += 24; }},
        {"turned again", [&] { app.view.AngleX += 40; }},
        {"larger", [&] { app.view.ViewScale = 150; }},
        {"smaller: the window must lose the larger picture", [&] { app.view.ViewScale = 30; }},
        {"drawn over", [&] { platform::Present(tip.data(), 100, 40, 150, 200); }},
        {"still smaller", [&] { app.view.ViewScale = 20; }},
        {"the whole view painted", [&] { app.panel.button(BtnDrawModel).current = 0; }},
        {"back to the object alone", [&] { app.panel.button(BtnDrawModel).current = 15; }},
        {"moved off the view", [&] { app.view.ViewScale = 2000; }},
        {"back", [&] { app.view.ViewScale = 60; }},
        {"with the texture area", [&] { app.panel.button(BtnSetTextureArea).current = 0; }},
        {"without", [&] { app.panel.button(BtnSetTextureArea).current = 1; }},
        {"turned once more", [&] { app.view.AngleZ += 64; }},
    };
    WorkerPool pool(3);
    for (const Step& step : steps) {
        step.change();
        DrawPass(app, pool, {true, 0, NameStripHeight});
        platform::Flush();
        EXPECT_EQ(ViewPixelsDiffering(app), 0) << step.what;
    }
}
