#include "Export/Handoff/WavHeader.h"

namespace vorlen {

namespace {

constexpr std::uint32_t kUnknown32 = 0xFFFFFFFF;
constexpr int kReservedBytes = 28; // ds64 body: RIFF size, data size, sample count (64 bits each), table length

void appendLE(QByteArray& into, std::uint64_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i) {
        into.append(char((value >> (8 * i)) & 0xFF));
    }
}

} // namespace

QByteArray WavHeader::make(int channels, int sampleRate, std::uint64_t dataBytes)
{
    const bool isRF64 = needsRF64(dataBytes);
    const std::uint64_t riffBytes = dataBytes + (kSize - 8);
    const std::uint32_t blockAlign = std::uint32_t(channels * 3);
    QByteArray header;
    header.reserve(kSize);
    header += isRF64 ? "RF64" : "RIFF";
    appendLE(header, isRF64 ? kUnknown32 : riffBytes, 4);
    header += "WAVE";
    if (isRF64) {
        header += "ds64";
        appendLE(header, kReservedBytes, 4);
        appendLE(header, riffBytes, 8);
        appendLE(header, dataBytes, 8);
        appendLE(header, dataBytes / blockAlign, 8);
        appendLE(header, 0, 4); // no table of other chunk sizes
    } else {
        header += "JUNK";
        appendLE(header, kReservedBytes, 4);
        header.append(kReservedBytes, '\0');
    }
    header += "fmt ";
    appendLE(header, 16, 4);
    appendLE(header, 1, 2); // integer PCM
    appendLE(header, std::uint32_t(channels), 2);
    appendLE(header, std::uint32_t(sampleRate), 4);
    appendLE(header, std::uint32_t(sampleRate) * blockAlign, 4);
    appendLE(header, blockAlign, 2);
    appendLE(header, 24, 2);
    header += "data";
    appendLE(header, isRF64 ? kUnknown32 : dataBytes, 4);
    return header;
}

} // namespace vorlen
