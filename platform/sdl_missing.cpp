// Linked instead of the SDL2 backend when SDL2 is not installed.
#include "platform/backend.h"

namespace platform {

const Backend* SdlBackend() { return nullptr; }

}  // namespace platform
