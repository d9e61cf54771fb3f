#pragma once

#include <QByteArray>

#include <cstdint>

namespace vorlen {

// The header of a 24-bit PCM stem. Every header is kSize bytes and reserves room for the 64-bit sizes of RF64:
// a RIFF file carries that room as a "JUNK" chunk, and a stem whose data outgrows what the 32-bit RIFF sizes
// can say becomes RF64 ("RF64", a "ds64" chunk in the reserved room, 0xFFFFFFFF in the short sizes) without
// moving its samples. The header is written first with size 0 and rewritten once the data length is known.
// Thread: pure; any.
class WavHeader {
public:
    WavHeader() = delete;

    static constexpr int kSize = 80;
    // The most sample bytes a plain RIFF file can hold behind this header.
    static constexpr std::uint64_t kRiffDataLimit = 0xFFFFFFFFull - (kSize - 8);

    // A stem with more data than kRiffDataLimit must be RF64.
    static bool needsRF64(std::uint64_t dataBytes) { return dataBytes > kRiffDataLimit; }
    // The kSize bytes of the header of `dataBytes` of interleaved 24-bit samples.
    static QByteArray make(int channels, int sampleRate, std::uint64_t dataBytes);
};

} // namespace vorlen
