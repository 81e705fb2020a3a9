/*
 * Checks the resources built into the test executable through ProgramResources. Extract writes a
 * named resource's bytes to a file, replacing what was there, and fails for an unknown name or a
 * missing target folder. ReadAll reads a file back whole in binary mode.
 */
#include "platform/Resources.h"

#include "ResourceIds.h"
#include "support/TempFolder.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

std::string ReadAll(const std::string& file)
{
    std::ifstream in(std::filesystem::path(TTempFolder::ToU8(file)), std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

TEST(Resources, ExtractWritesTheResourceBytesOverAnExistingFile)
{
    TTempFolder temp;
    IResources& resources = ProgramResources();
    ASSERT_TRUE(resources.Has("TESTDATA"));
    // Prefilled with 100000 bytes so the full comparison below shows that none of the old content
    // remains.
    temp.Write("out.bin", std::string(100000, 'x'));
    ASSERT_TRUE(resources.Extract("TESTDATA", temp.Path("out.bin")));
    const std::string bytes = ReadAll(temp.Path("out.bin"));
    EXPECT_EQ(bytes.substr(0, 8), "\x89PNG\r\n\x1a\n");
    // The same file is also the logo picture resource.
    HRSRC logo = FindResourceW(nullptr, MAKEINTRESOURCEW(IDP_LOGO), L"PNG");
    ASSERT_NE(logo, nullptr);
    const char* data = static_cast<const char*>(LockResource(LoadResource(nullptr, logo)));
    // SizeofResource supplies the length, because resource data carries no terminator.
    EXPECT_EQ(bytes, std::string(data, SizeofResource(nullptr, logo)));
}

TEST(Resources, MissingResourceOrFolderFails)
{
    TTempFolder temp;
    EXPECT_FALSE(ProgramResources().Has("NOSUCH"));
    EXPECT_FALSE(ProgramResources().Extract("NOSUCH", temp.Path("a.bin")));
    EXPECT_FALSE(ProgramResources().Extract("TESTDATA", temp.Path("missing\\folder\\a.bin")));
}

} // namespace
