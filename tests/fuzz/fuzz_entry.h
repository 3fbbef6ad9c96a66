#pragma once

#include <cstddef>
#include <cstdint>

// The libFuzzer entry point each fuzz target defines; the corpus replay calls it too.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
