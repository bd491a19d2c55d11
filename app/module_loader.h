// Modules that korvan loads only when an option asks for them, so that a
// korvan started without that option maps none of their libraries.
#pragma once

#include <string>
#include <string_view>

namespace korvan {

// Opens `file` from beside the executable (the build tree) or from
// ../lib/korvan/modules/ relative to it (an installed package). Null with *error set
// when neither can be loaded.
void* open_program_module(std::string_view file, std::string* error);
// A function of an open module; null with *error set when it has none.
void* module_function(void* module, const char* name, std::string* error);

}  // namespace korvan
