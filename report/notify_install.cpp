/*
 * Works out paths from the folder of the running executable, and tells a run in the build folder
 * from an installed one.
 */
#include "report/notify_install.h"

#include <filesystem>
#include <system_error>

namespace {

// This program's own folder, links resolved; empty when the kernel does not say.
std::filesystem::path OwnFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : self.parent_path();
}

// Compares what the paths lead to, not their spelling. With the error code, a build folder that
// does not exist gives false instead of an exception.
bool SameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

}  // namespace

std::string InstalledIconPath() {
    const std::filesystem::path folder = OwnFolder();
    if (folder.empty()) {
        return {};
    }
    std::filesystem::path icon = SameFolder(folder, WAVECYCLE_BUILD_FOLDER)
                                     ? std::filesystem::path(WAVECYCLE_SOURCE_ICON)
                                     : (folder / WAVECYCLE_ICON_FROM_BINDIR).lexically_normal();
    std::error_code error;
    return std::filesystem::is_regular_file(icon, error) ? icon.string() : std::string();
}

// Unlike the icon, the chart is not looked for on disk here.
std::string InstalledChartPath() {
    const std::filesystem::path folder = OwnFolder();
    return folder.empty() ? std::string() : (folder / "wavecycle").string();
}
