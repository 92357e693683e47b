#include "platform/base/AppName.h"

#include <filesystem>
#include <system_error>
#include <utility>

namespace {

// A function's static, so that the application object, a static of its own, can name itself
// before this file's statics would have been constructed.
std::u16string& GivenAppName() {
    static std::u16string name;
    return name;
}

std::u16string ExecutableBaseName() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.stem().u16string();
}

}  // namespace

std::u16string ApplicationName() {
    const std::u16string& given = GivenAppName();
    return given.empty() ? ExecutableBaseName() : given;
}

void SetApplicationName(std::u16string name) {
    GivenAppName() = std::move(name);
}
