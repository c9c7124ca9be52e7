// The real object files of ../shared/models, from another project's suite.
#pragma once

#include <filesystem>
#include <string>

inline std::string SharedModel(const std::string& name) { return std::string(QUORVANE_SHARED_DIR) + "/models/" + name; }

inline bool SharedModelsFound() { return std::filesystem::exists(SharedModel("fels.3ds")); }

#define SKIP_WITHOUT_SHARED_MODELS() \
    if (!SharedModelsFound()) GTEST_SKIP() << "no shared models at " << QUORVANE_SHARED_DIR
