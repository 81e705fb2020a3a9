/*
 * Exercises the update checker end to end against fakes. Each test builds a TUpdater fixture whose
 * fake environment holds an old program file, serves a JSON manifest through the recording
 * transport, and calls Run with a group mask, a check-only flag, a mode and a level. It then
 * inspects what the fake download queue received, what the transport was asked and what the class
 * reports. Later tests drive Install with a hand-built download snapshot, the program swap and
 * restart, removal of the set-aside file, and the locking between the check and download notices.
 * Manifest text is assembled by the Basic, File and Program helpers.
 */
#include "net/UpdateClass.h"

#include "base/PathText.h"
#include "core/AppConfig.h"
#include "net/UpdateFakes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

// Manifest address the fixture uses by default; relative entry URLs in the tests resolve against
// its directory, so "files/x" becomes that address with "update.json" replaced by "files/x".
const std::string kManifestUrl = "https://update.veltra.example/v1/update.json";
// Program folder with a trailing backslash, so kFolder + name forms a full path directly.
const std::string kFolder = "C:\\Tools\\";
const std::string kExe = "C:\\Tools\\Veltra.exe";

// Fixture owning one update class and every fake it talks to. Members are declared so env exists
// before host and config use it. The update class is declared last, so it is destroyed first,
// before the queue, host and config it was given.
struct TUpdater {
    explicit TUpdater(const std::string& manifestUrl = kManifestUrl)
    {
        env.Put(kExe, "MZ old program");
        env.Versions[kExe] = "2.1.0.7";
        config = std::make_unique<TAppConfig>(env);
        config->OnlineEdition = true;
        auto transport = std::make_unique<TRecordingTransport>();
        // Kept as a raw pointer because ownership moves into the update class on the next line. It
        // stays valid while update lives, and tests use it to serve answers and to read Requests.
        http = transport.get();
        update = std::make_unique<TUpdateClass>(*config, queue, host, std::move(transport), manifestUrl);
    }

    // Hashes bytes with the fake environment's own FileHash by writing them to a scratch file.
    // Expected hashes in manifests therefore match whatever algorithm the fake uses, without a
    // hard-coded digest.
    std::string Digest(const std::string& bytes)
    {
        env.Put("C:\\Scratch\\digest", bytes);
        return env.FileHash("C:\\Scratch\\digest");
    }
    // A component file in the program folder, recorded as intact.
    void Intact(const std::string& name, const std::string& bytes)
    {
        env.Put(kFolder + name, bytes);
        // Recording after the write marks the file intact. A later write to the same path, as in
        // the damaged case, leaves the recorded hash stale.
        config->RecordFileHash(kFolder + name);
    }

    TFakeAppEnvironment env;
    std::unique_ptr<TAppConfig> config;
    TFakeDownloadQueue queue;
    TFakeUpdateHost host{env};
    TRecordingTransport* http = nullptr;
    std::unique_ptr<TUpdateClass> update;
};

// Wraps comma-separated entry objects in the "basic" array of a manifest object.
std::string Basic(const std::string& entries)
{
    return R"({"basic":[)" + entries + "]}";
}

// One type-1 entry with the fixed hash "AB12" and the URL "files/<name>". The extra text is
// spliced before the closing brace, so it must start with a comma.
std::string File(const std::string& name, const std::string& tags, const std::string& extra = "")
{
    return R"({"type":1,"tags":")" + tags + R"(","name":")" + name + R"(","url":"files/)" + name +
           R"(","hash":"AB12")" + extra + "}";
}

// Program section with a fixed name and an absolute URL. The fields follow a trailing comma, so
// they must be non-empty or the JSON is invalid.
std::string Program(const std::string& fields)
{
    return R"({"update":{"name":"Veltra","url":"https://update.veltra.example/Veltra.exe",)" + fields + "}}";
}

} // namespace

// Worked example: an entry is expected exactly when mask & 0x22 is non-zero, that is when bit 1 or
// bit 5 is set. For 0x21 this gives 0x20, so the entry is requested. 0xDD sets six bits but
// neither bit 1 nor bit 5, so nothing is queued and the basic set counts as complete.
TEST(UpdateClassTest, AnEntryTaggedFifteenIsRequestedByGroupsOneAndFive)
{
    // Each group alone, and mixes with and without groups 1 and 5.
    for (const unsigned mask : {0x01u, 0x02u, 0x04u, 0x08u, 0x10u, 0x20u, 0x40u, 0x80u, 0x03u, 0x05u, 0x21u,
                                0x22u, 0x24u, 0xDDu, 0xFFu}) {
        TUpdater f;
        f.http->Serve(Basic(File("Data/Bin/a.dll", "15")));
        // The arguments are the mask, check-only, mode and level. A run that is not check-only
        // queues what it finds.
        const bool found = f.update->Run(static_cast<std::uint8_t>(mask), false, 1, 0);
        const bool requested = (mask & 0x22) != 0;
        EXPECT_EQ(found, requested) << mask;
        EXPECT_EQ(f.queue.Queued.size(), requested ? 1u : 0u) << mask;
        // With nothing requested, nothing is outstanding, so BasicComplete is the inverse of
        // found.
        EXPECT_EQ(f.update->BasicComplete(), !requested) << mask;
    }
}

