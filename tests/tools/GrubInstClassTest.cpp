/*
 * Tests the grubinst wrapper and its free helpers at three levels. The GrubInst fixture checks
 * command lines and output judgement against the scripted launcher. Md5Crypt, HeadHasGrubMbr and
 * SplitLoaderMenu are tested directly, and GrubMenu edits a loader file in place in the fake
 * environment. GrubStick wires a second runner to a launcher that runs the tool's behaviour
 * against a virtual stick, plus a fake disk reader over the same stick, so install, restore and
 * detection are checked against the head that was actually written.
 */
#include "tools/GrubInstClass.h"

#include "support/FakeDiskIo.h"
#include "support/TempFolder.h"
#include "support/VirtualStick.h"
#include "support/standins/StandInLauncher.h"
#include "tools/ToolFixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class GrubInst : public testing::Test, public TToolFixture {
protected:
    GrubInst()
    {
        // The tool file is written and its hash recorded so that it verifies. Without this, every
        // run would fail with the verify error.
        env.Put(Bin("grubinst.exe"), "the tool grubinst.exe");
        config->RecordFileHash(Bin("grubinst.exe"));
    }

    std::string Tool() const { return "\"" + Bin("grubinst.exe") + "\""; }

    // No disk reader is given, so this instance can't read disk heads; the GrubStick fixture
    // builds its own instance for that.
    TGrubInstClass grub{runner, *config, nullptr, nullptr};
};

