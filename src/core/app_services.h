// What the start-up and close controller calls in the rest of the program. Each interface has a
// default that does nothing, so the frame runs before the subsystems behind it exist; a
// subsystem replaces its default when it lands.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/menu_state.h"
#include "platform/sound_sink.h"
#include "platform/status.h"

namespace korvan {

// The description library: every ".rxt" below the program folder, kept for the whole run.
class DescriptionService {
 public:
  virtual ~DescriptionService() = default;
  // Creates the lists and loads every description found below `programFolder`.
  virtual void LoadDescriptions(const std::filesystem::path& programFolder) { (void)programFolder; }
  // The decoded `id` of every `bin` line, in library order (the about box's model list).
  virtual std::vector<std::string> BinIds() const { return {}; }
  virtual void FreeDescriptions() {}
};

// The values of the settings file the frame itself needs, the file manager's preview switches.
struct PreviewSwitches {
  bool autoMel = true;
  bool autoAni = true;
  bool phonePreview = false;
  bool autoZoomView = false;
};

// "Korvan.ini": defaults, load, save, and the few values the frame reads.
class SettingsService {
 public:
  virtual ~SettingsService() = default;
  virtual void SetDefaults() {}
  virtual void LoadSettings(const std::filesystem::path& iniFile) { (void)iniFile; }
  virtual void ApplyUpdateAddressRule() {}
  // Writes the settings; also releases the recent files. A failure names what was not saved;
  // the controller shows it.
  virtual Status SaveSettings(const std::filesystem::path& iniFile) {
    (void)iniFile;
    return Status::Ok();
  }
  virtual bool SoundOff() const { return false; }
  // The `ma3dll` value: the emulator library used when none lies in the program folder.
  virtual std::string EmulatorLibrarySetting() const { return {}; }
  // Set for a non-empty external player path or a bound emulator library.
  virtual bool MelodyPlayerAvailable() const { return false; }
  virtual PreviewSwitches Preview() const { return {}; }
};

// The melody player and its sound emulator library.
class PlayerService {
 public:
  virtual ~PlayerService() = default;
  // Binds the emulator library at `library`; false when it cannot be used.
  virtual bool SelectPlayerLibrary(const std::filesystem::path& library) { (void)library; return false; }
  // The same without waiting for it: `ready` runs on the window thread once the library is
  // bound (true) or cannot be (false); every other call waits for a load still running.
  virtual void SelectPlayerLibraryInBackground(const std::filesystem::path& library, std::function<void(bool loaded)> ready) {
    const bool loaded = SelectPlayerLibrary(library);
    if (ready) ready(loaded);
  }
  virtual void UnloadPlayerLibrary() {}
  virtual void StopMelody() {}
  // A library is bound: melodies can play even without an external player. Waits for a load
  // still running.
  virtual bool LibraryLoaded() { return false; }
  // The player the interface sounds go through.
  virtual MelodyPlayer& Player() { return silent_; }

 private:
  SilentMelodyPlayer silent_;
};

// The one firmware image.
class FirmwareService {
 public:
  virtual ~FirmwareService() = default;
  virtual void OpenFirmwareByName(const std::filesystem::path& path) { (void)path; }
  // Closes the image; with `ask`, a modified image asks to be saved. False when the user
  // cancelled (the image stays open).
  virtual bool CloseFirmware(bool ask) { (void)ask; return true; }
  // Released once the close is accepted: the TFS image's folder and file lists, the buffer.
  virtual void FreeTfsLists() {}
  virtual void FreeImage() {}
  virtual bool BinaryImageOpen() const { return false; }
  virtual bool TfsImageOpen() const { return false; }
  virtual bool SRecordImageOpen() const { return false; }
};

// The menu flags of what is open now: the one place they are made.
MenuFlags CurrentMenuFlags(const FirmwareService& firmware, bool phoneMode);

// The patch library's program-wide lists.
class PatchLibraryService {
 public:
  virtual ~PatchLibraryService() = default;
  virtual void CreatePackList() {}
  virtual void CreateFileLists() {}
  virtual void FreePatchLibrary() {}
};

// The phone link.
class PhoneService {
 public:
  virtual ~PhoneService() = default;
  virtual bool PhoneMode() const { return false; }
  virtual void CloseFileManager() {}
  // Drops the threaded port object so that a later connection makes a new one.
  virtual void ReleaseThreadedPort() {}
  // A phone operation runs; windows refuse phone commands meanwhile.
  virtual bool PhoneBusy() const { return false; }
};

// The main window's side of the start-up work.
class FrameService {
 public:
  virtual ~FrameService() = default;
  virtual void SetAppTitle(const std::string& title) { (void)title; }
  virtual void FillAboutText() {}
  virtual void AttachPagesLock() {}
  virtual void DetachPagesLock() {}
  virtual void HideDriveListItem() {}
  virtual void ApplyPreviewSwitches(const PreviewSwitches& switches) { (void)switches; }
  virtual void SetUpStatusBar() {}
  virtual void LoadAboutPicture() {}
  virtual void SetMelodyPlayButtonVisible(bool visible) { (void)visible; }
  // Runs `work` once the main window is on screen (at once where there is no screen).
  virtual void AfterFirstPaint(std::function<void()> work) { work(); }
  virtual void UpdateMenuState() {}
  virtual void RebuildRecentMenu() {}
  // Waits after the loop so the exit sound can finish.
  virtual void Pause(int milliseconds) { (void)milliseconds; }
};

// Everything the controller calls; an unset pointer falls back to the do-nothing default.
struct AppServices {
  DescriptionService* descriptions = nullptr;
  SettingsService* settings = nullptr;
  PlayerService* player = nullptr;
  FirmwareService* firmware = nullptr;
  PatchLibraryService* patches = nullptr;
  PhoneService* phone = nullptr;
  FrameService* frame = nullptr;
};

// Every unset service replaced by the shared do-nothing one.
AppServices WithDoNothingDefaults(AppServices services);

}  // namespace korvan
