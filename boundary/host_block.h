// The host's records: the filter parameter block handed to every filter step, the
// About block, and the small records and callback tables they point to.
//
// The host owns all of them; the module reads and writes them only while a call is
// in progress. In the 32-bit Windows build every field sits at the host's offset
// (checked below); natively the records keep field order and types, with native
// pointer widths, so that the portable code and its tests share one declaration.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t Fixed;  // signed 16.16
typedef int32_t Fract;  // signed 2.30

// A four-character code: the first character is the most significant byte.
constexpr uint32_t FourCC(const char (&code)[5]) {
    return (uint32_t(uint8_t(code[0])) << 24) | (uint32_t(uint8_t(code[1])) << 16) |
           (uint32_t(uint8_t(code[2])) << 8) | uint32_t(uint8_t(code[3]));
}

constexpr uint32_t kHostSignature = FourCC("QHST");

// Bottom and right are exclusive. Empty when bottom <= top or right <= left.
struct HostRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// The host-kept block of the parameters: reached by dereferencing twice.
typedef char** Handle;

// --- Callbacks in the filter parameter block ---------------------------------

// Host, called by worker 0 of the final run, once per row. Nonzero: stop.
typedef uint8_t (*AbortProc)();

// Host, called by worker 0 of the final run, once per row, right before abortProc.
typedef void (*ProgressProc)(int32_t done, int32_t total);

// Host. Delivers the pixels now requested in the block (rectangles, planes, rates);
// the data pointers stay valid until the next request or the end of the step.
// 0: delivered; -128: the user cancelled; -108: out of memory; other: failure.
typedef int16_t (*AdvanceStateProc)();

// The rectangle of a pixel map, four int32 in the order of HostRect.
struct PixelMapRect {
    int32_t top;
    int32_t left;
    int32_t bottom;
    int32_t right;
};

// One plane laid over a pixel map: a transparency plane or a layer mask.
struct PixelMapMask {
    PixelMapMask* next;  // null for the last record
    void* maskData;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t maskKind;  // 0 transparency or layer mask, 4 inverted layer mask
};

constexpr int32_t kMaskKindPlain = 0;
constexpr int32_t kMaskKindInverted = 4;

// The pixel map the module hands to displayProc: interleaved 8-bit planes.
struct PixelMap {
    int32_t version;  // 1
    PixelMapRect bounds;
    int32_t imageMode;
    int32_t rowBytes;
    int32_t colBytes;
    int32_t planeBytes;
    void* baseAddr;
    void* reserved;  // null
    PixelMapMask* masks;
    int32_t reserved2[2];
};

// Host, called by the preview on the dialog's thread. Draws the pixels of
// `source` inside `sourceRect` with its top-left corner at (dstRow, dstCol) of the
// device context. The module keeps ownership of the pixel map. Result not examined.
typedef int16_t (*DisplayProc)(const PixelMap* source, const PixelMapRect* sourceRect,
                               int32_t dstRow, int32_t dstCol, void* deviceContext);

// --- Property services ------------------------------------------------------

// Host. Writes the property's value into *value; `complexValue` is null.
typedef int16_t (*GetPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                                   int32_t* value, void** complexValue);
// Host. Sets a simple property; `complexValue` is null.
typedef int16_t (*SetPropertyProc)(uint32_t signature, uint32_t key, int32_t index,
                                   int32_t value, void* complexValue);

constexpr uint32_t kPropInterpolation = FourCC("intp");
constexpr uint32_t kPropWatchSuspension = FourCC("wtch");

// The host's answers to kPropInterpolation, and their names on a command line.
constexpr int32_t intpNearest = 1, intpBilinear = 2, intpBicubic = 3;
struct InterpolationTerms {
    int32_t code;
    const char* name;
};
inline constexpr InterpolationTerms kInterpolationTerms[] = {
    {intpNearest, "nearest"}, {intpBilinear, "bilinear"}, {intpBicubic, "bicubic"}};
// The best: the reference host answers it unless told otherwise, and the module
// takes it from a host that leaves the answer unwritten.
constexpr int32_t kDefaultInterpolation = intpBicubic;

struct PropertyServices {
    int16_t version;
    int16_t count;
    GetPropertyProc getProperty;
    SetPropertyProc setProperty;
};

// --- Scripting ----------------------------------------------------------------

// An open reader or writer, owned by the host from open to close.
typedef void* DescriptorToken;
// A recorded or playing descriptor, owned by the host.
typedef void* Descriptor;

// Support library, at Prepare: opens the playing descriptor. Null when it cannot.
typedef DescriptorToken (*OpenReaderProc)(Descriptor descriptor);
// Support library: closes a reader; the host forgets the descriptor it read.
typedef int16_t (*CloseReaderProc)(DescriptorToken token);
// Module: the next key of the descriptor; false when none is left.
typedef uint8_t (*NextKeyProc)(DescriptorToken token, uint32_t* key, int32_t* type, int32_t* flags);
// Module: the current key's enumerated value.
typedef int16_t (*GetEnumeratedProc)(DescriptorToken token, uint32_t* value);
// Module: the current key's integer, pinned to [min, max].
typedef int16_t (*GetPinnedIntegerProc)(DescriptorToken token, int32_t min, int32_t max, int32_t* value);
// Module: the current key's integer, as it stands.
typedef int16_t (*GetIntegerProc)(DescriptorToken token, int32_t* value);

