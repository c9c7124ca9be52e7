#include "platform/backend.h"

namespace platform {

std::optional<std::string> DesktopChooseFile(const std::vector<FileFilter>&, bool& noDialog) {
    noDialog = true;
    return std::nullopt;
}

}  // namespace platform
