#pragma once

#include <initializer_list>
#include <string>
#include <vector>

// The system DLLs of an older Windows, as this executable's run-time lookups see them:
// while a TMissingExports lives, GetProcAddress finds none of the named functions (and
// says ERROR_PROC_NOT_FOUND, as Windows does). Wine keeps its newer functions whatever
// Windows version it answers as, so the fallbacks for what XP lacks are proven this way.
// Only the executable's own import of GetProcAddress is replaced; one at a time.
class TMissingExports {
public:
    explicit TMissingExports(std::initializer_list<const char*> names);
    ~TMissingExports();
    TMissingExports(const TMissingExports&) = delete;
    TMissingExports& operator=(const TMissingExports&) = delete;

    // False when the import could not be replaced.
    bool Active() const { return active_; }
    // Every name asked for while this lived, missing or not, in order.
    static std::vector<std::string> Asked();

private:
    bool active_ = false;
};