TEST(UpdateClassTest, LevelsChooseMissingOrOutdatedFiles)
{
    // Expected table: level 0 queues missing and damaged files, level 1 queues only older ones,
    // and level 2 queues missing and older ones.
    enum TState { Missing, Current, Older, Damaged };
    const struct {
        const char* label;
        TState state;
        std::uint8_t level;
        bool queued;
    } cases[] = {
        {"missing, level 0", Missing, 0, true},  {"missing, level 1", Missing, 1, false},
        {"missing, level 2", Missing, 2, true},  {"current, level 0", Current, 0, false},
        {"current, level 1", Current, 1, false}, {"current, level 2", Current, 2, false},
        {"older, level 0", Older, 0, false},     {"older, level 1", Older, 1, true},
        {"older, level 2", Older, 2, true},      {"damaged, level 0", Damaged, 0, true},
        {"damaged, level 1", Damaged, 1, false},
    };
    for (const auto& c : cases) {
        TUpdater f;
        // The manifest always advertises the digest of "new bytes". Current matches it, and Older
        // records a different hash. Damaged records the right hash but then changes the disk
        // contents, so the recorded hash no longer matches the file.
        const std::string current = f.Digest("new bytes");
        if (c.state == Current)
            f.Intact("a.dll", "new bytes");
        if (c.state == Older)
            f.Intact("a.dll", "old bytes");
        if (c.state == Damaged) {
            f.Intact("a.dll", "new bytes");
            f.env.Put(kFolder + "a.dll", "changed on disk");
        }
        f.http->Serve(
            Basic(R"({"type":1,"tags":"1","name":"a.dll","url":"a.dll","hash":")" + current + "\"}"));
        f.update->Run(0x02, false, 1, c.level);
        EXPECT_EQ(f.queue.Queued.size(), c.queued ? 1u : 0u) << c.label;
    }
}

TEST(UpdateClassTest, OutdatedFallsBackFromHashToSizeToVersion)
{
    const struct {
        const char* label;
        std::string extra;
        bool queued;
    } cases[] = {
        {"same size", R"(,"size":9)", false},
        {"other size", R"(,"size":10)", true},
        {"newer version", R"(,"ver":"1.3")", true},
        {"same version, longer text", R"(,"ver":"1.2.0")", false},
        {"size decides before version", R"(,"size":9,"ver":"9.0")", false},
    };
    for (const auto& c : cases) {
        TUpdater f;
        f.Intact("a.dll", "old bytes");
        f.env.Versions[kFolder + "a.dll"] = "1.2.0.0";
        f.http->Serve(
            Basic(R"({"type":1,"tags":"1","name":"a.dll","url":"a.dll","hash":"")" + c.extra + "}"));
        f.update->Run(0x02, false, 1, 1);
        // An empty "hash" decides nothing, and without one nothing is queued.
        EXPECT_TRUE(f.queue.Queued.empty()) << c.label;
        // Since nothing can be queued without a hash, a false BasicComplete is the only sign that
        // a file was judged outdated.
        EXPECT_EQ(f.update->BasicComplete(), !c.queued) << c.label;
    }
}

// Relative URLs resolve against the manifest, slashes become backslashes under the folder, and the
// pack directory gains a trailing backslash. The pack keeps only list names that are non-blank and
// not marked delete. Entries without a hash or with an ftp URL appear in UpdateNames but are not
// queued.
TEST(UpdateClassTest, QueuedItemsCarryResolvedAddressesAndTargets)
{
    TUpdater f;
    f.Intact("Data\\a.7z.keep", "x");
    f.http->Serve(
        Basic(File("Data/Bin/a.dll", "1", R"(,"time":45000.5,"history":"line 1\r\nline 2")") + "," +
              R"({"type":2,"tags":"1","name":"Pack","dir":"Data\\PE","url":"../packs/p.7z","hash":"CD34",
            "file":[{"name":"one.wim"},{"name":"  "},{"name":"two.wim","delete":true}]},)" +
              R"({"type":1,"tags":"1","name":"nohash.dll","url":"x.dll"},)" +
              R"({"type":1,"tags":"1","name":"ftp.dll","url":"ftp://h/x.dll","hash":"EF"})"));
    // Mode 3 is passed through to every queued item, and each item is queued under the lock with
    // purpose 0.
    ASSERT_TRUE(f.update->Run(0x02, false, 3, 0));
    ASSERT_EQ(f.queue.Queued.size(), 2u);
    const TModuleItem& file = *f.queue.Queued[0].Item;
    EXPECT_EQ(file.Kind, 1);
    // "files/Data/Bin/a.dll" resolves against the manifest's directory; for the pack,
    // "../packs/p.7z" climbs one level out of "v1".
    EXPECT_EQ(file.Url, "https://update.veltra.example/v1/files/Data/Bin/a.dll");
    EXPECT_EQ(file.TargetFile, "C:\\Tools\\Data\\Bin\\a.dll");
    EXPECT_EQ(file.FileTime, 45000.5);
    const TModuleItem& pack = *f.queue.Queued[1].Item;
    EXPECT_EQ(pack.Kind, 2);
    EXPECT_EQ(pack.Url, "https://update.veltra.example/packs/p.7z");
    EXPECT_EQ(pack.TargetDir, "C:\\Tools\\Data\\PE\\");
    EXPECT_EQ(pack.FileNames, std::vector<std::string>{"one.wim"});
    for (const auto& queued : f.queue.Queued) {
        EXPECT_TRUE(queued.UnderLock);
        EXPECT_EQ(queued.Mode, 3);
        EXPECT_EQ(queued.Purpose, 0);
    }
    // One announcement covers the whole run, not one per item.
    EXPECT_EQ(f.queue.Announced, 1);
    // The idle event stays reset while any queued download is outstanding.
    EXPECT_FALSE(f.update->IdleEvent().Wait(0));
    EXPECT_EQ(f.update->UpdateNames(),
              (std::vector<std::string>{"Data/Bin/a.dll", "one.wim", "nohash.dll", "ftp.dll"}));
    // Each entry that has history adds its name, its history split on CRLF, and an empty separator
    // line.
    EXPECT_EQ(f.update->HistoryLines(), (std::vector<std::string>{"Data/Bin/a.dll", "line 1", "line 2", ""}));

    // The same downloads are not queued twice while they run.
    f.update->Run(0x02, false, 3, 0);
    // A second run while the first downloads are still queued does not add them again.
    EXPECT_EQ(f.queue.Queued.size(), 2u);
}

