/*
 * Lets the callback fill a sibling of the target and touches the target itself only by the final
 * rename, cleaning up after either failure.
 */
#include "host/write_through_temporary.h"

#include <filesystem>
#include <system_error>

bool WriteThroughTemporary(const std::string& path,
                           const std::function<bool(const std::string& temporary, std::string* error)>& write,
                           std::string* error) {
    const std::string temporary = path + ".wavelle-tmp";
    std::string reason;
    std::error_code ignored;
    if (!write(temporary, &reason)) {
        // The non-throwing overload keeps a failed removal, say of a file never created, from
        // displacing the callback's reason.
        std::filesystem::remove(temporary, ignored);
        *error = "cannot write " + path + ": " + reason;
        return false;
    }
    std::error_code renamed;
    std::filesystem::rename(temporary, path, renamed);
    if (renamed) {
        std::filesystem::remove(temporary, ignored);
        *error = "cannot write " + path + ": " + renamed.message();
        return false;
    }
    return true;
}
