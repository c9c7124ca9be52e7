#include <algorithm>
#include <cstdint>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include <zlib.h>

#include "platform/platform.h"

namespace platform {
namespace {

void PutWord(std::vector<uint8_t>& out, uint32_t v) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
                              static_cast<uint8_t>(v)};
    out.insert(out.end(), bytes, bytes + 4);
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const uint8_t* data, size_t size) {
    PutWord(out, static_cast<uint32_t>(size));
    const size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    if (size) out.insert(out.end(), data, data + size);
    PutWord(out, static_cast<uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// Rows y0 .. y1 - 1 as PNG scan lines: the SUB filter on plain RGB. The
// filter is the cheapest that still lets a fast deflate find the runs of a
// rendered picture.
void FilterRows(const uint32_t* pixels, int width, int y0, int y1, uint8_t* lines) {
    const size_t stride = static_cast<size_t>(width) * 3 + 1;
    for (int y = y0; y < y1; ++y) {
        uint8_t* line = lines + stride * static_cast<size_t>(y - y0);
        const uint32_t* row = pixels + static_cast<size_t>(y) * width;
        line[0] = 1;
        uint32_t last = 0;
        for (int x = 0; x < width; ++x) {
            const uint32_t p = row[x];
            line[1 + 3 * x + 0] = static_cast<uint8_t>((p >> 16) - (last >> 16));
            line[1 + 3 * x + 1] = static_cast<uint8_t>((p >> 8) - (last >> 8));
            line[1 + 3 * x + 2] = static_cast<uint8_t>(p - last);
            last = p;
        }
    }
}

// One piece of the zlib stream: raw deflate at level 1 ending on a byte
// boundary (a sync flush), or finished for the last piece. Pieces made
// apart join into one stream; only the window across a seam is lost.
struct Piece {
    std::vector<uint8_t> packed;
    uLong adler = 1;
    bool ok = false;
};

bool Deflate(z_stream& z, std::vector<uint8_t>& packed, int flush) {
    for (;;) {
        if (z.avail_out == 0) {
            packed.resize(std::max<size_t>(packed.size() * 2, 1 << 16));
            z.next_out = packed.data() + z.total_out;
            z.avail_out = static_cast<uInt>(packed.size() - z.total_out);
        }
        const int status = deflate(&z, flush);
        if (status == Z_STREAM_ERROR) return false;
        if (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_in == 0 && z.avail_out != 0) return true;
    }
}

// A few rows at a time, so that the scan lines are still in the cache when
// deflate reads them.
void Pack(Piece& piece, const uint32_t* pixels, int width, int y0, int y1, bool last) {
    constexpr int RowsAtOnce = 8;
    const size_t stride = static_cast<size_t>(width) * 3 + 1;
    std::vector<uint8_t> lines(stride * RowsAtOnce);
    z_stream z{};
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return;
    bool ok = true;
    for (int y = y0; y < y1 && ok; y += RowsAtOnce) {
        const int rows = std::min(RowsAtOnce, y1 - y);
        FilterRows(pixels, width, y, y + rows, lines.data());
        const uInt bytes = static_cast<uInt>(stride * rows);
        piece.adler = adler32(piece.adler, lines.data(), bytes);
        z.next_in = lines.data();
        z.avail_in = bytes;
        ok = Deflate(z, piece.packed, y + rows < y1 ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH);
    }
    piece.packed.resize(z.total_out);
    deflateEnd(&z);
    piece.ok = ok;
}

// The picture is packed in row blocks side by side: a window-sized
// screenshot is then a few milliseconds, not a tenth of a second.
bool EncodePng(const uint32_t* pixels, int width, int height, std::vector<uint8_t>& file) {
    constexpr int RowsPerPiece = 128;
    const int pieces = std::clamp((height + RowsPerPiece - 1) / RowsPerPiece, 1,
                                  std::clamp(static_cast<int>(std::thread::hardware_concurrency()), 1, 8));
    // zlib counts a piece in 32 bits.
    const uint64_t lineBytes = static_cast<uint64_t>(width) * 3 + 1;
    if (width <= 0 || height <= 0 || lineBytes * (static_cast<uint64_t>(height) / pieces + 1) > (uint64_t{1} << 31))
        return false;
    std::vector<Piece> parts(static_cast<size_t>(pieces));
    auto first = [&](int i) { return static_cast<int>(static_cast<int64_t>(height) * i / pieces); };
    auto pack = [&](int i) {
        try {
            Pack(parts[i], pixels, width, first(i), first(i + 1), i == pieces - 1);
        } catch (const std::bad_alloc&) {
            parts[i].ok = false;
        }
    };
    std::vector<std::thread> helpers;
    try {
        for (int i = 1; i < pieces; ++i) helpers.emplace_back(pack, i);
    } catch (const std::system_error&) {
        // No thread to be had: the rest is packed here.
    }
    pack(0);
    for (std::thread& t : helpers) t.join();
    for (int i = static_cast<int>(helpers.size()) + 1; i < pieces; ++i) pack(i);

    std::vector<uint8_t> stream{0x78, 0x01};
    uLong adler = 1;
    for (int i = 0; i < pieces; ++i) {
        if (!parts[i].ok) return false;
        stream.insert(stream.end(), parts[i].packed.begin(), parts[i].packed.end());
        adler = adler32_combine(adler, parts[i].adler, static_cast<z_off_t>(lineBytes * (first(i + 1) - first(i))));
    }
    PutWord(stream, static_cast<uint32_t>(adler));

    file.assign({0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'});
    uint8_t header[13] = {};
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<uint8_t>(static_cast<uint32_t>(width) >> (24 - 8 * i));
        header[4 + i] = static_cast<uint8_t>(static_cast<uint32_t>(height) >> (24 - 8 * i));
    }
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    PutChunk(file, "IHDR", header, sizeof header);
    // IDAT chunks of at most 1 MiB keep every length well inside 31 bits.
    constexpr size_t ChunkBytes = size_t{1} << 20;
    for (size_t at = 0; at < stream.size(); at += ChunkBytes)
        PutChunk(file, "IDAT", stream.data() + at, std::min(ChunkBytes, stream.size() - at));
    PutChunk(file, "IEND", nullptr, 0);

    return true;
}

}  // namespace

// Pixels are blue, green, red, fourth byte; the fourth byte is not shown, so
// the PNG is plain RGB.
bool WritePng(const std::string& path, const uint32_t* pixels, int width, int height, std::string* reason) {
    std::vector<uint8_t> bytes;
    bool encoded = false;
    try {
        encoded = EncodePng(pixels, width, height, bytes);
    } catch (const std::bad_alloc&) {
    }
    if (!encoded) {
        if (reason) *reason = "out of memory";
        return false;
    }
    // The whole file in memory, so that it reaches its name complete or not
    // at all.
    return ReplaceFile(path, bytes.data(), bytes.size(), reason);
}

}  // namespace platform
