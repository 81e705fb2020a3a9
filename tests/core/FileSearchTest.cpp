/*
 * Checks SearchFiles and ListFiles against a TFakeFileSystem. SearchFiles walks from a root, lists
 * a folder's matching files before entering its subfolders, and stops when the shared cancel flag
 * is set. A TSearchRequest holds the root, the name list, a flag that leaves out files, a flag
 * that lists folders, and a depth limit where zero means none.
 */
#include "core/FileSearch.h"

#include "support/FakeFileSystem.h"

#include <gtest/gtest.h>

namespace {

using TList = std::vector<std::string>;

// The image extensions the program looks for.
const std::vector<std::string> kImageExtensions = {".gho", ".wim", ".esd", ".iso", ".swm"};

class FileSearch : public testing::Test {
protected:
    FileSearch()
    {
        files.AddFile("D:\\a.gho");
        files.AddFile("D:\\readme.txt");
        files.AddFile("D:\\Images\\b.Wim");
        files.AddFile("D:\\Images\\Old\\c.GHO");
        files.AddFile("D:\\Images\\Old\\notes");
    }
    // Runs one search with the fixture's cancel flag and returns the matches in the order found.
    TList Search(TSearchRequest request)
    {
        TList list;
        SearchFiles(files, cancel, request, list);
        return list;
    }
    TFakeFileSystem files;
    std::atomic<bool> cancel{false};
};

TEST_F(FileSearch, ImageExtensionsMatchInAnyCase)
{
    // A name matches when it ends in a listed extension in any case, so .Wim and .GHO match.
    EXPECT_EQ(Search({"D:\\", kImageExtensions}),
              (TList{"D:\\a.gho", "D:\\Images\\b.Wim", "D:\\Images\\Old\\c.GHO"}));
}

TEST_F(FileSearch, DotStarAndNoListFindEveryFile)
{
    const TList all{"D:\\a.gho", "D:\\readme.txt", "D:\\Images\\b.Wim", "D:\\Images\\Old\\c.GHO",
                    "D:\\Images\\Old\\notes"};
    EXPECT_EQ(Search({"D:\\", {".*"}}), all);
    EXPECT_EQ(Search({"D:\\", {}}), all);
}

TEST_F(FileSearch, EntriesWithoutDotAreWholeNames)
{
    EXPECT_EQ(Search({"D:\\", {"README.TXT", "notes"}}), (TList{"D:\\readme.txt", "D:\\Images\\Old\\notes"}));
}

TEST_F(FileSearch, FoldersOnlyAndDepthLimit)
{
    // With files left out, folders listed and no depth limit, both folders appear in walk order.
    TSearchRequest foldersOnly{"D:\\", {}, true, true, 0};
    EXPECT_EQ(Search(foldersOnly), (TList{"D:\\Images", "D:\\Images\\Old"}));

    // D:\Images is one level below the root: listed, not entered.
    TSearchRequest shallow{"D:\\", kImageExtensions, false, true, 1};
    EXPECT_EQ(Search(shallow), (TList{"D:\\a.gho", "D:\\Images"}));
    // Two levels reach files inside Images but not files inside Images\Old.
    TSearchRequest twoLevels{"D:\\", kImageExtensions, false, false, 2};
    EXPECT_EQ(Search(twoLevels), (TList{"D:\\a.gho", "D:\\Images\\b.Wim"}));
}

TEST_F(FileSearch, CancelStopsBeforeTheNextEntry)
{
    cancel = true;
    TList list;
    EXPECT_FALSE(SearchFiles(files, cancel, {"D:\\", {}}, list));
    EXPECT_TRUE(list.empty());
}

TEST(FileSearchOldWindows, FolderEndingInDotIsEnteredWithOneMoreDot)
{
    TFakeFileSystem files;
    files.AddFile("D:\\odd.\\x.iso");
    std::atomic<bool> cancel{false};
    TList list;
    EXPECT_TRUE(SearchFiles(files, cancel, {"D:\\", {".iso"}}, list));
    EXPECT_EQ(list, TList{"D:\\odd.\\x.iso"});

    // With legacy trailing-dot handling, the walk adds one more dot to enter the folder, and the
    // reported path keeps that dot.
    files.LegacyTrailingDots = true;
    list.clear();
    EXPECT_TRUE(SearchFiles(files, cancel, {"D:\\", {".iso"}}, list));
    EXPECT_EQ(list, TList{"D:\\odd..\\x.iso"});
}

TEST(ListFiles, SubfolderFilesFirstThenTheFolderAndItsOwn)
{
    TFakeFileSystem files;
    files.AddFile("C:\\T\\1.txt");
    files.AddFile("C:\\T\\Sub\\2.txt");
    files.AddFile("C:\\T\\Sub\\3.log");

    TList list;
    EXPECT_TRUE(ListFiles(files, "C:\\T", "", list, true));
    // Each subfolder's path comes before its files, and both come before the parent's own path and
    // files.
    EXPECT_EQ(list, (TList{"C:\\T\\Sub", "C:\\T\\Sub\\2.txt", "C:\\T\\Sub\\3.log", "C:\\T", "C:\\T\\1.txt"}));

    list.clear();
    // A trailing backslash is accepted, and the mask filters files while folder paths are still
    // listed.
    EXPECT_TRUE(ListFiles(files, "C:\\T\\", "*.txt", list, true));
    EXPECT_EQ(list, (TList{"C:\\T\\Sub", "C:\\T\\Sub\\2.txt", "C:\\T\\1.txt"}));

    list.clear();
    EXPECT_FALSE(ListFiles(files, "C:\\Missing", "", list, false));
    EXPECT_TRUE(list.empty());
}

} // namespace
