#pragma once

#include <string>

// The program's own raw-data resources (components carried inside the executable).
class IResources {
public:
    virtual ~IResources() = default;
    virtual bool Has(const std::string& name) = 0;
    // Writes the resource's bytes to file, replacing it; false when the
    // resource is missing or the file cannot be written whole.
    virtual bool Extract(const std::string& name, const std::string& file) = 0;
};

// The running executable's RCDATA resources.
IResources& ProgramResources();
