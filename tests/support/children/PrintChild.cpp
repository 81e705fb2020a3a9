// Stand-in child: writes the given number of bytes ('a'..'z' repeating) to
// standard output, then one line to standard error.
#include <cstdio>
#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

int main(int argc, char** argv)
{
#ifdef _WIN32
    _setmode(_fileno(stdout), _O_BINARY);
#endif
    long long count = argc > 1 ? std::atoll(argv[1]) : 0;
    std::string chunk(4096, '\0');
    for (size_t i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>('a' + i % 26);
    while (count > 0) {
        const size_t now = count < static_cast<long long>(chunk.size()) ? static_cast<size_t>(count) : chunk.size();
        std::fwrite(chunk.data(), 1, now, stdout);
        count -= static_cast<long long>(now);
    }
    std::fflush(stdout);
    if (argc > 2)
        std::fputs(argv[2], stderr);
    return 0;
}
