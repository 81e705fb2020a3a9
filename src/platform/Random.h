#pragma once

#include <cstddef>

// Fills buffer with size bytes from the platform's cryptographic generator
// (CryptoAPI on Windows, OpenSSL natively); false when it cannot.
bool RandomBytes(void* buffer, std::size_t size);
