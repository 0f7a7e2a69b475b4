// Paths in UTF-8, as the host keeps them, turned into the wide paths that the
// system's file calls take.
#pragma once

#include <string>

// The wide path for `path`.
std::wstring WidePath(const std::string& path);

// UTF-8 from UTF-16 and back.
std::string Utf8(const std::wstring& text);
std::wstring Wide(const std::string& text);
