#pragma once
// XTEA over many 8-byte blocks at once. Blocks are independent (no
// chaining), so the kernels run several of them side by side: interleaved
// scalar chains, or SIMD lanes chosen at run time for the processor.

#include "veruru/XTEA.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Veruru {

enum class XTEAKernel { Scalar, SSE2, AVX2 };

// The fastest kernel this processor runs; decided once.
XTEAKernel bestXTEAKernel();
// Every kernel this processor runs, for tests and benchmarks.
std::vector<XTEAKernel> availableXTEAKernels();
const char* xteaKernelName(XTEAKernel kernel);

// blocks × 8 bytes from in to out; in and out may be the same buffer.
void encipherBlocks(const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks);
void decipherBlocks(const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks);
void encipherBlocks(XTEAKernel kernel, const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks);
void decipherBlocks(XTEAKernel kernel, const XTEASchedule& schedule, const uint8_t* in, uint8_t* out, size_t blocks);

} // namespace Veruru
