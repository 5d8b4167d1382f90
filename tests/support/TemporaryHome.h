#pragma once

// A test program's own data folder: HOME pointed at a fresh temporary folder,
// so that nothing the program runs reads or writes the real user's data
// folder, and the update check off, so that no window it opens asks the
// network. The folder goes with the object.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace testsupport
{
class TemporaryHome
{
public:
    // prefix names the folder (prefix-XXXXXX in the system's temporary
    // folder); where none can be made, nothing is changed and made() is false.
    explicit TemporaryHome (const std::string& prefix) : path ((std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string())
    {
        if (mkdtemp (path.data()) == nullptr)
        {
            path.clear();
            return;
        }
        setenv ("HOME", path.c_str(), 1);
        unsetenv ("XDG_CONFIG_HOME");
        setenv ("GRIVO_NO_UPDATE_CHECK", "1", 1);
    }

    ~TemporaryHome()
    {
        std::error_code ignored;
        if (made())
            std::filesystem::remove_all (path, ignored);
    }

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    bool made() const { return ! path.empty(); }

private:
    std::string path;
};
} // namespace testsupport