// Each name tries to reach outside the folder through parent steps, a drive or root prefix, a UNC
// share, a stream suffix, or segments of dots and spaces.
TEST(UpdateClassTest, NamesThatLeaveTheProgramFolderAreSkipped)
{
    const char* names[] = {"..\\victim.txt",
                           "Data\\..\\..\\victim.txt",
                           "C:\\victim.txt",
                           "C:victim.txt",
                           "\\victim.txt",
                           "/victim.txt",
                           "\\\\srv\\share\\victim.txt",
                           "a.txt:stream",
                           "...\\victim.txt",
                           ". .\\victim.txt",
                           "Data/../../victim.txt"};
    for (const char* raw : names) {
        std::string name;
        // Doubles backslashes so the name survives JSON escaping and reaches the class unchanged.
        for (const char c : std::string(raw))
            name += c == '\\' ? std::string("\\\\") : std::string(1, c);
        TUpdater f;
        f.env.Put("C:\\victim.txt", "keep");
        f.env.Put("C:\\Tools\\Data\\inside.txt", "keep");
        // The same name is used four ways: as a delete entry, a file entry, a pack directory, and
        // pack list names both to extract and to delete. The pack with the bad directory also
        // lists inside.txt for deletion, which checks that the whole pack is dropped, not just its
        // bad field.
        f.http->Serve(Basic(R"({"type":1,"tags":"1","delete":true,"name":")" + name + R"("},)" +
                            File(name, "1") + "," + R"({"type":2,"tags":"1","dir":")" + name +
                            R"(","url":"p.7z","hash":"AA",
                                "file":[{"name":"x.wim"},{"name":"inside.txt","delete":true}]},)" +
                            R"({"type":2,"tags":"1","dir":"Data","url":"p.7z","hash":"AA",
                                "file":[{"name":")" +
                            name + R"(","delete":true},{"name":")" + name + R"("}]})"));
        // Level 2 would queue missing files, so a false result shows every entry was rejected, not
        // merely found current.
        EXPECT_FALSE(f.update->Run(0x02, false, 1, 2)) << raw;
        EXPECT_TRUE(f.queue.Queued.empty()) << raw;
        EXPECT_EQ(f.env.Get("C:\\victim.txt"), "keep") << raw;
        EXPECT_EQ(f.env.Get("C:\\Tools\\Data\\inside.txt"), "keep") << raw;
        EXPECT_TRUE(f.host.Deleted.empty()) << raw;
    }
    // A plain delete entry inside the folder does delete.
    TUpdater f;
    // Control case: the same delete path inside the folder is carried out.
    f.env.Put("C:\\Tools\\Data\\old.txt", "x");
    f.http->Serve(Basic(R"({"type":1,"tags":"1","delete":true,"name":"Data\\old.txt"})"));
    f.update->Run(0x02, false, 1, 2);
    EXPECT_FALSE(f.env.FileExists("C:\\Tools\\Data\\old.txt"));
}

TEST(UpdateClassTest, DisabledManifestStopsTheCheck)
{
    // enable false is expected to close the check whether given as a boolean or as a string.
    // substr(1) drops Basic's leading brace so its array joins this object.
    for (const char* enable : {"false", "\"false\""}) {
        TUpdater f;
        f.http->Serve(std::string(R"({"enable":)") + enable + R"(,"os":"os.json","enabledos":true,)" +
                      Basic(File("a.dll", "1")).substr(1));
        EXPECT_FALSE(f.update->Run(0x03, false, 1, 2)) << enable;
        EXPECT_FALSE(f.update->Enabled());
        // Disabling also yields no catalogue address, even though the manifest carries "os" and
        // "enabledos".
        EXPECT_EQ(f.update->CatalogueUrl(), "");
        EXPECT_TRUE(f.queue.Queued.empty());
        EXPECT_FALSE(f.update->BasicComplete());
        EXPECT_EQ(f.http->Requests.size(), 1u) << "a closed server is not asked again";
    }
}

TEST(UpdateClassTest, ACachedManifestsEnableIsReadOnEveryCheck)
{
    TUpdater f;
    f.http->Serve(R"({"enable":false})");
    // The first, check-only run fetches and caches the text. The second run reuses it and must
    // still honour enable false.
    f.update->Run(0x04, true, 1, 0);
    ASSERT_FALSE(f.update->Enabled());
    f.update->Run(0x04, false, 1, 0);
    EXPECT_FALSE(f.update->Enabled());
    EXPECT_EQ(f.http->Requests.size(), 1u) << "the cached text is reused without bit 0";
}

