// Checks of a JPEG file's structure made before the decoder sees it: the decoder
// pads a file cut short and trusts the Huffman tables it is given.
#pragma once

#include <cstdint>
#include <vector>

// Whether a JPEG's markers run to its end-of-image marker (`bytes` starts with the
// start-of-image marker).
bool JpegReachesItsEnd(const std::vector<uint8_t>& bytes);

// Where a JPEG's markers lead: to its end-of-image marker, off the end of the file
// (cut short), or to bytes that are no marker (damaged).
enum class JpegEnd { Reached, RunsOut, Broken };
JpegEnd JpegMarkersEnd(const std::vector<uint8_t>& bytes);

// Null when the decoder may read `bytes` (or they are no JPEG), else the fault: a
// Huffman table of more than 256 codes, or a scan that decodes with a table no
// segment defined.
const char* JpegTableFault(const std::vector<uint8_t>& bytes);
