/*
 * Tests of TVersionMarker, whose file name is built from a version and a channel cleaned down to
 * ASCII letters and digits, and whose WriteVersionMarker puts a file of that name into a given
 * folder. The file's content is the name of a temporary file.
 */
#include "net/VersionMarker.h"

#include "support/FakeAppEnvironment.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The channel keeps at most twelve ASCII letters and digits: "ab-12_cd345678" drops '-' and '_'
// and leaves exactly twelve, and "渠道7" keeps only 7. When nothing is left, the '_' separator is
// dropped as well.
TEST(VersionMarker, NameCarriesTheVersionAndTheCleanedChannel)
{
    struct TCase {
        const char* label;
        const char* version;
        const char* channel;
        const char* name;
    } const cases[] = {
        {"no channel", "1.0.0.0", "", "Ver_1.0.0.0"},
        {"channel", "1.0.0.0", "42ab", "Ver_1.0.0.0_42ab"},
        {"other characters dropped", "2.3.4.5", "ab-12_cd345678", "Ver_2.3.4.5_ab12cd345678"},
        {"nothing left of it", "1.0.0.0", "-_ .", "Ver_1.0.0.0"},
        {"cut to twelve", "1.0.0.0", "ABCdef0123456789", "Ver_1.0.0.0_ABCdef012345"},
        {"not Latin", "1.0.0.0", "渠道7", "Ver_1.0.0.0_7"},
    };
    TFakeAppEnvironment env;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(TVersionMarker(env, c.version, c.channel).FileName(), c.name);
    }
}

TEST(VersionMarker, WritesATemporaryFileNameIntoTheFolder)
{
    TFakeAppEnvironment env;
    env.AddDrive("G:\\", {.Fixed = false});
    ASSERT_TRUE(env.ForceFolder("G:\\PE"));
    TVersionMarker marker(env, "1.2.3.4", "m9");

    ASSERT_TRUE(marker.WriteVersionMarker("G:\\"));
    ASSERT_TRUE(marker.WriteVersionMarker("G:\\PE")); // without the trailing '\'
    const std::string first = env.Get("G:\\Ver_1.2.3.4_m9");
    const std::string second = env.Get("G:\\PE\\Ver_1.2.3.4_m9");
    // The marker's content is a temporary file name ending in .tmp, and each write names a
    // different one.
    EXPECT_TRUE(first.ends_with(".tmp")) << first;
    EXPECT_NE(first, second) << "each mark names a temporary file of its own";
}

// A missing folder, an empty folder name and a folder on a read-only drive all fail, and none of
// them leaves a marker behind.
TEST(VersionMarker, FailsForAMissingOrReadOnlyFolder)
{
    TFakeAppEnvironment env;
    env.AddDrive("H:\\", {.Fixed = false, .Writable = false});
    ASSERT_TRUE(env.ForceFolder("H:\\PE"));
    TVersionMarker marker(env, "1.0.0.0", "");

    EXPECT_FALSE(marker.WriteVersionMarker("C:\\Missing"));
    EXPECT_FALSE(marker.WriteVersionMarker(""));
    EXPECT_FALSE(marker.WriteVersionMarker("H:\\PE"));
    EXPECT_FALSE(env.FileExists("C:\\Missing\\Ver_1.0.0.0"));
    EXPECT_FALSE(env.FileExists("H:\\PE\\Ver_1.0.0.0"));
}

} // namespace
