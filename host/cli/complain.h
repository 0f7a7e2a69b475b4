// The host program's message lines on stderr.
#pragma once

#include <string>

// One message line on stderr: "wavelle: " and `message`.
void Complain(const std::string& message);
