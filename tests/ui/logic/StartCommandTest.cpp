/*
 * Checks ParseStartCommand, which turns the program's parameters and a file-existence callback
 * into a start kind, a wait in milliseconds and either an install folder or a previous copy's
 * path. Each row gives the parameters and the expected fields.
 */
#include "ui/logic/StartCommand.h"

#include <gtest/gtest.h>

namespace {

TEST(StartCommand, EachFormOfTheCommandLine)
{
    // Only one path exists, so an existing-file row hands over and an otherwise identical
    // missing-file row stays Normal.
    const auto exists = [](const std::string& path) { return path == "C:\\Old\\Veltra.exe"; };
    struct {
        const char* label;
        std::vector<std::string> parameters;
        TStartKind kind;
        std::uint32_t wait;
        std::string extra; // install folder or previous copy
    } cases[] = {
        {"inst", {"/inst"}, TStartKind::Install, 0, ""},
        {"inst with a folder", {"-INST", "D:\\Windows"}, TStartKind::Install, 0, "D:\\Windows"},
        {"runonce with a colon value", {"/runonce:5000"}, TStartKind::Report, 5000, ""},
        {"runonce with the next parameter", {"-RUNONCE", "5000"}, TStartKind::Report, 5000, ""},
        {"runonce without a value", {"/runonce"}, TStartKind::Report, 10000, ""},
        {"runonce with no number", {"/runonce:soon"}, TStartKind::Report, 10000, ""},
        {"uninst alone", {"/Uninst"}, TStartKind::Uninstall, 0, ""},
        {"uninst with more", {"/uninst", "x"}, TStartKind::Normal, 0, ""},
        {"uninst without a switch character", {"uninst"}, TStartKind::Normal, 0, ""},
        {"the copy that handed over", {"C:\\Old\\Veltra.exe"}, TStartKind::HandOver, 0, "C:\\Old\\Veltra.exe"},
        {"a missing file", {"C:\\Old\\Gone.exe"}, TStartKind::Normal, 0, ""},
        {"nothing", {}, TStartKind::Normal, 0, ""},
        {"anything else", {"/what", "ever"}, TStartKind::Normal, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const TStartCommand command = ParseStartCommand(c.parameters, exists);
        EXPECT_EQ(command.Kind, c.kind);
        EXPECT_EQ(command.WaitMs, c.wait);
        // The extra column is compared with PreviousCopy for a hand-over and with InstallFolder
        // otherwise.
        EXPECT_EQ(command.Kind == TStartKind::HandOver ? command.PreviousCopy : command.InstallFolder, c.extra);
    }
}

} // namespace