TEST(UpdateClassTest, CatalogueAndBranchValuesAreKept)
{
    TUpdater f;
    f.http->Serve(R"({"DefaultMode":2,"os":"cat/os.json","enabledos":true,"soft":"http://soft.example/s",
        "branch":[{"name":"Main","type":"Basic","UDSize":600,"EFISize":200,"history":"b1",
                   "file":[{"type":1,"tags":"1","name":"b.dll","url":"b.dll","hash":"AA","history":"f1"}]},
                  {"name":"Other","type":"Lab","UDSize":900,"EFISize":300}]})");
    std::vector<std::string> offered;
    // Returning 1 picks the second branch, "Other", whose sizes 900 and 300 are then reported.
    // Both "Basic" and "Lab" are expected to arrive as type 0.
    f.update->OnSelectBranch = [&](const std::vector<TBranchItem>& branches) {
        for (const auto& b : branches)
            offered.push_back(b.Name + "/" + std::to_string(b.Type));
        return std::size_t{1};
    };
    EXPECT_TRUE(f.update->Run(0x02, true, 1, 0));
    // "cat/os.json" resolves relative to the manifest, while the absolute "soft" address is kept
    // verbatim.
    EXPECT_EQ(f.update->CatalogueUrl(), "https://update.veltra.example/v1/cat/os.json");
    EXPECT_TRUE(f.update->CatalogueEnabled());
    EXPECT_EQ(f.update->DefaultMode(), 2);
    EXPECT_EQ(f.update->SoftUrl(), "http://soft.example/s");
    EXPECT_EQ(offered, (std::vector<std::string>{"Main/0", "Other/0"}));
    EXPECT_EQ(f.update->BranchUdSize(), 900);
    EXPECT_EQ(f.update->BranchEfiSize(), 300);
    EXPECT_FALSE(f.update->BranchComplete());
    // The expected history holds the file's lines and then the first branch's own name and
    // history, even though index 1 was chosen.
    EXPECT_EQ(f.update->HistoryLines(), (std::vector<std::string>{"b.dll", "f1", "", "Main", "b1", ""}));
    EXPECT_TRUE(f.queue.Queued.empty()) << "check only";

    // Group 2 alone leaves the branches alone.
    TUpdater g;
    // Run with mask 0x04 below; the branch array in this manifest is expected to stay unread.
    g.http->Serve(R"({"branch":[{"type":"Basic","UDSize":600,"file":[]}]})");
    g.update->Run(0x04, false, 1, 0);
    EXPECT_TRUE(g.update->Branches().empty());
    EXPECT_FALSE(g.update->BranchComplete());
}

// OnUpdateAvailable is expected only for a check-only run that is online and finds something
// missing.
TEST(UpdateClassTest, UpdateAvailableOnlyFromACheckOnlyRunThatFoundSomething)
{
    const struct {
        const char* label;
        bool checkOnly;
        bool online;
        bool missing;
        bool raised;
    } cases[] = {
        {"found", true, true, true, true},
        {"downloading run", false, true, true, false},
        {"offline", true, false, true, false},
        {"complete", true, true, false, false},
    };
    for (const auto& c : cases) {
        TUpdater f;
        f.host.Online = c.online;
        if (!c.missing)
            f.Intact("a.dll", "x");
        // At level 0 an intact file counts as present even though its recorded hash differs from
        // the manifest's "1", so the complete case finds nothing.
        f.http->Serve(R"({"basic":[{"type":1,"tags":"1","name":"a.dll","url":"a","hash":"1"}],
                          "branch":[{"type":"Basic","file":[]}]})");
        int raised = 0;
        f.update->OnUpdateAvailable = [&] { ++raised; };
        f.update->Run(0x02, c.checkOnly, 1, 0);
        EXPECT_EQ(raised, c.raised ? 1 : 0) << c.label;
    }
}

// Worked numbers: each pause is 500 ms longer than the last, giving 500, 1000 and 1500. The four
// requests are the first try plus three retries.
TEST(UpdateClassTest, ThreeFailedFetchesGiveUpAfterGrowingPauses)
{
    TUpdater f;
    f.http->FailSend = 12029; // cannot connect
    EXPECT_FALSE(f.update->Run(0x04, false, 1, 0));
    EXPECT_EQ(f.host.Pauses, (std::vector<std::uint32_t>{500, 1000, 1500}));
    EXPECT_EQ(f.http->Requests.size(), 4u);
    EXPECT_FALSE(f.update->HasManifest());

    // A fetch that succeeds on a retry ends the pauses.
    TUpdater g;
    g.http->FailSend = 12029;
    // OnPause runs during the first pause, so the second attempt succeeds and only one pause is
    // recorded.
    g.host.OnPause = [&] {
        g.http->FailSend = 0;
        g.http->Serve(Basic(File("a.dll", "2")));
    };
    EXPECT_TRUE(g.update->Run(0x04, false, 1, 0));
    EXPECT_EQ(g.host.Pauses, std::vector<std::uint32_t>{500});

    // A stop during a pause ends the check at once.
    TUpdater h;
    h.http->FailSend = 12029;
    h.host.OnPause = [&] { h.host.Stop = true; };
    EXPECT_FALSE(h.update->Run(0x04, false, 1, 0));
    EXPECT_EQ(h.host.Pauses.size(), 1u);

    // Offline, nothing is retried.
    TUpdater o;
    o.host.Online = false;
    o.http->FailSend = 12029;
    o.update->Run(0x04, false, 1, 0);
    EXPECT_TRUE(o.host.Pauses.empty());
}

