#pragma once

// Cuts a fragmented movie or sound file (each fragment an index box "moof" followed by its media data in "mdat")
// where a full disk may stop it: inside a packet, or where the parts of a fragment meet. The places are found in
// the file itself, the packets straight through libavformat.

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <cstdint>
#include <vector>

namespace vorlen::fragmentcuts {

// Packets of the fragment a cut goes through that are kept when it falls at a packet's start, unless a cut says.
constexpr int kKeptPackets = 10;

enum class CutPlace {
    insideAPacket,         // where a fraction of the file's bytes ends
    atAPacketsStart,       // the packet after the first kKeptPackets of the fragment: it and all after it are lost
    afterAFragmentsIndex,  // the fragment's index and the header of its data are whole, none of the data is
    insideAFragmentsIndex, // in the last bytes of the fragment's index, where its packets are listed
};

// One fragment: where its index box ("moof") starts, where its media data ("mdat") starts and ends.
struct Fragment {
    qint64 index = 0;
    qint64 data = 0;
    qint64 end = 0;
};

// The fragments of `bytes` whose boxes are whole, in file order.
inline std::vector<Fragment> fragments(const QByteArray& bytes)
{
    std::vector<Fragment> found;
    qint64 lastIndex = -1;
    for (qint64 start = 0; start + 8 <= bytes.size();) {
        const qint64 size = qFromBigEndian<quint32>(bytes.constData() + start);
        if (size < 8 || start + size > bytes.size()) {
            break;
        }
        const QByteArray type = bytes.mid(start + 4, 4);
        if (type == "moof") {
            lastIndex = start;
        } else if (type == "mdat" && lastIndex >= 0) {
            found.push_back(Fragment{lastIndex, start, start + size});
            lastIndex = -1;
        }
        start += size;
    }
    return found;
}

// Where the packets of `path` start in the file, in the order libavformat reads them.
inline std::vector<qint64> packetStarts(const QString& path)
{
    std::vector<qint64> starts;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, QFile::encodeName(path).constData(), nullptr, nullptr) < 0) {
        return starts;
    }
    AVPacket* packet = av_packet_alloc();
    while (packet != nullptr && av_read_frame(input, packet) >= 0) {
        starts.push_back(packet->pos);
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&input);
    return starts;
}

// Where `place` lies in the file at `path`, in its last fragment of more than `keptPackets` packets (the very last
// one may hold only the picture at the stop); -1 when the file has no such place.
inline qint64 cutOffset(const QString& path, CutPlace place, double keptFraction = 0, int keptPackets = kKeptPackets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray bytes = file.readAll();
    if (place == CutPlace::insideAPacket) {
        return qint64(double(bytes.size()) * keptFraction);
    }
    const std::vector<qint64> starts = packetStarts(path);
    const std::vector<Fragment> all = fragments(bytes);
    for (auto fragment = all.rbegin(); fragment != all.rend(); ++fragment) {
        std::vector<qint64> inFragment;
        for (const qint64 start : starts) {
            if (start >= fragment->data + 8 && start < fragment->end) {
                inFragment.push_back(start);
            }
        }
        if (inFragment.size() <= std::size_t(keptPackets)) {
            continue;
        }
        switch (place) {
        case CutPlace::atAPacketsStart:
            return inFragment[std::size_t(keptPackets)];
        case CutPlace::afterAFragmentsIndex:
            return fragment->data + 8;
        case CutPlace::insideAFragmentsIndex:
            return fragment->data - 4;
        case CutPlace::insideAPacket:
            break;
        }
    }
    return -1;
}

// Cuts the file at `path` at `place`; false when it has no such place or cannot be cut.
inline bool cutAt(const QString& path, CutPlace place, double keptFraction = 0, int keptPackets = kKeptPackets)
{
    const qint64 offset = cutOffset(path, place, keptFraction, keptPackets);
    return offset > 0 && QFile(path).resize(offset);
}

} // namespace vorlen::fragmentcuts
