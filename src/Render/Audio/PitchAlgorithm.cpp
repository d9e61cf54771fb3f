/*
 * Compares the value with each name exactly; an empty optional equals neither and so falls through
 * to varispeed.
 */
#include "Render/Audio/PitchAlgorithm.h"

namespace vorlen {

PitchAlgorithm pitchAlgorithmNamed(const std::optional<QByteArray>& value)
{
    if (value == QByteArray("timeDomain")) {
        return PitchAlgorithm::timeDomain;
    }
    if (value == QByteArray("spectral")) {
        return PitchAlgorithm::spectral;
    }
    return PitchAlgorithm::varispeed;
}

} // namespace vorlen