// Each case is a failed or unacceptable answer: a send error, a final address on http, a non-200
// status, a body that is not a JSON object, or an empty body. Each must fall back to the copy
// stored by SetBranch and make exactly one request, to the https address.
TEST(UpdateClassTest, AFailedHttpsFetchFallsBackToTheStoredCopyAndNeverToHttp)
{
    const std::string stored = Basic(File("stored.dll", "2"));
    const struct {
        const char* label;
        std::uint32_t failSend;
        std::string status;
        std::string body;
        std::string final;
    } cases[] = {
        {"12037 certificate expired", 12037, "200 OK", "{}", ""},
        {"12038 wrong name", 12038, "200 OK", "{}", ""},
        {"12045 unknown authority", 12045, "200 OK", "{}", ""},
        {"12055 certificate errors", 12055, "200 OK", "{}", ""},
        {"12057 revocation", 12057, "200 OK", "{}", ""},
        {"12157 channel error", 12157, "200 OK", "{}", ""},
        {"12169 invalid certificate", 12169, "200 OK", "{}", ""},
        {"redirected to http", 0, "200 OK", "{}", "http://update.veltra.example/v1/update.json"},
        {"404", 0, "404 Not Found", "{}", ""},
        {"200 without JSON", 0, "200 OK", "<html>portal</html>", ""},
        {"200 with a JSON list", 0, "200 OK", "[1,2]", ""},
        {"empty 200", 0, "200 OK", "", ""},
    };
    for (const auto& c : cases) {
        TUpdater f;
        f.config->SetBranch(stored);
        f.http->FailSend = c.failSend;
        f.http->Serve(c.body, c.status);
        // Final is the address the transport reports after redirects; an empty value means no
        // redirect.
        f.http->Final = c.final;
        EXPECT_TRUE(f.update->Run(0x04, false, 1, 0)) << c.label;
        EXPECT_EQ(f.update->ManifestText(), stored) << c.label;
        ASSERT_EQ(f.queue.Queued.size(), 1u) << c.label;
        EXPECT_EQ(f.queue.Queued[0].Item->Name, "stored.dll") << c.label;
        EXPECT_EQ(f.http->Requests, std::vector<std::string>{"https://update.veltra.example/v1/update.json"})
            << c.label;
    }
}

// Silent survives only when both the manifest's final address and the program's resolved address
// are https. A relative program address inherits the https manifest, and an http manifest
// redirected to https counts as https.
TEST(UpdateClassTest, SilentOnlyWhenManifestAndProgramComeOverHttps)
{
    const struct {
        const char* label;
        std::string manifestUrl;
        std::string final;
        std::string programUrl;
        bool silent;
    } cases[] = {
        {"https throughout", kManifestUrl, "", "https://update.veltra.example/V.exe", true},
        {"program over http", kManifestUrl, "", "http://update.veltra.example/V.exe", false},
        {"relative program under https", kManifestUrl, "", "V.exe", true},
        {"configured http manifest", "http://update.veltra.example:88/v1/update.json", "",
         "https://update.veltra.example/V.exe", false},
        {"http manifest redirected to https", "http://update.veltra.example/v1/update.json",
         "https://update.veltra.example/v1/update.json", "https://update.veltra.example/V.exe", true},
    };
    for (const auto& c : cases) {
        TUpdater f(c.manifestUrl);
        f.http->Final = c.final;
        f.http->Serve(R"({"update":{"ver":"2.2","silent":true,"filehash":"AA","hash":"BB","url":")" +
                      c.programUrl + "\"}}");
        // A check-only run at level 1 still fills in ProgramItem without queueing it.
        f.update->Run(0x01, true, 1, 1);
        const TModuleItem program = f.update->ProgramItem();
        EXPECT_TRUE(program.NeedsUpdate) << c.label;
        EXPECT_EQ(program.Silent, c.silent) << c.label;
    }
    // The stored copy vouches for nothing either.
    TUpdater s;
    // The stored copy comes into use because the fetch fails with a send error.
    s.config->SetBranch(R"({"update":{"ver":"2.2","silent":true,"filehash":"AA","url":"https://u/V.exe"}})");
    s.http->FailSend = 12045;
    s.update->Run(0x01, true, 1, 1);
    EXPECT_TRUE(s.update->ProgramItem().NeedsUpdate);
    EXPECT_FALSE(s.update->ProgramItem().Silent);
}

TEST(UpdateClassTest, ProgramIsNewerByVersionOrByFingerprintOutsideAChannel)
{
    const struct {
        const char* label;
        std::string channel;
        std::string ver;
        bool sameFingerprint;
        std::string hashField;
        bool needed;
    } cases[] = {
        {"2.1 against 2.1.0.7", "", "2.1", true, "", false},
        {"2.2 against 2.1.0.7", "", "2.2", true, "", true},
        {"2.1.0.8", "", "2.1.0.8", true, "", true},
        {"other fingerprint", "", "2.1", false, "", true},
        {"channel build, other fingerprint", "c01", "2.1", false, "", false},
        {"channel build, newer", "c01", "2.2", false, "", true},
        {"empty hash decides nothing", "", "2.1", false, R"("hash":"",)", false},
    };
    for (const auto& c : cases) {
        TUpdater f;
        f.config->Channel = c.channel;
        // The same-fingerprint cases use the real hash of the program file, and the others use the
        // digest of unrelated bytes.
        const std::string hash = c.sameFingerprint ? f.env.FileHash(kExe) : f.Digest("another program");
        const std::string hashField = c.hashField.empty() ? R"("hash":")" + hash + "\"," : c.hashField;
        f.http->Serve(Program(hashField + R"("ver":")" + c.ver + R"(","filehash":"AA","history":"h")"));
        f.update->Run(0x01, false, 1, 1);
        EXPECT_EQ(f.update->UpdatePending(), c.needed) << c.label;
        ASSERT_EQ(f.queue.Queued.size(), c.needed ? 1u : 0u) << c.label;
        if (c.needed) {
            // Purpose 1 and Kind 0 mark the program download. The item's Hash comes from
            // "filehash", not from "hash".
            EXPECT_EQ(f.queue.Queued[0].Purpose, 1);
            EXPECT_EQ(f.queue.Queued[0].Item->Kind, 0);
            EXPECT_EQ(f.queue.Queued[0].Item->Hash, "AA");
        }
    }
}