// The cases vary salt length, blanks, an empty password, a password longer than one digest and
// non-ASCII bytes. They also show that a salt longer than eight characters is cut to its first
// eight.
TEST(Md5Crypt, MatchesTheSystemsPasswordTool)
{
    // Each expected text is what `openssl passwd -1 -salt S P` prints.
    const struct {
        const char* label;
        const char* salt;
        const char* password;
        const char* crypt;
    } cases[] = {
        {"eight-character salt", "abcdefgh", "password", "$1$abcdefgh$G//4keteveJp0qb8z2DxG/"},
        {"short salt, a blank inside", "Sa1t", "a b", "$1$Sa1t$K9qp0bt6TEjNIay8tZbWY1"},
        {"empty password", "xyz", "", "$1$xyz$kjXWClpYD0.j9bPLUk/Ii."},
        {"password longer than one digest", "12345678", "0123456789abcdefghij0123456789",
         "$1$12345678$3KvpC1ynbQ.gmvG/ZyDnB0"},
        {"UTF-8 bytes", "saltsalt", "密码", "$1$saltsalt$oSBk5ERat.W7D.hSnskhl."},
        {"salt cut after eight characters", "abcdefghijk", "x", "$1$abcdefgh$znAnv9M.XU2pRYfmSs46h/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Md5Crypt(c.password, c.salt), c.crypt) << c.label;
}

TEST_F(GrubInst, CommandLinesFollowTheTemplates)
{
    // The save file has to exist for --save to appear; the missing.bin calls below show that a
    // missing file is dropped.
    env.Put("C:\\Keep\\mbr.bin", "old");
    EXPECT_EQ(grub.ToolPath, Bin("grubinst.exe"));
    // Only the file name of the boot path is kept: "C:\IVLT\grvlt" becomes --boot-file=grvlt. A
    // time-out of 0 is still written.
    EXPECT_TRUE(grub.InstallMbr(0, "C:\\IVLT\\grvlt", "", "F11", 5));
    EXPECT_TRUE(grub.InstallMbr(1, "grvlt", "", "", 0));
    EXPECT_TRUE(grub.InstallMbr(2, "grvlt", "C:\\Keep\\mbr.bin", "F7", 30));
    EXPECT_TRUE(grub.InstallMbr(0, "grvlt", "C:\\Keep\\missing.bin", "", 3));
    // An empty or missing restore file falls back to --restore-prevmbr, while an existing one
    // becomes --restore="...".
    EXPECT_TRUE(grub.RestoreMbr(0, ""));
    EXPECT_TRUE(grub.RestoreMbr(1, "C:\\Keep\\mbr.bin"));
    EXPECT_TRUE(grub.RestoreMbr(2, "C:\\Keep\\missing.bin"));
    const std::string fixed = " --mbr-disable-floppy --boot-prevmbr-first --time-out=";
    const std::vector<std::string> expected{
        Tool() + fixed + "5 --hot-key=F11 --key-name=\"<F11>\" --boot-file=grvlt (hd0) --skip-mbr-test",
        // No hot key: neither key option at all.
        Tool() + fixed + "0 --boot-file=grvlt (hd1) --skip-mbr-test",
        Tool() + fixed +
            "30 --hot-key=F7 --key-name=\"<F7>\" --boot-file=grvlt --save=\"C:\\Keep\\mbr.bin\" (hd2) "
            "--skip-mbr-test",
        // A save file that does not exist is left out.
        Tool() + fixed + "3 --boot-file=grvlt (hd0) --skip-mbr-test",
        Tool() + " --restore-prevmbr (hd0)",
        Tool() + " --restore=\"C:\\Keep\\mbr.bin\" (hd1)",
        Tool() + " --restore-prevmbr (hd2)",
    };
    EXPECT_EQ(launcher.CommandLines(), expected);
}

// Output alone decides the result and the exit code does not count. Any output at all, even a lone
// line break, fails the call and becomes LastError unchanged. A tool that did not start fails with
// an empty LastError.
TEST_F(GrubInst, OnlyASilentRunSucceeds)
{
    const struct {
        const char* label;
        TScriptedLauncher::TReply reply;
        bool ok;
        const char* error;
    } cases[] = {
        {"silent, exit 0", {"", 0}, true, ""},
        {"silent, exit 1", {"", 1}, true, ""},
        {"an error with exit 0", {"Error: cannot open disk\n", 0}, false, "Error: cannot open disk\n"},
        {"only a blank line", {"\r\n", 0}, false, "\r\n"},
        {"did not start", {"", 0, false}, false, ""},
    };
    for (const auto& c : cases) {
        launcher.Script = {c.reply};
        grub.LastError = "stale";
        EXPECT_EQ(grub.InstallMbr(0, "grvlt", "", "", 5), c.ok) << c.label;
        if (!c.ok)
            EXPECT_EQ(grub.LastError, c.error) << c.label;
        // The script is refilled because InstallMbr used up the reply; RestoreMbr is judged by the
        // same rule.
        launcher.Script = {c.reply};
        EXPECT_EQ(grub.RestoreMbr(0, ""), c.ok) << c.label;
    }
}

TEST_F(GrubInst, ADamagedToolIsNotRun)
{
    Damage("grubinst.exe");
    EXPECT_FALSE(grub.InstallMbr(0, "grvlt", "", "F11", 5));
    EXPECT_EQ(grub.LastError, "File verify error");
    EXPECT_FALSE(grub.RestoreMbr(0, ""));
    EXPECT_TRUE(launcher.Calls.empty());
}

TEST(GrubMbr, BothTextsMustBeThereForTheLocalLoader)
{
    // Builds a zero-filled head at least kGrubMbrBytes long, or longer if a text reaches further,
    // with each text copied in at its offset.
    const auto head = [](std::size_t at1, const std::string& t1, std::size_t at2, const std::string& t2) {
        std::vector<std::uint8_t> bytes(
            std::max<std::size_t>({kGrubMbrBytes, at1 + t1.size(), at2 + t2.size()}), 0);
        std::copy(t1.begin(), t1.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at1));
        std::copy(t2.begin(), t2.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at2));
        return bytes;
    };
    const struct {
        const char* label;
        std::vector<std::uint8_t> head;
        bool installed;
    } cases[] = {
        {"both texts", head(0x100, "Missing MBR-helper.", 0x180, "No grvlt"), true},
        {"other letter case", head(0x100, "missing mbr-HELPER.", 0x180, "NO GRVLT"), true},
        {"the boot file name in the last sector", head(0x100, "Missing MBR-helper.", 2552, "No grvlt"), true},
        {"another boot file", head(0x100, "Missing MBR-helper.", 0x180, "No grldr"), false},
        {"no helper text", head(0x100, "Missing operating system.", 0x180, "No grvlt"), false},
        {"boot file past the five sectors", head(0x100, "Missing MBR-helper.", 2556, "No grvlt"), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HeadHasGrubMbr(c.head, kLocalLoaderName), c.installed) << c.label;
}

// The menu operations on a loader file in the program's environment.
class GrubMenu : public GrubInst {
protected:
    // Writes the content, runs the operation with its expected result, and returns the file as it
    // stands afterwards.
    std::string Run(const std::string& content, bool (*operation)(TGrubInstClass&, const std::string&),
                    bool expected = true)
    {
        env.Put(kFile, content);
        EXPECT_EQ(operation(grub, kFile), expected);
        return env.Get(kFile);
    }
    static constexpr const char* kFile = "C:\\IVLT\\grvlt";
    // The loader's code before its menu, with a "timeout 0" of its own and high bytes.
    const std::string code = std::string("\x7F\xEB\x00 timeout 0 in code\n\xFE", 21);
};

// DeleteFirst and DeleteSecond fit the plain function-pointer parameter of Run; entry numbers
// count from 1.
bool DeleteFirst(TGrubInstClass& g, const std::string& f)
{
    return g.DeleteMenuEntry(f, 1);
}
bool DeleteSecond(TGrubInstClass& g, const std::string& f)
{
    return g.DeleteMenuEntry(f, 2);
}

// A title block runs from a line that starts, after any indentation, with "title" followed by a
// blank, in any letter case, up to the next such line. Lines such as "titles", a bare "title" or
// "boot" belong to the block before them. Asking for an entry that does not exist still succeeds
// and leaves the file unchanged.
TEST_F(GrubMenu, DeleteMenuEntryRemovesOneTitleBlock)
{
    const struct {
        const char* label;
        bool (*operation)(TGrubInstClass&, const std::string&);
        std::string menu;
        std::string after;
    } cases[] = {
        {"second of three", DeleteSecond,
         "timeout 0\ndefault 0\ntitle A\nrun a\ntitle B\nrun b\ntitle C\nrun c\n",
         "timeout 0\ndefault 0\ntitle A\nrun a\ntitle C\nrun c\n"},
        {"the only entry leaves the header", DeleteFirst, "timeout 0\ndefault 0\ntitle A\nrun a\nboot\n",
         "timeout 0\ndefault 0\n"},
        {"capitals and indentation start an entry", DeleteFirst,
         "timeout 0\n  TITLE A\nrun a\n\tTitle B\nrun b\n", "timeout 0\n\tTitle B\nrun b\n"},
        {"a title word without a blank does not", DeleteFirst, "timeout 0\ntitle A\ntitles\ntitle\ntitle B\n",
         "timeout 0\ntitle B\n"},
        {"CR LF lines keep their CRs, a final LF is added", DeleteFirst,
         "timeout 0\r\ntitle A\r\nrun a\r\ntitle B\r\nrun b", "timeout 0\r\ntitle B\r\nrun b\n"},
        {"bytes above 127 pass through", DeleteSecond,
         "timeout 0\ntitle \xC6\xF4\xB6\xAF\nrun \xFF\ntitle B\n",
         "timeout 0\ntitle \xC6\xF4\xB6\xAF\nrun \xFF\n"},
        {"fewer entries than asked", DeleteSecond, "timeout 0\ntitle A\n", "timeout 0\ntitle A\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Run(code + c.menu, c.operation), code + c.after) << c.label;
}

// Entries count only from the last "timeout 0" line on, so DeleteFirst removes A and leaves Early
// in place.
TEST_F(GrubMenu, OnlyTheLastTimeoutStartsTheMenu)
{
    const std::string first = code + "timeout 0\ntitle Early\nrun e\n";
    EXPECT_EQ(Run(first + "timeout 0\ntitle A\nrun a\ntitle B\n", DeleteFirst),
              first + "timeout 0\ntitle B\n");
}

TEST_F(GrubMenu, AFileWithoutMenuOrMissingIsLeftAlone)
{
    // "timeout 1" does not start a menu, so the file has none.
    const std::string noMenu = code.substr(0, 4) + "timeout 1\ntitle A\n";
    EXPECT_EQ(Run(noMenu, DeleteFirst, false), noMenu);
    // "Timeout 0" with a capital does not start a menu, unlike "title", which is matched in any
    // case.
    EXPECT_EQ(Run("Timeout 0\ntitle A\n", DeleteFirst, false), "Timeout 0\ntitle A\n");
    EXPECT_FALSE(grub.DeleteMenuEntry("C:\\IVLT\\absent", 1));
    EXPECT_FALSE(grub.SetMenuPassword("C:\\IVLT\\absent", 1, "pw"));
    env.Put(kFile, noMenu);
    EXPECT_FALSE(grub.SetMenuPassword(kFile, 1, "pw"));
    EXPECT_EQ(env.Get(kFile), noMenu);
}

// "password --md5 $1$<salt>$<hash>" with the crypt of password; out salt.
void ExpectPasswordLine(const std::string& line, const std::string& password, std::string& salt)
{
    const std::string prefix = "password --md5 $1$";
    ASSERT_EQ(line.substr(0, prefix.size()), prefix) << line;
    // Taking the text from three characters before the end of the prefix starts the crypt at
    // "$1$". In "$1$abcdefgh$..." the next '$' after index 3 is at 11, which gives the 8-character
    // salt "abcdefgh".
    const std::string crypt = line.substr(prefix.size() - 3);
    salt = crypt.substr(3, crypt.find('$', 3) - 3);
    EXPECT_EQ(salt.size(), 8u) << line;
    EXPECT_EQ(crypt, Md5Crypt(password, salt)) << line;
}

// The menu gets a password line straight after its timeout line, and entry 2 gets a tab-indented
// one straight after its title line. That turns the 7 menu lines into 9. The timeout line keeps
// its CR, and the split lines carry no LF.
TEST_F(GrubMenu, SetMenuPasswordProtectsTheMenuAndOneEntryWithACrypt)
{
    const std::string password = "a b";
    env.Put(kFile, code + "timeout 0\r\ndefault 0\ntitle A\nrun a\ntitle \xC6\xF4\nrun b\ntitle C\n");
    ASSERT_TRUE(grub.SetMenuPassword(kFile, 2, password));
    const std::string text = env.Get(kFile);
    ASSERT_EQ(text.substr(0, code.size()), code);
    std::vector<std::string> lines;
    std::size_t start = 0;
    // SplitLoaderMenu reports where the menu starts, here right after the loader's code, and
    // returns the menu's lines.
    ASSERT_TRUE(SplitLoaderMenu(text, start, lines));
    EXPECT_EQ(start, code.size());
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[0], "timeout 0\r");
    std::string salt1, salt2;
    ExpectPasswordLine(lines[1], password, salt1);
    EXPECT_EQ(lines[2], "default 0");
    EXPECT_EQ(lines[5], "title \xC6\xF4");
    ASSERT_EQ(lines[6].substr(0, 1), "\t");
    ExpectPasswordLine(lines[6].substr(1), password, salt2);
    EXPECT_EQ(lines[7], "run b");
    EXPECT_EQ(lines[8], "title C");
    // Nothing on disk gives the password away, nor splits it at its blank.
    EXPECT_EQ(text.find("password="), std::string::npos);
    EXPECT_EQ(text.find("a b"), std::string::npos);

    // A second run salts afresh.
    env.Put(kFile, "timeout 0\ntitle A\n");
    ASSERT_TRUE(grub.SetMenuPassword(kFile, 1, password));
    ASSERT_TRUE(SplitLoaderMenu(env.Get(kFile), start, lines));
    std::string salt3;
    ExpectPasswordLine(lines[1], password, salt3);
    // Each run draws a new salt, so two crypts of the same password differ.
    EXPECT_NE(salt3, salt1);
}

TEST_F(GrubMenu, SetMenuPasswordEdges)
{
    const std::string menu = "timeout 0\ntitle A\n";
    env.Put(kFile, menu);
    // An empty password is refused and the file stays as it was.
    EXPECT_FALSE(grub.SetMenuPassword(kFile, 1, ""));
    EXPECT_EQ(env.Get(kFile), menu);

    // Fewer entries than N: only the menu's line.
    ASSERT_TRUE(grub.SetMenuPassword(kFile, 3, "pw"));
    std::vector<std::string> lines;
    std::size_t start = 0;
    ASSERT_TRUE(SplitLoaderMenu(env.Get(kFile), start, lines));
    ASSERT_EQ(lines.size(), 3u);
    std::string salt;
    ExpectPasswordLine(lines[1], "pw", salt);
    EXPECT_EQ(lines[2], "title A");
}

// grubinst's stand-in on the virtual stick, the head read through the disk fake.
class GrubStick : public GrubInst {
protected:
    // Disk 0 is 64 GiB, and its first sector ends with the 0x55 0xAA boot signature. Disk 1 holds
    // 2048 bytes, fewer than the 2560 of the five sectors that detection reads.
    GrubStick()
    {
        TStickState state;
        TStickDisk disk = TVirtualStick::FixedDisk(0, 64ull << 30);
        disk.Head = std::string(510, 'm') + "\x55\xAA";
        state.Disks.push_back(disk);
        TStickDisk tiny = TVirtualStick::FixedDisk(1, 2048);
        state.Disks.push_back(tiny);
        stick.Save(state);
    }
    // The state is reloaded from the stick on every call, so the result shows what the tool has
    // written since.
    std::string Head(std::uint32_t n) { return stick.Load().Disk(n)->Head; }

    TTempFolder temp;
    // The members depend on one another in declaration order: stick on temp, io and standIns on
    // stick, standInRunner on standIns, and real on both standInRunner and io.
    TVirtualStick stick{temp.Path("stick")};
    TFakeDiskIo io{stick};
    TStandInLauncher standIns{stick.Folder()};
    TProcessRunner standInRunner{standIns, env};
    TGrubInstClass real{standInRunner, *config, nullptr, &io};
};

TEST_F(GrubStick, InstallAndRestoreThroughTheTool)
{
    const std::string original = Head(0);
    EXPECT_FALSE(real.IsMbrInstalled(0));
    ASSERT_TRUE(real.InstallMbr(0, "C:\\grvlt", "", "F11", 5)) << real.LastError;
    EXPECT_TRUE(real.IsMbrInstalled(0));
    // No disk manager: the system disk counts as disk 0.
    EXPECT_TRUE(real.IsMbrInstalled());
    EXPECT_NE(Head(0).find("time-out=5 hot-key=F11"), std::string::npos);
    // The partition table stays.
    EXPECT_EQ(Head(0).substr(440, 72), original.substr(440, 72));

    // Installing again keeps the first MBR for the restore.
    ASSERT_TRUE(real.InstallMbr(0, "grvlt", "", "", 3)) << real.LastError;
    ASSERT_TRUE(real.RestoreMbr(0, "")) << real.LastError;
    EXPECT_FALSE(real.IsMbrInstalled(0));
    EXPECT_EQ(Head(0).substr(0, original.size()), original);
    // Nothing left to restore: the tool says so.
    EXPECT_FALSE(real.RestoreMbr(0, ""));
    EXPECT_NE(real.LastError.find("no previous MBR"), std::string::npos);
}

TEST_F(GrubStick, AnotherBootFileIsNotOurs)
{
    ASSERT_TRUE(real.InstallMbr(0, "grldr", "", "", 5)) << real.LastError;
    EXPECT_FALSE(real.IsMbrInstalled(0));
}

TEST_F(GrubStick, AToolErrorWithExitCodeZeroFails)
{
    stick.Update([](TStickState& s) {
        // With this fault set the tool prints an error but still exits with 0.
        s.Faults["grubinst.fail"] = 1;
        return true;
    });
    EXPECT_FALSE(real.InstallMbr(0, "grvlt", "", "F11", 5));
    EXPECT_NE(real.LastError.find("Error"), std::string::npos);
    EXPECT_FALSE(real.IsMbrInstalled(0));
}

TEST_F(GrubStick, AShortOrFailedReadIsNotInstalled)
{
    // Disk 1 holds fewer bytes than the MBR's five sectors; disk 7 is not there.
    EXPECT_FALSE(real.IsMbrInstalled(1));
    EXPECT_FALSE(real.IsMbrInstalled(7));
    ASSERT_TRUE(real.InstallMbr(0, "grvlt", "", "", 5));
    stick.Update([](TStickState& s) {
        // A fault count of 1 fails only the next read: the first check fails and the check after
        // it succeeds again.
        s.Faults["diskread"] = 1;
        return true;
    });
    EXPECT_FALSE(real.IsMbrInstalled(0));
    EXPECT_TRUE(real.IsMbrInstalled(0));
    // Without a disk reader, detection always reports not installed.
    TGrubInstClass noDisks{standInRunner, *config, nullptr, nullptr};
    EXPECT_FALSE(noDisks.IsMbrInstalled(0));
}

} // namespace
