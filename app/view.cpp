/*
 * Derives the view's layout from the screen size and interface scale, then allocates buffers to
 * fit. ComputeViewGeometry must run first, as ReserveViewBuffers sizes the view's buffers from its
 * result.
 */
#include "app/view.h"

#include <algorithm>
#include <new>

#include "app/panel.h"
#include "modelling/profile.h"

ViewGeometry ComputeViewGeometry(int screenWidth, int screenHeight, int uiScale) {
    ViewGeometry g;
    g.uiScale = uiScale;
    g.stripHeight = NameStripHeight * uiScale;
    g.ScreenWidth = static_cast<uint16_t>(screenWidth & ~1);
    g.ViewWidth = static_cast<uint16_t>(g.ScreenWidth - PanelWidth * uiScale);
    g.ViewCentre[0] = g.ViewWidth / 2;
    g.ScreenHeight = static_cast<uint16_t>(screenHeight & ~1);
    // At scale 1 a screen height of 1081 becomes 1080, the view 980 and its centre 490.
    g.ViewHeight = static_cast<uint16_t>(g.ScreenHeight - 100 - (g.stripHeight - NameStripHeight));
    g.ViewCentre[1] = g.ViewHeight / 2;
    g.segmentLimit[0] = static_cast<float>(g.ViewWidth - 3);
    g.segmentLimit[1] = static_cast<float>(g.ViewHeight - 3);
    g.handleMax[0] = static_cast<int16_t>(g.ViewWidth - 6);
    g.handleMax[1] = static_cast<int16_t>(g.ViewHeight - 6);
    return g;
}

int PanelLeft(const ViewGeometry& g) { return g.ScreenWidth - PanelWidth * g.uiScale; }

int MinScreenWidth(int uiScale) { return 240 + PanelWidth * uiScale; }
// With the first operand of the maximum, the view height comes to 390 + NameStripHeight at
// whatever scale, before rounding to even.
int MinScreenHeight(int uiScale) {
    if (uiScale == 1) return 520;
    // The view beside the panel, and the profile editor under it.
    return std::max(490 + NameStripHeight * uiScale, (PanelHeight + ProfileSize) * uiScale - NameStripHeight);
}

bool ReserveViewBuffers(ViewBuffers& b, const ViewGeometry& g) {
    // Widened first, because two 16-bit sizes multiplied as int could overflow.
    size_t pixels = static_cast<size_t>(g.ViewWidth) * g.ViewHeight;
    try {
        b.ViewImage = ZeroedVector<uint32_t>(pixels);
        b.DepthBuffer = ZeroedVector<uint32_t>(pixels);
        b.PickBuffer = ZeroedVector<uint8_t>(12 * pixels + 65536);
        b.ShadowMask = ZeroedVector<uint8_t>(pixels);
        b.PanelImage.assign(PanelWidth * PanelHeight, 0);
        b.ProfileImage.assign(ProfileSize * ProfileSize, 0);
    } catch (const std::bad_alloc&) {
        // Buffers assigned before the failure stay allocated.
        return false;
    }
    return true;
}
