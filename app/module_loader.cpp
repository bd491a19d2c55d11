/*
 * Finds a module by the folder of the running executable, not the working folder, loads it and
 * looks up functions in it.
 */
#include "app/module_loader.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <vector>

namespace korvan {

namespace {

std::string executable_folder() {
    char path[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    // readlink() writes no terminating zero, so the string is built from the returned length.
    if (n <= 0) return ".";
    const std::string exe(path, std::size_t(n));
    const std::size_t slash = exe.rfind('/');
    return slash == std::string::npos ? "." : exe.substr(0, slash);
}

}  // namespace

void* open_program_module(std::string_view file, std::string* error) {
    const std::string folder = executable_folder();
    const std::string name(file);
    std::string reasons;
    for (const std::string& path : {folder + "/" + name, folder + "/../lib/korvan/modules/" + name}) {
        if (::access(path.c_str(), F_OK) != 0) continue;
        // RTLD_NOW resolves the module's functions at load, so a missing one fails here and not at
        // a later call.
        if (void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL)) return module;
        const char* why = ::dlerror();
        // A copy that will not load does not end the search; its reason is kept in case the second
        // place fails too.
        reasons += why ? why : path + ": cannot be loaded";
    }
    if (error) *error = reasons.empty() ? name + " is not installed beside " + folder + " or in " + folder + "/../lib/korvan/modules" : reasons;
    return nullptr;
}

void* module_function(void* module, const char* name, std::string* error) {
    void* f = module ? ::dlsym(module, name) : nullptr;
    if (!f && error) *error = std::string("the module has no ") + name;
    return f;
}

}  // namespace korvan
