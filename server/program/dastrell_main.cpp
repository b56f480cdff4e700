// Dastrell: the trend data server.
#include "platform/base/text_convert.h"
#include "server/service_module.h"

#include <filesystem>

int main(int argc, char** argv) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // If the link cannot be read, argv[0] serves as the executable's path, exactly as it was
    // passed in.
    return DastrellMain(vodid::fromUtf8(ec ? std::string(argv[0]) : exe.string()), argc, argv);
}
