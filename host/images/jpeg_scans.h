// Whether a JPEG's compressed data fills its frame. The decoder pads data that
// ends early with zeros and reports success: a file cut short and given an end
// marker, a frame header that declares more pixels than the data holds, or a
// progressive file without its last scans would be filtered with invented
// pixels. This walk decodes every scan's Huffman codes as the decoder does (not
// the pixels), so that it knows where the data ends and what it covers.
#pragma once

#include <cstdint>
#include <vector>

// Null when the data fills the frame, or when the walk cannot judge the file (not
// a baseline or progressive 8-bit JPEG, a damaged code: the decoder then decides);
// else the fault, after "FILE is ": "truncated: ..." or "a damaged JPEG: ...".
// `bytes` starts with the start-of-image marker. `*filled`, when asked for, tells
// whether the walk judged the file and found every coefficient of the frame
// there: it may then lack only its end-of-image marker.
const char* JpegScansFault(const std::vector<uint8_t>& bytes, bool* filled = nullptr);
