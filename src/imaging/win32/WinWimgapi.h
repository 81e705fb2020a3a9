#pragma once

#include "imaging/Wimgapi.h"

#include <string>

// The process-wide binding to wimgapi.dll, loaded by full path (callers check
// the component first). Every entry point of the library is looked up; one the
// library lacks stays empty, and a call through it fails with
// ERROR_PROC_NOT_FOUND instead of crashing.
bool LoadWimgapi(const std::string& libraryPath);
bool WimgapiLoaded();
void UnloadWimgapi();
// The looked-up address of an entry point by name; nullptr when absent or not loaded.
void* WimgapiEntry(const char* name);
// The seam over the loaded library.
IWimgapi& Wimgapi();