TEST(UpdateClassTest, AProgramWithoutFileHashOrAddressIsNotQueued)
{
    // An empty filehash, an empty url, or an ftp address each prevents queueing, even though
    // version 9 is newer.
    for (const std::string fields :
         {R"("ver":"9","filehash":"","url":"V.exe")", R"("ver":"9","filehash":"AA","url":"")",
          R"("ver":"9","filehash":"AA","url":"ftp://h/V.exe")"}) {
        TUpdater f;
        f.http->Serve(R"({"update":{)" + fields + "}}");
        f.update->Run(0x01, false, 1, 1);
        EXPECT_FALSE(f.update->UpdatePending()) << fields;
        EXPECT_TRUE(f.queue.Queued.empty()) << fields;
    }
}

TEST(UpdateClassTest, AnUnrecordedProgramMatchingHashIsRecordedWhenStartedPlainly)
{
    // The program's own hash is expected to be recorded only when the program was started with no
    // arguments.
    for (const bool withArguments : {false, true}) {
        TUpdater f;
        f.env.CommandLine = withArguments ? std::vector<std::string>{"/x"} : std::vector<std::string>{};
        ASSERT_FALSE(f.config->VerifyFile(kExe));
        f.http->Serve(Program(R"("ver":"2.1","hash":")" + f.env.FileHash(kExe) + "\""));
        f.update->Run(0x01, true, 1, 1);
        EXPECT_EQ(f.config->VerifyFile(kExe), !withArguments);
    }
}

// Outside the online edition no request is made, both sets report complete, and Run returns false.
TEST(UpdateClassTest, NotTheOnlineEditionCountsAsComplete)
{
    TUpdater f;
    f.config->OnlineEdition = false;
    f.http->Serve(Basic(File("a.dll", "2")));
    EXPECT_FALSE(f.update->Run(0x07, false, 1, 2));
    EXPECT_TRUE(f.update->BasicComplete());
    EXPECT_TRUE(f.update->BranchComplete());
    EXPECT_TRUE(f.http->Requests.empty());
}

// For Kind 1, Install copies the download to TargetFile, deletes the download, records the hash,
// sets the file time, and reports the key as installed.
TEST(UpdateClassTest, InstallPlacesFilesAndRecordsThem)
{
    TUpdater f;
    f.env.Put("C:\\Temp\\dl\\a.dll", "new library");
    auto single = std::make_shared<TModuleItem>();
    single->Kind = 1;
    single->TargetFile = "C:\\Tools\\Data\\Bin\\a.dll";
    single->FileTime = 45123.25;
    TDownloadSnapshot download;
    download.Key = "k1";
    download.Module = single;
    download.LocalPath = "C:\\Temp\\dl\\a.dll";
    ASSERT_TRUE(f.update->Install(download));
    EXPECT_EQ(f.env.Get(single->TargetFile), "new library");
    EXPECT_FALSE(f.env.FileExists(download.LocalPath));
    EXPECT_TRUE(f.config->VerifyFile(single->TargetFile));
    // The fake host keys times by lower-case path, so the lookup lowers the path too.
    EXPECT_EQ(f.host.Times[AsciiLowerCase(single->TargetFile)], 45123.25);
    EXPECT_EQ(f.queue.Installed, std::vector<std::string>{"k1"});

    // A failed copy installs nothing and fails the record.
    f.host.FailCopy = true;
    f.env.Put("C:\\Temp\\dl\\b.dll", "b");
    single->TargetFile = "C:\\Tools\\b.dll";
    download.Key = "k2";
    download.LocalPath = "C:\\Temp\\dl\\b.dll";
    EXPECT_FALSE(f.update->Install(download));
    EXPECT_EQ(f.queue.Failed, std::vector<std::string>{"k2"});
    EXPECT_FALSE(f.config->VerifyFile("C:\\Tools\\b.dll"));
}

// For Kind 2 only the names in FileNames are extracted, so "other" stays in the archive. Any
// failure records none of the listed files and reports exactly one failure.
TEST(UpdateClassTest, ArchivesExtractTheirListedFilesOrFailWithNothingRecorded)
{
    // The good archives are built with this value; the case built with another one is expected to
    // fail.
    const std::string password = "Q7rT2w#Lm9k&Zp4V";
    const struct {
        const char* label;
        std::string archive;
        bool installed;
    } cases[] = {
        {"good", TFakeUpdateHost::Archive(password, {{"one.wim", "1"}, {"two.wim", "2"}, {"other", "o"}}),
         true},
        {"wrong password", TFakeUpdateHost::Archive("other", {{"one.wim", "1"}}), false},
        {"damaged", TFakeUpdateHost::Archive(password, {{"one.wim", "1"}}) + "garbage\n", false},
        {"no archive", "plain bytes", false},
    };
    for (const auto& c : cases) {
        TUpdater f;
        f.env.Put("C:\\Temp\\dl\\p.7z", c.archive);
        auto pack = std::make_shared<TModuleItem>();
        pack->Kind = 2;
        pack->TargetDir = "C:\\Tools\\Data\\PE\\";
        pack->FileNames = {"one.wim", "two.wim"};
        TDownloadSnapshot download;
        download.Key = "p";
        download.Module = pack;
        download.LocalPath = "C:\\Temp\\dl\\p.7z";
        EXPECT_EQ(f.update->Install(download), c.installed) << c.label;
        EXPECT_EQ(f.config->VerifyFile("C:\\Tools\\Data\\PE\\one.wim"), c.installed) << c.label;
        EXPECT_EQ(f.config->VerifyFile("C:\\Tools\\Data\\PE\\two.wim"), c.installed) << c.label;
        EXPECT_FALSE(f.env.FileExists("C:\\Tools\\Data\\PE\\other")) << c.label;
        EXPECT_EQ(f.queue.Failed.size(), c.installed ? 0u : 1u) << c.label;
    }
}

