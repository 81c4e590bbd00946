/*
 * Loads a module from wpcheck's own folder, or, where that gives null, from the path installed
 * joined to it; a program folder that cannot be told ends it before either load is tried.
 */
#include "wpcheck/modules.h"

#include "platform/tree_libraries.h"
#include "platform/tree_paths.h"

namespace wpcheck {

void* OpenModule(const char* name, const char* installed, std::string& error) {
    std::string folder = platform::tree::ProgramFolder();
    if (folder.empty()) {
        error = "the folder wpcheck runs from cannot be told";
        return nullptr;
    }
    void* module = platform::tree::OpenLibrary(platform::tree::JoinPath(folder, name).c_str(), error);
    if (module == nullptr) {
        std::string there = platform::tree::JoinPath(platform::tree::JoinPath(folder, installed), name);
        module = platform::tree::OpenLibrary(there.c_str(), error);
    }
    return module;
}

}  // namespace wpcheck
