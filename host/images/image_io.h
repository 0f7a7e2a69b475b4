// Reading and writing image files: PNG, JPEG, BMP and binary PGM/PPM in, PNG, BMP
// and PGM/PPM out. A file's alpha channel is the layer's transparency plane.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "host/images/image.h"
#include "params/vocabulary.h"

enum class ImageFormat { Unknown, PNG, BMP, PGM, PPM, PNM };

// The format an output path asks for, by its extension (case-insensitive).
ImageFormat OutputFormatForPath(const std::string& path);

// The largest side of an area the filter runs on (its Prepare refuses larger).
constexpr int32_t kLargestFilterSide = kLargestDoubledSide / 2;

// Decodes `path` into colour planes and, when the file has alpha, one transparency
// plane; 16-bit samples are reduced to 8 (and the image says so). False, with a
// one-line reason, when the file is missing, unreadable, truncated, not an image,
// or declares a side over `largestSide` (refused from its header, before anything
// is decoded).
bool ReadImage(const std::string& path, HostImage* image, std::string* error,
               int32_t largestSide = kLargestImageSide);

// The same for the bytes of a file, which `path` names in messages.
bool DecodeImage(std::vector<uint8_t> bytes, const std::string& path, HostImage* image, std::string* error,
                 int32_t largestSide = kLargestImageSide);

// Whether `image` can be written as `format` without losing anything; the reason
// when not. PGM holds gray only, PPM holds gray (as RGB) or RGB, neither holds
// transparency; PNM picks PGM or PPM by the image. BMP writes gray as RGB.
bool CanWriteImage(const HostImage& image, ImageFormat format, std::string* error);

// Writes the colour and transparency planes of `image` (layer masks are not
// written) to `path` in `format`. False, with a reason (not naming the file), on
// any failure; the file may then be partly written (callers write to a temporary
// file).
bool WriteImage(const std::string& path, const HostImage& image, ImageFormat format,
                std::string* error);

// The same into an open stream, which stays open: false, with a reason, on any
// failure, and the stream may then hold part of the file. The write stops, with
// the reason "stopped before it was complete", once `stopped` (when given) answers true.
bool WriteImage(std::FILE* file, const HostImage& image, ImageFormat format, std::string* error,
                bool (*stopped)() = nullptr);