// The download is either the program itself or an archive holding it under the program's file
// name. It is installed only when its digest equals the manifest's "hash". Any failure leaves the
// old program in place, no .tmp file, the update still pending, and the key reported as failed.
TEST(UpdateClassTest, TheProgramIsSwappedOnlyForTheFileTheManifestNames)
{
    const std::string password = "Q7rT2w#Lm9k&Zp4V";
    const std::string good = "MZ new program";
    enum TFault { NoFault, FirstMoveFails, SecondMoveFails };
    const struct {
        const char* label;
        std::string download;
        TFault fault;
        bool swapped;
    } cases[] = {
        {"direct file", good, NoFault, true},
        {"archive", TFakeUpdateHost::Archive(password, {{"Veltra.exe", good}, {"readme", "r"}}), NoFault,
         true},
        {"direct file of another hash", "MZ tampered", NoFault, false},
        {"archive holding another program", TFakeUpdateHost::Archive(password, {{"Veltra.exe", "MZ x"}}),
         NoFault, false},
        {"archive without the program", TFakeUpdateHost::Archive(password, {{"Other.exe", good}}), NoFault,
         false},
        {"archive that does not open", TFakeUpdateHost::Archive("wrong", {{"Veltra.exe", good}}), NoFault,
         false},
        {"running file cannot be set aside", good, FirstMoveFails, false},
        {"new file cannot be moved in", good, SecondMoveFails, false},
    };
    for (const auto& c : cases) {
        TUpdater f;
        f.http->Serve(
            Program(R"("ver":"2.2","filehash":"AA","filetime":45200.5,"hash":")" + f.Digest(good) + "\""));
        f.update->Run(0x01, false, 1, 1);
        ASSERT_EQ(f.queue.Queued.size(), 1u) << c.label;
        f.env.Put("C:\\Temp\\dl\\update.bin", c.download);
        TDownloadSnapshot download;
        download.Key = "prog";
        download.Module = f.queue.Queued[0].Item;
        download.LocalPath = "C:\\Temp\\dl\\update.bin";
        // The first fault refuses to move the running file aside. The second refuses the move from
        // the temp folder into the program path, which happens after the old file was already set
        // aside.
        if (c.fault == FirstMoveFails)
            f.host.RefuseMove = [](const std::string& from, const std::string&) {
                return SameText(from, kExe);
            };
        if (c.fault == SecondMoveFails)
            f.host.RefuseMove = [](const std::string& from, const std::string& to) {
                return SameText(to, kExe) && from.rfind("C:\\Temp\\", 0) == 0;
            };

        EXPECT_EQ(f.update->Install(download), c.swapped) << c.label;
        const std::string setAside = f.update->SetAsideFile();
        if (c.swapped) {
            EXPECT_EQ(f.env.Get(kExe), good) << c.label;
            EXPECT_TRUE(f.config->VerifyFile(kExe)) << c.label;
            EXPECT_EQ(f.env.Get(setAside), "MZ old program") << c.label;
            // The set-aside file lies in the program folder, starts with the program's base name
            // and has a .tmp extension.
            EXPECT_EQ(ExtractFileDir(setAside), "C:\\Tools") << c.label;
            EXPECT_EQ(setAside.rfind("C:\\Tools\\Veltra", 0), 0u) << c.label;
            EXPECT_EQ(ExtractFileExt(setAside), ".tmp") << c.label;
            EXPECT_FALSE(f.update->UpdatePending()) << c.label;
            EXPECT_EQ(f.host.Times[AsciiLowerCase(kExe)], 45200.5) << c.label;
            EXPECT_EQ(f.queue.Installed, std::vector<std::string>{"prog"}) << c.label;
        } else {
            EXPECT_EQ(f.env.Get(kExe), "MZ old program") << c.label;
            EXPECT_EQ(setAside, "") << c.label;
            EXPECT_TRUE(f.update->UpdatePending()) << c.label;
            EXPECT_EQ(f.queue.Failed, std::vector<std::string>{"prog"}) << c.label;
            std::vector<TDirEntry> left;
            // No .tmp file may remain, even when the failure comes after the old program was set
            // aside.
            f.env.ListDirectory("C:\\Tools", "*.tmp", left);
            EXPECT_TRUE(left.empty()) << c.label;
        }
    }
}

namespace {

// A check that queued the new program and its swap, as at the end of a run.
void SwapIn(TUpdater& f, const std::string& program)
{
    // Serves a newer program whose "hash" is the digest of the given bytes, runs one check, and
    // installs those bytes. Callers then hold a completed swap with SetAsideFile set.
    f.http->Serve(Program(R"("ver":"2.2","filehash":"AA","hash":")" + f.Digest(program) + "\""));
    f.update->Run(0x01, false, 1, 1);
    ASSERT_EQ(f.queue.Queued.size(), 1u);
    f.env.Put("C:\\Temp\\dl\\update.bin", program);
    TDownloadSnapshot download;
    download.Key = "prog";
    download.Module = f.queue.Queued[0].Item;
    download.LocalPath = "C:\\Temp\\dl\\update.bin";
    ASSERT_TRUE(f.update->Install(download));
}

} // namespace

TEST(UpdateClassTest, AtExitTheNewProgramStartsOrTheOldOneComesBack)
{
    TUpdater none;
    // Without a swap, nothing restarts and the host sees no events.
    EXPECT_EQ(none.update->RestartAfterSwap(), TProgramRestart::None);
    EXPECT_TRUE(none.host.Events.empty());

    TUpdater f;
    SwapIn(f, "MZ new program");
    const std::string setAside = f.update->SetAsideFile();
    EXPECT_EQ(f.update->RestartAfterSwap(), TProgramRestart::NewProgram);
    // The mutex is closed before the new program starts, and the set-aside path is passed as its
    // argument.
    EXPECT_EQ(f.host.Events, (std::vector<std::string>{"close mutex", "start " + kExe + " " + setAside}));

    // The file matches "hash" but is no program: the old one goes back and runs.
    TUpdater g;
    // The fake host's start fails for these bytes, as the "(failed)" event shows. The old program
    // is then moved back and recorded again, its set-aside file is removed, and it is started
    // without arguments.
    SwapIn(g, "not a program");
    const std::string oldAside = g.update->SetAsideFile();
    EXPECT_EQ(g.update->RestartAfterSwap(), TProgramRestart::OldProgram);
    EXPECT_EQ(g.host.Events,
              (std::vector<std::string>{"close mutex", "start " + kExe + " " + oldAside + " (failed)",
                                        "start " + kExe}));
    EXPECT_EQ(g.env.Get(kExe), "MZ old program");
    EXPECT_TRUE(g.config->VerifyFile(kExe));
    EXPECT_FALSE(g.env.FileExists(oldAside));
}

