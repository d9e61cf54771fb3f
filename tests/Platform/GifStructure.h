#pragma once

// Reads the blocks of a GIF file that the tests check straight from its bytes, independently of the writer.

#include <QByteArray>

#include <optional>
#include <vector>

namespace vorlen::testing_gif {

// The blocks of a GIF file that the tests check, read straight from its bytes.
struct GifStructure {
    int width = 0;
    int height = 0;
    int imageCount = 0;
    std::vector<int> delays;      // centiseconds, one per graphic control block
    std::optional<int> loopCount; // from the NETSCAPE2.0 block; 0 loops endlessly
};

inline std::optional<GifStructure> parseGif(const QByteArray& bytes)
{
    const auto byteAt = [&](qsizetype offset) { return offset < bytes.size() ? int(quint8(bytes[offset])) : -1; };
    const auto le16 = [&](qsizetype offset) { return byteAt(offset) | byteAt(offset + 1) << 8; };
    const auto tableBytes = [](int packed) { return (packed & 0x80) ? 3 * (1 << ((packed & 7) + 1)) : 0; };
    if (!bytes.startsWith("GIF89a") || bytes.size() < 13) {
        return std::nullopt;
    }
    GifStructure gif;
    gif.width = le16(6);
    gif.height = le16(8);
    qsizetype offset = 13 + tableBytes(byteAt(10));
    const auto skipSubBlocks = [&] {
        while (byteAt(offset) > 0) {
            offset += byteAt(offset) + 1;
        }
        ++offset;
    };
    while (offset < bytes.size()) {
        const int introducer = byteAt(offset);
        if (introducer == 0x3b) {
            return gif;
        }
        if (introducer == 0x21) {
            const int label = byteAt(offset + 1);
            offset += 2;
            if (label == 0xf9 && byteAt(offset) == 4) {
                gif.delays.push_back(le16(offset + 2));
            } else if (label == 0xff && bytes.mid(offset + 1, 11) == "NETSCAPE2.0" && byteAt(offset + 12) == 3 &&
                       byteAt(offset + 13) == 1) {
                gif.loopCount = le16(offset + 14);
            }
            skipSubBlocks();
        } else if (introducer == 0x2c) {
            ++gif.imageCount;
            offset += 10 + tableBytes(byteAt(offset + 9)) + 1; // descriptor, local table, LZW code size
            skipSubBlocks();
        } else {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

} // namespace vorlen::testing_gif
