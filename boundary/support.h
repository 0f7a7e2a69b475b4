// The operations of the support library PLUGIN.dll, which the module imports by
// their plain names (cdecl). Natively the same operations link statically.
//
// Unless said otherwise an operation runs on the caller's thread, keeps no
// reference to what it is handed, and may be called from any thread.
#pragma once

#include <cstdint>

#include "boundary/host_block.h"

// The module and the host call the operations through the import table (one
// indirect call, where a plain declaration goes through a jump stub as well);
// the library itself defines them.
#if defined(_WIN32) && !defined(WAVELLE_SUPPORT_BUILD)
#define SUPPORT_API __declspec(dllimport)
#else
#define SUPPORT_API
#endif

extern "C" {

// --- Fixed (16.16) and Fract (2.30) arithmetic -------------------------------
// Products round half up (toward plus infinity at exactly one half); quotients
// truncate toward zero. An overflow pins to 0x7FFFFFFF or 0x80000000 by the sign
// of the true result; a division by zero by the sign of the numerator.
SUPPORT_API Fixed FixMul(Fixed a, Fixed b);
SUPPORT_API Fixed FixDiv(Fixed a, Fixed b);         // a / b as a Fixed
SUPPORT_API Fixed FixRatio(int16_t a, int16_t b);   // a / b as a Fixed
SUPPORT_API Fract FracMul(Fract a, Fract b);
SUPPORT_API Fract FracDiv(Fract a, Fract b);        // a / b as a Fract
// Sine and cosine of a Fixed angle in radians: the Fract nearest the true value.
SUPPORT_API Fract FracSin(Fixed angle);
SUPPORT_API Fract FracCos(Fixed angle);

// --- Radii --------------------------------------------------------------------
constexpr int kHypotStorageBytes = 516;
// Prepares the storage that every Hypot call is given; once per owner.
SUPPORT_API void InitHypotTable(void* storage);
// The integer nearest to sqrt(a*a + b*b); pinned to 32767 when it is larger.
SUPPORT_API int16_t Hypot(const void* storage, int16_t a, int16_t b);
// The same for 32-bit legs: the integer nearest to sqrt(a*a + b*b), pinned to
// 0x7FFFFFFF. Agrees with Hypot wherever Hypot's result is not pinned.
SUPPORT_API int32_t HypotWide(const void* storage, int32_t a, int32_t b);

// --- Memory -------------------------------------------------------------------
// Blocks from the library, 0 when memory is short (or a size is negative).
typedef char* Ptr;
SUPPORT_API Ptr NewPtr(int32_t size);
SUPPORT_API void DisposePtr(Ptr block);  // a null block is ignored
SUPPORT_API Handle NewHandle(int32_t size);
SUPPORT_API void* AllocPointer(int32_t size);
SUPPORT_API void FreePointer(void* block);  // a null block is ignored

// --- Time and rectangles ------------------------------------------------------
SUPPORT_API int32_t TickCount();  // sixtieths of a second since the library started
SUPPORT_API uint8_t EmptyRect(const HostRect* rect);

// --- Resampling ---------------------------------------------------------------
// One source position of the source map, in input pixels from the input's first pixel.
struct SourcePoint {
    Fixed row;
    Fixed col;
};

constexpr int16_t kInterpNearest = 0;
constexpr int16_t kInterpBilinear = 1;
constexpr int16_t kInterpBicubic = 2;

// Writes plane `output` (rows x cols pixels, `outPlanes` bytes apart, rows
// `outStride` apart) by sampling plane `input` (`inPlanes` bytes apart, rows
// `inStride` apart, bounded by `inBounds`) at the positions of `map`, row-major.
// A position outside the input takes the nearest edge pixel, per axis.
// Returns when the plane is written; may use the library's workers meanwhile.
SUPPORT_API void Interpolate2D(const FilterParamBlock* block, const SourcePoint* map,
                   const uint8_t* input, uint8_t* output, int32_t rows, int32_t cols,
                   int32_t inStride, int32_t inPlanes, int32_t outStride, int32_t outPlanes,
                   HostRect inBounds, int32_t reserved, int16_t inCols, int16_t method);

// --- Worker pool ----------------------------------------------------------------
typedef void* PIThreadPool;
// Called once per worker with that worker's parameter block and index.
typedef void (*PIThreadKernel)(void* params, int16_t index);

// A pool with one parameter block of `paramsSize` bytes per worker; 0 on failure.
SUPPORT_API PIThreadPool PIThreadsInit(int32_t paramsSize);
// The worker count, at least 1.
SUPPORT_API int16_t PIThreadsGetNumThreads();
SUPPORT_API void* PIThreadsGetParamsPtr(PIThreadPool pool, int16_t index);
// Runs `kernel` once per worker, worker 0 on the calling thread; returns when all
// are done. Does nothing for a null pool.
SUPPORT_API void PIThreadsDoAll(int32_t reserved, PIThreadPool pool, PIThreadKernel kernel);
// Releases the pool; a null pool is ignored.
SUPPORT_API void PIThreadsEndThreads(PIThreadPool pool);

// --- Scripting ----------------------------------------------------------------
// The module's callback: given its record, the scripting record, the open token
// and the result cell. True when the result cell is 0 on return.
typedef uint8_t (*DescriptorCallback)(void* globals, ScriptingParams* scripting,
                                      DescriptorToken* token, int16_t* result);
// Opens the playing descriptor, calls `callback`, closes it. With no scripting
// record or nothing to play, calls nothing and leaves *result 0.
SUPPORT_API void UtilReadDescriptors(void* globals, ScriptingParams* scripting, void* scriptingServices,
                         DescriptorCallback callback, int16_t* result);
// Opens a writer, calls `callback`, closes it and hands the descriptor to the host.
SUPPORT_API void UtilWriteDescriptors(void* globals, ScriptingParams* scripting, void* scriptingServices,
                          DescriptorCallback callback, int16_t* result);

// --- For hosts and tests only ----------------------------------------------------
// Blocks from NewPtr, NewHandle and AllocPointer not yet released.
SUPPORT_API int32_t SupportLiveBlocks();
// Allocations made since the library started (successful or not).
SUPPORT_API int32_t SupportAllocationCount();
// The n-th allocation from now fails (1: the next one); 0 or less disarms.
SUPPORT_API void SupportFailAllocation(int32_t n);
// Sets the worker count for pools created from now on; 0 restores the default
// (the machine's logical processors, or PLUGIN_THREADS). Returns the count now set.
// Refused while a pool is live (its blocks were made for the count in effect):
// the count stays, and is returned.
SUPPORT_API int16_t SupportSetThreadCount(int16_t count);
// Starts the worker threads that pools of the count now in effect use, and returns
// once they are all started and asleep (the first job wakes them). A host calls it
// beside other work, such as reading the input, so that the first run does not
// wait for them: under some systems' emulation layers each takes a millisecond.
// Returns how many of a pool's workers besides worker 0 have a thread: the count
// less one, or fewer when the system refuses threads.
SUPPORT_API int16_t SupportStartThreads();
// Whether the resampler takes its loops beyond SSE2 (AVX2, where the processor has
// it): 0 turns them off, anything else back on. Returns whether they are now in
// use. Every loop gives the same bytes; not while a call runs.
SUPPORT_API uint8_t SupportSetWideLoops(uint8_t wanted);
// Releases a handle from NewHandle; a null handle is ignored.
SUPPORT_API void DisposeHandle(Handle handle);

}  // extern "C"
