// Compiles the header on its own, so that it stays self-contained.
#include "engine/asset_loader.h"
