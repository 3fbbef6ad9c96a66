#pragma once

#include <cstddef>
#include <cstdint>

// One fuzz input through the reader, both row builders and the Superenalotto body, with
// checks of what must hold for any text; a broken check aborts.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
