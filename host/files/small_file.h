// Reading a file that is small by nature (a script, a list of arguments) whole,
// and no further than a limit: a device or a huge file is refused, not held.
#pragma once

#include <cstddef>
#include <string>

// The file's bytes into `text`. False, with `*error` ("cannot read PATH: ...")
// when it cannot be read; false with `*tooLarge` set (and `*error` empty) when it
// holds more than `limit` bytes.
bool ReadSmallFile(const std::string& path, size_t limit, std::string* text, bool* tooLarge, std::string* error);
