// Output files that appear whole or not at all.
#pragma once

#include <functional>
#include <string>

// Writes `path` through a temporary file beside it: `write` fills the temporary
// file, which replaces `path` only when it succeeded and is removed otherwise.
bool WriteThroughTemporary(const std::string& path,
                           const std::function<bool(const std::string& temporary, std::string* error)>& write,
                           std::string* error);
