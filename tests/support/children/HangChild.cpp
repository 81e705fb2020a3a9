// Stand-in child: writes its process id to the file given (whole, through a
// rename, so a reader never sees half of it), then runs until it is killed.
#include <process.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

int main(int argc, char** argv)
{
    if (argc > 1) {
        const std::string done = argv[1];
        const std::string partial = done + ".part";
        if (FILE* file = std::fopen(partial.c_str(), "w")) {
            std::fprintf(file, "%d", _getpid());
            std::fclose(file);
            std::rename(partial.c_str(), done.c_str());
        }
    }
    for (;;)
        std::this_thread::sleep_for(std::chrono::hours(1));
}