// Support library, at Finish: opens a writer for the run's parameters.
typedef DescriptorToken (*OpenWriterProc)();
// Support library: closes a writer and hands the recorded descriptor to *result.
typedef int16_t (*CloseWriterProc)(DescriptorToken token, Descriptor* result);
// Module: records an integer under `key`.
typedef int16_t (*PutIntegerProc)(DescriptorToken token, uint32_t key, int32_t value);
// Module: records an enumerated value of enumeration `type` under `key`.
typedef int16_t (*PutEnumeratedProc)(DescriptorToken token, uint32_t key, uint32_t type, uint32_t value);

// Tables of pointer-sized slots; the unnamed ones belong to the host.
struct DescriptorReader {
    void* reserved0;
    OpenReaderProc openReader;      // 4
    CloseReaderProc closeReader;    // 8
    NextKeyProc nextKey;            // 12
    GetIntegerProc getInteger;      // 16
    void* reserved20[5];            // 20 to 36
    GetEnumeratedProc getEnumerated;  // 40
    void* reserved44[5];            // 44 to 60
    GetPinnedIntegerProc getPinnedInteger;  // 64
};

struct DescriptorWriter {
    void* reserved0;
    OpenWriterProc openWriter;      // 4
    CloseWriterProc closeWriter;    // 8
    PutIntegerProc putInteger;      // 12
    void* reserved16[5];            // 16 to 32
    PutEnumeratedProc putEnumerated;  // 36
};

struct ScriptingParams {
    int16_t reserved0;
    int16_t playMode;    // 1: show the dialog while the script plays
    int16_t recordMode;  // set to 0 by the module when it writes its parameters
    int16_t reserved6;
    Descriptor descriptor;     // 8: the playing descriptor, or the recorded one after Finish
    DescriptorWriter* writer;  // 12
    DescriptorReader* reader;  // 16
};

// --- The About block and platform data -----------------------------------------

struct PlatformData {
    uint32_t hostWindow;  // handle of the window that owns the module's dialogs
};

struct AboutParamBlock {
    PlatformData* platformData;
};

// --- The filter parameter block ------------------------------------------------

struct FilterParamBlock {
    int32_t reserved0;
    AbortProc abortProc;        // 4
    ProgressProc progressProc;  // 8
    Handle paramHandle;         // 12: the host keeps it; the module creates it when null
    int16_t imageRows;          // 16
    int16_t imageCols;          // 18
    int16_t imagePlanes;        // 20
    HostRect filterRect;        // 22
    uint8_t reserved30[14];
    int32_t memoryLimit;        // 44
    int32_t memoryRequest;      // 48
    HostRect inputRect;         // 52
    int16_t inputFirstPlane;    // 60
    int16_t inputLastPlane;     // 62 (inclusive)
    HostRect outputRect;        // 64
    int16_t outputFirstPlane;   // 72
    int16_t outputLastPlane;    // 74 (inclusive)
    void* inputData;            // 76
    int32_t inputStride;        // 80
    void* outputData;           // 84
    int32_t outputStride;       // 88
    uint8_t hostHandlesExtras;  // 92
    uint8_t hasMask;            // 93
    uint8_t hostBlendsMask;     // 94
    uint8_t reserved95;
    HostRect maskRect;          // 96
    void* maskData;             // 104
    int32_t maskStride;         // 108
    uint8_t reserved112[16];
    int16_t imageMode;          // 128
    uint8_t reserved130[58];
    PlatformData* platformData;  // 188
    uint8_t reserved192[12];
    DisplayProc displayProc;     // 204
    ScriptingParams* scripting;  // 208
    uint8_t reserved212[12];
    AdvanceStateProc advanceStateProc;  // 224
    uint8_t reserved228[10];
    int16_t inputOption;         // 238
    int16_t outputOption;        // 240
    int16_t maskOption;          // 242
    int8_t hostCapability;       // 244
    uint8_t reserved245[3];
    Fixed inputRate;             // 248
    Fixed maskRate;              // 252
    uint8_t reserved256[4];
    int16_t inputColorPlanes;         // 260
    int16_t inputTransparencyPlanes;  // 262
    int16_t inputLayerMasks;          // 264
    int16_t inputInvertedMasks;       // 266
    uint8_t reserved268[2];
    int16_t outputColorPlanes;         // 270
    int16_t outputTransparencyPlanes;  // 272
    int16_t outputLayerMasks;          // 274
    int16_t outputInvertedMasks;       // 276
    uint8_t reserved278[38];
    void* auxServices;                  // 316: must exist at Start; never called
    PropertyServices* propertyServices;  // 320
    uint8_t reserved324[32];
    void* scriptingServices;             // 356: handed unread to the support library
};