TEST(UpdateClassTest, TheNewProgramRemovesTheSetAsideFileWithRetries)
{
    TFakeAppEnvironment env;
    TFakeUpdateHost host(env);
    env.Put("C:\\Tools\\Veltra1F.tmp", "MZ old");
    host.DeleteFailures = 3; // the old process is still ending
    // The arguments are the program path, the file to remove, the attempt count and the pause in
    // ms. Three delete failures give three 250 ms pauses before the fourth attempt succeeds.
    EXPECT_TRUE(RemoveSetAsideProgram(host, kExe, "C:\\Tools\\Veltra1F.tmp", 20, 250));
    EXPECT_FALSE(env.FileExists("C:\\Tools\\Veltra1F.tmp"));
    EXPECT_EQ(host.Pauses, (std::vector<std::uint32_t>{250, 250, 250}));

    // Only the program's own set-aside file is ever touched.
    for (const char* other :
         {"C:\\Tools\\Data\\Veltra1F.tmp", "C:\\Other\\Veltra1F.tmp", "C:\\Tools\\Other1F.tmp",
          "C:\\Tools\\Veltra1F.dll", "C:\\Tools\\Veltra.exe", "C:\\Tools\\Veltra.tmp"}) {
        env.Put(other, "x");
        EXPECT_FALSE(RemoveSetAsideProgram(host, kExe, other, 2, 1)) << other;
        EXPECT_TRUE(env.FileExists(other)) << other;
    }
    // A file that stays locked gives up after the attempts.
    env.Put("C:\\Tools\\Veltra20.tmp", "MZ old");
    host.DeleteFailures = 100;
    host.Pauses.clear();
    // Three attempts with a 10 ms pause give three pauses and then false.
    EXPECT_FALSE(RemoveSetAsideProgram(host, kExe, "C:\\Tools\\Veltra20.tmp", 3, 10));
    EXPECT_EQ(host.Pauses.size(), 3u);
}

TEST(UpdateClassTest, EngineNoticesNeverWaitForTheCheckLock)
{
    TUpdater f;
    f.http->Serve(Basic(File("a.dll", "2") + "," + File("b.dll", "2")));
    f.update->Run(0x04, false, 1, 0);
    ASSERT_EQ(f.queue.Queued.size(), 2u);
    ASSERT_FALSE(f.update->IdleEvent().Wait(0));

    // A task holds the lock while it waits for the idle event.
    std::promise<void> locked, release;
    // This thread holds the check lock until release is set, as a task waiting for the idle event
    // would.
    std::thread task([&] {
        f.update->Lock();
        locked.set_value();
        release.get_future().wait();
        f.update->Unlock();
    });
    locked.get_future().wait();
    // The notices run on another thread, so a notice that blocks on the lock shows up as a timeout
    // rather than a hang.
    auto notices = std::async(std::launch::async, [&] {
        TDownloadSnapshot first;
        first.Module = f.queue.Queued[0].Item;
        f.update->Forget(first);
        const bool idleAfterOne = f.update->IdleEvent().Wait(0);
        TDownloadSnapshot second;
        second.Module = f.queue.Queued[1].Item;
        f.update->Forget(second);
        f.update->AbortTransfer();
        return !idleAfterOne && f.update->IdleEvent().Wait(0);
    });
    const bool done = notices.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    // Releasing and joining come before the asserts, because a failing ASSERT returns from the
    // test and destroying a joinable std::thread calls std::terminate.
    release.set_value();
    task.join();
    ASSERT_TRUE(done) << "a notice waited for the check lock";
    EXPECT_TRUE(notices.get()) << "the idle event is set when the last download is forgotten";

    // Clear empties the queue: the same downloads may be queued again.
    f.update->Clear();
    f.update->Run(0x04, false, 1, 0);
    // The fake queue keeps its earlier records, so 4 means two old items plus the two queued
    // again.
    EXPECT_EQ(f.queue.Queued.size(), 4u);
}

TEST(UpdateClassTest, AnAbortOrAStopDuringTheFetchEndsTheCheck)
{
    for (const bool abort : {true, false}) {
        TUpdater f;
        f.config->SetBranch(Basic(File("stored.dll", "2")));
        f.http->Serve(Basic(File("a.dll", "2")));
        // The callback runs while the fetch is in progress and either aborts the transfer or
        // raises the host's stop flag.
        f.http->BeforeBlock = [&](size_t) {
            if (abort)
                f.update->AbortTransfer();
            else
                f.host.Stop = true;
        };
        EXPECT_FALSE(f.update->Run(0x04, false, 1, 0)) << abort;
        // Unlike the failed fetches in the fallback test, an abort or a stop gives no fallback to
        // the stored copy and no retry pause.
        EXPECT_TRUE(f.queue.Queued.empty()) << "neither the answer nor the stored copy is used";
        EXPECT_TRUE(f.host.Pauses.empty());
        EXPECT_FALSE(f.update->HasManifest());
    }
}
