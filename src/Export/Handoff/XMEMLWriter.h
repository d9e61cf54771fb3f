#pragma once

#include "Export/Handoff/NLEItem.h"

#include <QByteArray>

#include <vector>

namespace vorlen {

// Writes the XMEML (version 4) timeline of a hand-off: one sequence with a video track per layer role and an
// audio track per audio lane; clip items describe their file once and carry speed, levels, motion and crop as
// filters. Items without an asset (titles) are left out.
// Stateless.
class XMEMLWriter {
public:
    XMEMLWriter() = delete;

    static QByteArray document(const NLEPlan& plan, const std::vector<NLEItem>& items);
};

} // namespace vorlen