constexpr int16_t kRequestOption = -2;  // the module always writes it to the option fields
constexpr Fixed kFixedOne = 0x10000;

#if UINTPTR_MAX == 0xFFFFFFFFu
// The host's layout, fixed in the 32-bit build.
static_assert(sizeof(HostRect) == 8);
static_assert(offsetof(FilterParamBlock, abortProc) == 4);
static_assert(offsetof(FilterParamBlock, progressProc) == 8);
static_assert(offsetof(FilterParamBlock, paramHandle) == 12);
static_assert(offsetof(FilterParamBlock, imageRows) == 16);
static_assert(offsetof(FilterParamBlock, imageCols) == 18);
static_assert(offsetof(FilterParamBlock, imagePlanes) == 20);
static_assert(offsetof(FilterParamBlock, filterRect) == 22);
static_assert(offsetof(FilterParamBlock, memoryLimit) == 44);
static_assert(offsetof(FilterParamBlock, memoryRequest) == 48);
static_assert(offsetof(FilterParamBlock, inputRect) == 52);
static_assert(offsetof(FilterParamBlock, inputFirstPlane) == 60);
static_assert(offsetof(FilterParamBlock, inputLastPlane) == 62);
static_assert(offsetof(FilterParamBlock, outputRect) == 64);
static_assert(offsetof(FilterParamBlock, outputFirstPlane) == 72);
static_assert(offsetof(FilterParamBlock, outputLastPlane) == 74);
static_assert(offsetof(FilterParamBlock, inputData) == 76);
static_assert(offsetof(FilterParamBlock, inputStride) == 80);
static_assert(offsetof(FilterParamBlock, outputData) == 84);
static_assert(offsetof(FilterParamBlock, outputStride) == 88);
static_assert(offsetof(FilterParamBlock, hostHandlesExtras) == 92);
static_assert(offsetof(FilterParamBlock, hasMask) == 93);
static_assert(offsetof(FilterParamBlock, hostBlendsMask) == 94);
static_assert(offsetof(FilterParamBlock, maskRect) == 96);
static_assert(offsetof(FilterParamBlock, maskData) == 104);
static_assert(offsetof(FilterParamBlock, maskStride) == 108);
static_assert(offsetof(FilterParamBlock, imageMode) == 128);
static_assert(offsetof(FilterParamBlock, platformData) == 188);
static_assert(offsetof(FilterParamBlock, displayProc) == 204);
static_assert(offsetof(FilterParamBlock, scripting) == 208);
static_assert(offsetof(FilterParamBlock, advanceStateProc) == 224);
static_assert(offsetof(FilterParamBlock, inputOption) == 238);
static_assert(offsetof(FilterParamBlock, outputOption) == 240);
static_assert(offsetof(FilterParamBlock, maskOption) == 242);
static_assert(offsetof(FilterParamBlock, hostCapability) == 244);
static_assert(offsetof(FilterParamBlock, inputRate) == 248);
static_assert(offsetof(FilterParamBlock, maskRate) == 252);
static_assert(offsetof(FilterParamBlock, inputColorPlanes) == 260);
static_assert(offsetof(FilterParamBlock, inputTransparencyPlanes) == 262);
static_assert(offsetof(FilterParamBlock, inputLayerMasks) == 264);
static_assert(offsetof(FilterParamBlock, inputInvertedMasks) == 266);
static_assert(offsetof(FilterParamBlock, outputColorPlanes) == 270);
static_assert(offsetof(FilterParamBlock, outputTransparencyPlanes) == 272);
static_assert(offsetof(FilterParamBlock, outputLayerMasks) == 274);
static_assert(offsetof(FilterParamBlock, outputInvertedMasks) == 276);
static_assert(offsetof(FilterParamBlock, auxServices) == 316);
static_assert(offsetof(FilterParamBlock, propertyServices) == 320);
static_assert(offsetof(FilterParamBlock, scriptingServices) == 356);

static_assert(offsetof(AboutParamBlock, platformData) == 0);
static_assert(offsetof(PlatformData, hostWindow) == 0);
static_assert(offsetof(PropertyServices, getProperty) == 4);
static_assert(offsetof(PropertyServices, setProperty) == 8);
static_assert(offsetof(ScriptingParams, playMode) == 2);
static_assert(offsetof(ScriptingParams, recordMode) == 4);
static_assert(offsetof(ScriptingParams, writer) == 12);
static_assert(offsetof(ScriptingParams, reader) == 16);
static_assert(offsetof(DescriptorReader, nextKey) == 12);
static_assert(offsetof(DescriptorReader, getEnumerated) == 40);
static_assert(offsetof(DescriptorReader, getPinnedInteger) == 64);
static_assert(offsetof(DescriptorWriter, putInteger) == 12);
static_assert(offsetof(DescriptorWriter, putEnumerated) == 36);
static_assert(sizeof(PixelMap) == 14 * 4);
static_assert(sizeof(PixelMapMask) == 5 * 4);
#endif
