// The convolution loops for processors with AVX2 and FMA; NeuralKernels.cpp calls them when the processor has both.
// Built with -mavx2 -mfma on x86-64 only; elsewhere this file is empty.
#if defined(__AVX2__) && defined(__FMA__)

#include "Platform/Vision/NeuralKernels.h"

#include <algorithm>
#include <cstring>

namespace vorlen::neural::avx2 {
#include "Platform/Vision/ConvolutionLoops.inc"
} // namespace vorlen::neural::avx2

#endif
