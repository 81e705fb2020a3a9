// Stand-in child: prints its working folder.
#include <cstdio>
#include <filesystem>

int main()
{
    std::fputs(std::filesystem::current_path().string().c_str(), stdout);
    return 0;
}
