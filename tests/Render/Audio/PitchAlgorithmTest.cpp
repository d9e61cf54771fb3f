/*
 * Checks how pitchAlgorithmNamed turns an optional byte string into an algorithm, with one table
 * row per test: two exact spellings select their own algorithm, and the other rows fall back to
 * varispeed.
 */
#include "Render/Audio/PitchAlgorithm.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vorlen {
namespace {

struct PitchCase {
    // Becomes the test's name suffix, so it must be unique and use only letters and digits.
    const char* name;
    std::optional<QByteArray> value; // nothing: the variable is unset
    PitchAlgorithm expected;
};

class PitchAlgorithmNamedTest : public testing::TestWithParam<PitchCase> {};

TEST_P(PitchAlgorithmNamedTest, ReadsTheValueExactly)
{
    EXPECT_EQ(pitchAlgorithmNamed(GetParam().value), GetParam().expected);
}

// Unset and empty are separate inputs with the same result. "TimeDomain" and " spectral" show that
// case is not folded and spaces are not trimmed.
INSTANTIATE_TEST_SUITE_P(Rows, PitchAlgorithmNamedTest,
                         testing::Values(PitchCase{"unset", std::nullopt, PitchAlgorithm::varispeed},
                                         PitchCase{"empty", QByteArray(""), PitchAlgorithm::varispeed},
                                         PitchCase{"timeDomain", QByteArray("timeDomain"), PitchAlgorithm::timeDomain},
                                         PitchCase{"spectral", QByteArray("spectral"), PitchAlgorithm::spectral},
                                         PitchCase{"otherCase", QByteArray("TimeDomain"), PitchAlgorithm::varispeed},
                                         PitchCase{"padded", QByteArray(" spectral"), PitchAlgorithm::varispeed}),
                         [](const auto& row) { return std::string(row.param.name); });

} // namespace
} // namespace vorlen
