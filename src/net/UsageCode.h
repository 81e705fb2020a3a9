#pragma once

#include <string>

// A fresh random code for the usage reports and the marks of a job: 32
// lower-case hexadecimal digits from the platform's cryptographic generator.
// "" only when the generator fails.
std::string NewCode();
