#pragma once
// The standalone program's application object: opens the settings file, builds the
// plug-in holder and (with a display) the main window, opens the devices once the
// window is on screen, and on the way out stores everything and saves the settings.

#include <JuceHeader.h>

#include "FilterWindow.h"
#include "PluginHolder.h"
#include "SettingsFile.h"

#include <memory>

namespace rk::standalone
{
// Where a window of size w x h goes: at (x, y) kept inside the user area of the display
// it overlaps most, or centred on the primary display when either coordinate is
// `notSet`.
constexpr int notSet = -100;
juce::Point<int> windowPosition (const juce::Displays& displays, int x, int y, int w, int h);

class App : public juce::JUCEApplication
{
public:
    App();
    ~App() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override;
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    juce::PropertiesFile::Options options;
    std::unique_ptr<SettingsFile> settings;
    std::unique_ptr<FilterWindow> mainWindow;
    std::unique_ptr<PluginHolder> pluginHolder;
    // Why the settings file was not read, when it was not; empty otherwise.
    juce::String settingsNotice;

    static constexpr int openDelayMs = 10;
    static constexpr int quitRetryMs = 100;

private:
    // Saves the settings file if it has changes; when that fails, says so in the log, beside
    // the file (for the next start) and in the exit status, and returns false.
    bool saveSettings();
};
} // namespace rk::standalone
