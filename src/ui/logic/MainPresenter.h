#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The pages the main window hosts; only USB and Local have page buttons.
enum class TMainPage { None, USB, Local, Reinstall, Backup };

enum class TStatusColour { White, Red };

// What the Win32 main window does for the presenter: it only draws and asks.
class IMainView {
public:
    virtual ~IMainView() = default;
    // Information icon, the window's caption; goes through ShowMessage.
    virtual void ShowInfo(const std::string& text) = 0;
    // Yes/No box; true for Yes. An empty caption means the window's caption.
    virtual bool AskYesNo(const std::string& text, const std::string& caption) = 0;
    // OK/Cancel box; true for OK.
    virtual bool AskOkCancel(const std::string& text) = 0;
    // The message box with options: one button and one check box; checked: in and out.
    virtual void ShowNoticeWithCheck(const std::string& text, const std::string& buttonCaption,
                                     const std::string& checkText, bool& checked) = 0;
    virtual void SetStatus(const std::string& text, TStatusColour colour) = 0;
    virtual void SetUpdateLinkVisible(bool visible) = 0;
    virtual void SetPageButtonDown(TMainPage page, bool down) = 0;
    // AllowClick of the USB and Local buttons.
    virtual void SetPageButtonsEnabled(bool enabled) = 0;
    virtual void ShowPage(TMainPage page, bool visible) = 0;
    // The local page's partition list.
    virtual void SelectSystemPartition() = 0;
    virtual void SetPartitionListEnabled(bool enabled) = 0;
};

// The worker's and the configuration's side, as the main window sees it.
class IMainModel {
public:
    virtual ~IMainModel() = default;
    virtual bool IsBusy() = 0;
    virtual bool EngineHasActiveJobs() = 0;
    virtual bool CanDownload() = 0;
    virtual bool HasManifest() = 0;   // the update manager holds one
    virtual bool PETaskPending() = 0; // an install task waits for the next boot
    virtual bool ShortcutsOK() = 0;   // both shortcuts point at the running executable
    virtual bool LocalModeInstalled() = 0;
    virtual bool IsUefi() = 0;
    virtual std::uint8_t MaxPEVersion() = 0;
    virtual std::uint8_t WinPEVer() = 0;
    virtual void SetWinPEVer(std::uint8_t version) = 0;
    virtual void QueueDownloadComponents() = 0;
    virtual void QueueUpdateCheck() = 0; // the user accepted the update
    // fullRemoval: the user never installed local mode, so nothing of it stays.
    virtual void QueueCancelTask(bool fullRemoval) = 0;
    // Both shortcuts, made to point at the running executable.
    virtual void CreateShortcuts() = 0;
    virtual bool HideDownloadInfo() = 0;
    virtual void SetHideDownloadInfo(bool hide) = 0;
    virtual bool ManifestStored() = 0;
    // The user accepted downloading the core components.
    virtual void SetDownloadAgreed() = 0;
    // The maker's web site, as the settings give it.
    virtual std::string WebsiteAddress() = 0;
    virtual void OpenInBrowser(const std::string& url) = 0;
};

struct TPEMenuItem {
    std::string Text;
    std::uint8_t Tag = 0; // the version
    bool Checked = false;
};

// pmMenu as it is about to pop up.
struct TMainMenuState {
    bool DownloadAllVisible = false; // D1
    bool CancelTaskVisible = false;  // C1
    bool SeparatorVisible = false;   // N3
    bool ShortcutsVisible = false;   // L1
    std::vector<TPEMenuItem> PEVersions;
};

// What the update manager found, for the update question.
struct TUpdateOffer {
    bool Forced = false;     // no question: the update starts at once
    bool NewProgram = false; // the program itself is outdated, not only components
    std::string Version;
    std::string Date;           // may be empty
    std::string ProgramNotes;   // may be empty
    std::string ComponentNotes; // the updated components' notes, one per line; may be empty
};

// The main window's decisions; the Win32 window forwards its clicks and the
// worker's events here. Runs on the user-interface thread only.
class TMainPresenter {
public:
    TMainPresenter(IMainView& view, IMainModel& model) : view_(view), model_(model) {}

    // Shows the busy message and returns true while the worker works.
    bool CheckBusy();
    void SetPageButtonsEnabled(bool enabled) { view_.SetPageButtonsEnabled(enabled); }

    // A click on btnUSB or btnLocal, or the same choice made by the program.
    void SelectPage(TMainPage page);
    TMainPage CurrentPage() const { return current_; }

    TMainMenuState MenuOnPopup();
    void DownloadAllClicked();
    void CancelTaskClicked();
    void PEVersionClicked(std::uint8_t version);

    void StatusChanged(int state);
    // The update prompt and a click on the update link.
    void ShowNewVersionStatus();
    // The question about an update, after the status shows it.
    void UpdateOffered(const TUpdateOffer& offer);
    // The user's "download all" ended; returns true when the window must close for the update.
    // allPresent: nothing had to be downloaded; lastError: the worker's failure text.
    bool DownloadAllDone(bool allPresent, const std::string& lastError, bool programUpdateStaged);
    // A successful update: the status from before the prompt comes back.
    void RestoreStatus();

    // A close request; true when the window may close. The busy message refuses
    // it, unless the program is to restart Windows on exit.
    bool CloseRequested(bool restartOnExit);
    // A task asks whether to download components (kind 0: the tool's own notice).
    void DownloadNotice(int kind);
    // A progress report of the screen given by context.
    void ProgressReported(int context);
    void ShortcutsClicked() { model_.CreateShortcuts(); }
    void WebsiteClicked();

private:
    IMainView& view_;
    IMainModel& model_;
    TMainPage current_ = TMainPage::None;
    std::string statusText_;
    TStatusColour statusColour_ = TStatusColour::White;
    bool statusSaved_ = false;
    std::string savedText_;
};

// "v" and the first two parts of the file version: "5.0.2007.25" -> "v5.0".
std::string VersionLabelText(const std::string& fileVersion);

// The status line for a worker state: its text, state 4 in red.
struct TStatusLine {
    std::string Text;
    TStatusColour Colour = TStatusColour::White;
};
TStatusLine StatusLineFor(int state);

// One item of the local page's partition list.
std::string PartitionItemText(const std::string& letter, const std::string& volumeLabel,
                              const std::string& fileSystem, std::int64_t freeBytes);

// One item of the USB page's device list; letters: the disk's drive letters.
std::string UsbItemText(int number, const std::vector<std::string>& letters, const std::string& name,
                        std::int64_t sizeBytes);

// The update question; empty parts leave no blank lines behind.
std::string UpdateQuestionText(const TUpdateOffer& offer);

// The address when it is a web address (http or https), else "": the setting
// must not start a program or open a file.
std::string WebAddressOnly(const std::string& address);

// A progress report on a page's status label.
std::string ProgressLabelText(std::int64_t position, std::int64_t total, const std::string& text);
