// A runtime text as a std::string, for comparisons and failure messages.
#pragma once

#include <cstddef>
#include <string>

#include "runtime/core/basic_string.h"

inline std::string Text(const BasicString& s) { return std::string(s.CStr(), static_cast<size_t>(s.Length())); }
