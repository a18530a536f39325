/*
 * Serialises a canvas into a complete BMP image in memory and then writes it out in one go. The
 * sizes are worked out first because the headers store them ahead of the pixels, and the bytes are
 * appended strictly in file order.
 */
#include "Bmp.h"

#include <fstream>
#include <stdexcept>

namespace artwork {

namespace {

// Low byte first, as the format requires: 0x1234 becomes 34 12.
void put16(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    out.push_back(std::uint8_t(v));
    out.push_back(std::uint8_t(v >> 8));
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    put16(out, v & 0xffff);
    put16(out, v >> 16);
}

} // namespace

std::vector<std::uint8_t> encodeBmp(const Canvas& picture)
{
    const auto& palette = picture.palette();
    const std::uint32_t bits = std::uint32_t(palette.bitsPerPixel());
    const std::uint32_t colours = std::uint32_t(palette.size());
    const std::uint32_t w = std::uint32_t(picture.width()), h = std::uint32_t(picture.height());
    // Rounds each row up to whole 32-bit units: 70 pixels at 4 bits are 280 bits, so (280 + 31) /
    // 32 * 4 gives 36 bytes, one more than the 35 used.
    const std::uint32_t stride = (w * bits + 31) / 32 * 4;
    const std::uint32_t offset = 14 + 40 + 4 * colours;
    const std::uint32_t imageSize = stride * h;

    std::vector<std::uint8_t> out;
    out.reserve(offset + imageSize);
    out.push_back('B');
    out.push_back('M');
    put32(out, offset + imageSize);
    put32(out, 0); // reserved
    put32(out, offset);

    put32(out, 40);
    put32(out, w);
    put32(out, h); // positive height: bottom-up rows
    put16(out, 1); // planes
    put16(out, bits);
    put32(out, 0); // BI_RGB
    put32(out, imageSize);
    put32(out, 3780); // 96 pixels per inch
    put32(out, 3780);
    put32(out, colours);
    put32(out, 0); // all colours important

    for (std::uint32_t i = 0; i < colours; ++i) {
        const Rgb c = palette[Index(i)];
        out.push_back(c.b);
        out.push_back(c.g);
        out.push_back(c.r);
        out.push_back(0);
    }

    for (int y = picture.height() - 1; y >= 0; --y) {
        const std::size_t rowStart = out.size();
        for (int x = 0; x < picture.width(); ++x) {
            const Index c = picture.at(x, y);
            // Depths other than 8 are packed two pixels to a byte; an odd pixel finds its byte
            // already pushed by the even one before it.
            if (bits == 8)
                out.push_back(c);
            else if (x % 2 == 0)
                out.push_back(std::uint8_t(c << 4)); // left pixel in the high nibble
            else
                out.back() = std::uint8_t(out.back() | (c & 0x0f));
        }
        out.resize(rowStart + stride, 0);
    }
    return out;
}

void writeBmp(const Canvas& picture, const std::filesystem::path& file)
{
    const auto bytes = encodeBmp(picture);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    // Closing flushes the stream, so the test below also catches a failure in the last write.
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + file.string());
}

} // namespace artwork
