// The events-file parser on arbitrary text: an error names its line, and
// every parsed item is one the frame loop can take.
#include <string>
#include <vector>

#include "app/script.h"
#include "fuzz/fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<ScriptItem> items;
    std::string error;
    if (!ParseEventScript(text, items, error)) {
        FUZZ_CHECK(error.rfind("line ", 0) == 0);
        return 0;
    }
    FUZZ_CHECK(error.empty());
    for (const ScriptItem& item : items) {
        switch (item.kind) {
            case ScriptItem::Frames: FUZZ_CHECK(item.frames >= 0); break;
            case ScriptItem::Shot: FUZZ_CHECK(!item.path.empty()); break;
            case ScriptItem::Input:
                if (item.event.type == platform::EventType::KeyDown) FUZZ_CHECK(item.event.key != 0);
                break;
            default: break;
        }
    }
    return 0;
}
