// Prints the component fingerprint of each file named on the command line, one
// per line, so the build can record the fingerprints of the files it ships.
#include "base/SampledDigest.h"

#include <cstdio>

int main(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i) {
        const std::string digest = SampledFileDigest(argv[i]);
        if (digest.empty()) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        std::printf("%s\n", digest.c_str());
    }
    return 0;
}
