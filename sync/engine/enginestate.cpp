// The engine's process-wide values.
#include "sync/engine/enginestate.h"

TEngineState Engine;
