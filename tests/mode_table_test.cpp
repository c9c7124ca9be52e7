// Every mode's record against what the mode draws: the depth format it is
// cleared to, the vertex values it is prepared with, and the bands it may
// be cut into.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include "mesh/derived.h"
#include "raster/dispatch.h"
#include "tests/support/render_fixture.h"

namespace {

struct Picture {
    std::vector<uint32_t> image, depth;
    bool operator==(const Picture&) const = default;
};

Picture Draw(RenderFixture& f, const ModeRecord& record, uint32_t depthClear, const std::vector<ScreenBand>& bands) {
    std::fill(f.image.begin(), f.image.end(), 0u);
    std::fill(f.depth.begin(), f.depth.end(), depthClear);
    FrameInputs in{&record, &f.mesh, &f.frame, &f.maps, f.image.data(), f.depth.data(), f.width, f.height};
    for (const ScreenBand& band : bands) DispatchFacesInBand(in, band);
    return {f.image, f.depth};
}

std::vector<ScreenBand> WorkerBands(const RenderFixture& f, WorkerSet set) {
    std::vector<ScreenBand> bands;
    for (int w = 0; w < WorkerCount(set); ++w) bands.push_back(WorkerBand(set, w, f.width, f.height));
    return bands;
}

// The farthest value of each format: nothing drawn lies behind it.
uint32_t Farthest(DepthFormat format) {
    if (format == DepthFormat::Integer) return 0x7FFFFFFFu;
    uint32_t bits;
    const float far = FLT_MAX;
    std::memcpy(&bits, &far, 4);
    return bits;
}

// Whether a depth the mode wrote reads as a depth of the format: integer
// depths are 24.8 values of 16-bit words, float depths plain view depths.
bool LooksLike(DepthFormat format, uint32_t bits) {
    if (format == DepthFormat::Integer) {
        const int32_t v = static_cast<int32_t>(bits);
        return v > -(1 << 24) && v < (1 << 24);
    }
    float z;
    std::memcpy(&z, &bits, 4);
    return z == 0.0f || (std::isnormal(z) && std::fabs(z) > 1e-3f && std::fabs(z) < 1e4f);
}

class ModeTableTest : public testing::Test {
protected:
    void SetUp() override {
        f.MakeTorus(24, 12);
        BuildEdgeList(f.mesh);
        f.Project(40, 30, 10, 70.0f);
    }
    RenderFixture f{160, 120};
};

// Every value the dispatch can prepare, short of replacing one the record
// names: the spot and the light colour fill the same words, and so do a
// line end's two kinds of map coordinate.
VertexValues Complete(const ModeRecord& record) {
    VertexValues all = AllVertexValues;
    if (record.values & ValueSpotColour) all &= ~ValueLightColour;
    if (record.values & ValueLightColour) all &= ~ValueSpotColour;
    if (record.primitive == Primitive::Edges) {
        if (record.values & ValueEnvCoord) all &= ~ValueTexCoord;
        if (record.values & ValueTexCoord) all &= ~ValueEnvCoord;
    }
    return all;
}

const char* ValueName(VertexValues v) {
    switch (v) {
        case ValueDepthWord: return "depth word";
        case ValueFloatDepth: return "float depth";
        case ValueLightColour: return "light colour";
        case ValueSpotColour: return "spot colour";
        case ValueFaceColour: return "face colour";
        case ValueEnvCoord: return "environment coordinate";
        case ValueTexCoord: return "texture coordinate";
        case ValueNormal: return "normal";
        default: return "?";
    }
}

}  // namespace

TEST_F(ModeTableTest, EachRecordMatchesWhatItsModeDraws) {
    for (int m = 0; m < RenderModeCount; ++m) {
        const ModeRecord& record = ModeTable[m];
        SCOPED_TRACE(testing::Message() << "mode " << m << " " << record.name);
        const std::vector<ScreenBand> bands = WorkerBands(f, record.workers);
        const Picture drawn = Draw(f, record, DepthClear(record.depth), bands);
        const auto lit = std::count_if(drawn.image.begin(), drawn.image.end(), [](uint32_t p) { return p != 0; });
        EXPECT_GT(lit, 200);

        // The clear lies behind everything, in the format the mode tests
        // and writes.
        EXPECT_TRUE(Draw(f, record, Farthest(record.depth), bands).image == drawn.image) << "depth cleared wrongly";
        const auto foreign = std::count_if(drawn.depth.begin(), drawn.depth.end(), [&](uint32_t d) {
            return d != DepthClear(record.depth) && !LooksLike(record.depth, d);
        });
        EXPECT_EQ(foreign, 0) << "depths written in the other format";

        // Every value the mode reads is prepared, and every value prepared
        // is read.
        ModeRecord complete = record;
        complete.values = Complete(record);
        EXPECT_TRUE(Draw(f, complete, DepthClear(record.depth), bands) == drawn) << "a vertex value is missing";
        for (VertexValues v = 1; v < AllVertexValues; v <<= 1) {
            if (!(record.values & v)) continue;
            ModeRecord without = record;
            without.values = static_cast<VertexValues>(record.values & ~v);
            EXPECT_FALSE(Draw(f, without, DepthClear(record.depth), bands) == drawn)
                << ValueName(v) << " is prepared but not used";
        }

        // The picture is the same whoever draws it, in halves, quarters or
        // the whole view at once.
        for (WorkerSet set : {WorkerSet::MainThread, WorkerSet::Halves, WorkerSet::Quarters})
            EXPECT_TRUE(Draw(f, record, DepthClear(record.depth), WorkerBands(f, set)) == drawn)
                << WorkerCount(set) << " bands";
    }
}
