#pragma once

namespace vorlen {

// Whether the pixel loops run their 256-bit (AVX2) forms: the processor has AVX2 and no test turned them off.
// Thread: any.
bool useWideVectors();
// Tests compare the plain loops with the wide ones on the same machine; true again restores the default.
void allowWideVectorsForTesting(bool allowed);

} // namespace vorlen
