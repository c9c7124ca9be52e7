// A started program without its frame loop: the headless platform, the
// geometry and buffers of a screen, the panel drawn, the start-up maps and
// a small mesh built here, so that input and commands run on real state.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/app.h"

struct AppFixture {
    std::unique_ptr<AppState> app;

    explicit AppFixture(std::vector<std::string> answers = {}, int screenWidth = 1920, int screenHeight = 1080,
                        int uiScale = 1);
    ~AppFixture();

    AppState& operator*() { return *app; }
    AppState* operator->() { return app.get(); }

    void Send(platform::EventType type, int x = 0, int y = 0, uint16_t key = 0);
    void Key(uint16_t key, int times = 1);
    // A left press and release at the centre of a button, in client pixels.
    void Click(ButtonId id, int times = 1);
    // Client position of a button's centre.
    int ButtonX(ButtonId id) const;
    int ButtonY(ButtonId id) const;
    uint32_t ClientPixel(int x, int y) const;
};

// A left drag in client pixels, with the session's own Pass() after each
// event so that the frame between them sees the button held.
template <class Session>
void Drag(Session& s, int x0, int y0, int x1, int y1) {
    s.Send(platform::EventType::LButtonDown, x0, y0);
    s.Pass();
    s.Send(platform::EventType::MouseMove, x1, y1);
    s.Pass();
    s.Send(platform::EventType::LButtonUp, x1, y1);
    s.Pass();
}

// A tetrahedron with distinct corners, allocated and rebuilt.
void MakeTetrahedron(Mesh& mesh);
