/*
 * Runs 7z through the shell from inside the folder, archiving "." quietly; a quoted -p switch is
 * added only for a non-empty password, and success means exit status 0.
 */
#include "support/Pack7z.h"

#include <cstdlib>

bool PackWith7z(const std::string& hostFolder, const std::string& hostArchive, const std::string& password,
                const std::string& options)
{
    const std::string command = "cd '" + hostFolder + "' && 7z a -bd -bso0 -bsp0 -y " + options +
                                (password.empty() ? "" : " '-p" + password + "'") + " '" + hostArchive +
                                "' . >/dev/null";
    return std::system(command.c_str()) == 0;
}
