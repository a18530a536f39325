/*
 * Blends colours into a straight-alpha image and serialises it as PNG or as bare premultiplied
 * bytes. Both encoders build the whole result in memory before a file is opened, and one shared
 * routine puts it on disk. For PNG, the rows are compressed as one block, then wrapped in chunks
 * that carry a length and a checksum.
 */
#include "Png.h"

#include <zlib.h>

#include <cmath>
#include <fstream>
#include <stdexcept>
#include <string>

namespace artwork {

namespace {

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    // Most significant byte first, as PNG requires: 32 becomes 0, 0, 0, 32.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(std::uint8_t(v >> shift));
}

void chunk(std::vector<std::uint8_t>& out, const char (&type)[5], const std::vector<std::uint8_t>& data)
{
    put32(out, std::uint32_t(data.size()));
    // Taken after the length is written, because the checksum covers the type and data but not the
    // length.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    put32(out, std::uint32_t(crc32(0, out.data() + start, uInt(out.size() - start))));
}

} // namespace

void RgbaImage::over(int x, int y, Rgba c, double coverage)
{
    if (x < 0 || y < 0 || x >= w_ || y >= h_ || coverage <= 0)
        return;
    Rgba& d = px_[std::size_t(y) * std::size_t(w_) + std::size_t(x)];
    const double sa = std::fmin(coverage, 1.0) * c.a / 255.0, da = d.a / 255.0;
    // Half coverage of opaque red on a fully transparent pixel gives sa 0.5, da 0 and oa 0.5.
    // Dividing by oa brings red back to 255, while alpha is stored as 128.
    const double oa = sa + da * (1 - sa);
    auto channel = [&](std::uint8_t s, std::uint8_t t) {
        return std::uint8_t(std::lround((s * sa + t * da * (1 - sa)) / oa));
    };
    d = {channel(c.r, d.r), channel(c.g, d.g), channel(c.b, d.b), std::uint8_t(std::lround(oa * 255))};
}

std::vector<std::uint8_t> encodePng(const RgbaImage& image)
{
    const auto w = std::uint32_t(image.width()), h = std::uint32_t(image.height());
    std::vector<std::uint8_t> rows;
    rows.reserve((1 + 4 * std::size_t(w)) * h);
    for (std::uint32_t y = 0; y < h; ++y) {
        rows.push_back(0); // no filter
        for (std::uint32_t x = 0; x < w; ++x) {
            const Rgba p = image.at(int(x), int(y));
            rows.insert(rows.end(), {p.r, p.g, p.b, p.a});
        }
    }
    // This is the worst case for the input; compress2 replaces it with the length really used, and
    // the buffer is then cut to that.
    uLongf packedSize = compressBound(uLong(rows.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, rows.data(), uLong(rows.size()), Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("cannot compress a " + std::to_string(w) + " x " + std::to_string(h) + " image");
    packed.resize(packedSize);

    std::vector<std::uint8_t> header;
    put32(header, w);
    put32(header, h);
    header.insert(header.end(), {8, 6, 0, 0, 0}); // 8 bits, RGBA, deflate, no interlace

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    chunk(out, "IHDR", header);
    chunk(out, "IDAT", packed);
    chunk(out, "IEND", {});
    return out;
}

namespace {
void writeBytes(const std::vector<std::uint8_t>& bytes, const std::filesystem::path& file)
{
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this test covers it too.
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}
} // namespace

void writePng(const RgbaImage& image, const std::filesystem::path& file)
{
    writeBytes(encodePng(image), file);
}

std::vector<std::uint8_t> encodeRaw(const RgbaImage& image)
{
    std::vector<std::uint8_t> out;
    out.reserve(4 * std::size_t(image.width()) * std::size_t(image.height()));
    // Adding 127 rounds to nearest: 200 at alpha 128 gives 25727 / 255 = 100. A channel of 255
    // gives exactly a, so no result exceeds its alpha.
    const auto times = [](std::uint8_t c, std::uint8_t a) { return std::uint8_t((c * a + 127) / 255); };
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const Rgba p = image.at(x, y);
            out.insert(out.end(), {times(p.r, p.a), times(p.g, p.a), times(p.b, p.a), p.a});
        }
    return out;
}

void writeRaw(const RgbaImage& image, const std::filesystem::path& file)
{
    writeBytes(encodeRaw(image), file);
}

} // namespace artwork
