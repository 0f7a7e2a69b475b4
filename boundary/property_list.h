// The terms of a module's property list (resource "PIPL", resources/resource_ids.h)
// that its writer, the module's resource generator, and a host's reader share.
// The layout itself is described where the list is written
// (resources/pipl_list.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

#include "boundary/host_block.h"

constexpr int16_t kPropertyListVersion = 1;
// Every property's vendor code is the host's signature, kHostSignature.
// The "kind" of a filter module.
constexpr uint32_t kKindFilter = FourCC("KFLT");
// Fixed-width, zero-padded names: of the filter in "aFLT", of a parameter in "aPAR".
constexpr size_t kFilterNameBytes = 48;
constexpr size_t kParameterNameBytes = 32;
