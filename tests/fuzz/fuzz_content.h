#pragma once

#include "fuzz_entry.h"

// One fuzz input through the reader, both row builders and the Superenalotto body, with
// checks of what must hold for any text; a broken check aborts.
