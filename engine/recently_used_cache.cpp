// Compiles the header on its own, so that it stays self-contained.
#include "engine/recently_used_cache.h"
