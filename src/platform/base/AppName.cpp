#include <filesystem>
#include <system_error>

#include "platform/base/MessageBox.h"

namespace {

// A function's static, so that the application object, a static of its own, can name itself
// before this file's statics would have been constructed.
CString& GivenAppName() {
    static CString name;
    return name;
}

CString ExecutableBaseName() {
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return CString();
    return CString(executable.stem().u16string());
}

}  // namespace

CString AfxGetAppName() {
    const CString& given = GivenAppName();
    return given.IsEmpty() ? ExecutableBaseName() : given;
}

void AfxSetAppName(const CString& name) {
    GivenAppName() = name;
}
