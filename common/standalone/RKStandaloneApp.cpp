#include "RKStandaloneApp.h"

#include "Restorer.h"
#include "rk_common/RegularFile.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace rk::standalone
{
namespace
{
// SIGTERM and SIGINT ask the program to quit, as the desktop would: the handler only
// writes to a pipe, whose reading end the message loop watches.
class QuitSignals
{
public:
    static void install()
    {
        if (fds[0] >= 0 || ::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback (fds[0], [] (int fd)
        {
            char buffer[16];
            while (::read (fd, buffer, sizeof (buffer)) > 0) {}
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });

        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset (&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction (SIGTERM, &action, nullptr);
        ::sigaction (SIGINT, &action, nullptr);
    }

    static void remove()
    {
        if (fds[0] < 0)
            return;
        std::signal (SIGTERM, SIG_DFL);
        std::signal (SIGINT, SIG_DFL);
        juce::LinuxEventLoop::unregisterFdCallback (fds[0]);
        ::close (fds[0]);
        ::close (fds[1]);
        fds[0] = fds[1] = -1;
    }

private:
    static void onSignal (int)
    {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write (fds[1], &byte, 1);
    }

    static inline int fds[2] { -1, -1 };
};

// Renames the file to the first free name of "NAME.unreadable", "NAME.unreadable-2", ... in
// its folder, never over anything that is there: each file set aside is kept. Returns the
// name kept, or juce::File() when the file stays where it is.
juce::File setAside (const juce::File& file)
{
    constexpr int maxSetAsides = 1000;
    for (int n = 1; n <= maxSetAsides; ++n)
    {
        auto name = file.getFileName() + ".unreadable";
        if (n > 1)
            name << "-" << n;
        const auto aside = file.getSiblingFile (name);
        if (rk::moveNoReplace (file, aside))
            return aside;
        if (errno != EEXIST)
            return {};
    }
    return {};
}

// A settings file that holds no settings (truncated, say) is set aside with its bytes for
// the user, and the program starts with empty settings instead of writing over it at exit;
// notice names the file kept. Something else in its place (a pipe, a device, a folder) is
// neither read, which could block for ever, nor written: notice says why.
std::unique_ptr<SettingsFile> openSettings (const juce::PropertiesFile::Options& options, juce::String& notice)
{
    const auto file = options.getDefaultFile();
    if (rk::isOtherThanRegularFile (file))
    {
        notice = TRANS ("The settings file is not a regular file, so it was not read and the default settings are used:")
                 + "\n" + file.getFullPathName();
        return std::make_unique<SettingsFile> (juce::File(), options);
    }
    auto settings = std::make_unique<SettingsFile> (file, options);
    if (! file.existsAsFile() || settings->load())
        return settings;

    const auto aside = setAside (file);
    if (aside == juce::File())
    {
        notice = TRANS ("The settings file could not be read, nor set aside, so it is kept as it is and the default settings are used:")
                 + "\n" + file.getFullPathName();
        return std::make_unique<SettingsFile> (juce::File(), options); // neither read nor written
    }
    notice = TRANS ("The settings file could not be read, so it was kept as this file and the default settings are used:")
             + "\n" + aside.getFullPathName();
    return settings;
}

// Left beside the settings file when they could not be saved at the end, for the next start
// to say that the file holds the settings of an earlier save.
juce::File unsavedMark (const juce::File& settingsFile)
{
    return settingsFile.getSiblingFile (settingsFile.getFileName() + ".unsaved");
}

// What the settings file keeps when the settings of this session are not saved, as a sentence.
juce::String whatIsKept (const juce::File& settingsFile)
{
    return settingsFile.existsAsFile() ? TRANS ("The settings file keeps those saved before.")
                                       : TRANS ("There is no settings file, so the default settings are used.");
}

// Why the settings cannot be saved where they are, found without writing anything, in words
// for the user; empty when they can. Settings as large as those read need that much room.
// What is kept is for the caller to say.
juce::String whyUnsaveable (const SettingsFile& settings)
{
    const auto& file = settings.getFile();
    juce::String where;
    const int error = settings.whyNotSaveable (file.existsAsFile() ? file.getSize() : 0, where);
    if (error == 0)
        return {};
    return TRANS ("The settings cannot be saved in this file, so what is changed now is lost when the program ends:")
           + "\n" + file.getFullPathName() + "\n\n" + TRANS ("Why:") + " " + reasonInWords (error) + " (" + where + ").";
}

// Screen coordinates from the settings are clamped to the screen below; this only keeps
// absurd values from overflowing on the way.
int saneCoordinate (int v)
{
    return juce::jlimit (-(1 << 24), 1 << 24, v);
}
} // namespace

juce::Point<int> windowPosition (const juce::Displays& displays, int x, int y, int w, int h)
{
    if (x != notSet && y != notSet)
    {
        x = saneCoordinate (x);
        y = saneCoordinate (y);
        if (auto* display = displays.getDisplayForRect ({ x, y, w, h }))
        {
            const auto area = display->userArea;
            return { juce::jlimit (area.getX(), juce::jmax (area.getX(), area.getRight() - w), x),
                     juce::jlimit (area.getY(), juce::jmax (area.getY(), area.getBottom() - h), y) };
        }
    }

    if (auto* primary = displays.getPrimaryDisplay())
    {
        const auto area = primary->userArea;
        return { area.getX() + area.getWidth() / 2 - w / 2, area.getY() + area.getHeight() / 2 - h / 2 };
    }
    return {};
}

//==============================================================================
App::App()
{
    options.applicationName = "Marlock Amplifier";
    options.filenameSuffix = ".settings";
    options.folderName = "~/.config";
}

App::~App()
{
    QuitSignals::remove();
    pluginHolder = nullptr;
    mainWindow = nullptr;
    settings = nullptr;
}

const juce::String App::getApplicationName() { return "Marlock Amplifier"; }
const juce::String App::getApplicationVersion() { return "0.3.1"; }
bool App::moreThanOneInstanceAllowed() { return true; }
void App::anotherInstanceStarted (const juce::String&) {}

void App::initialise (const juce::String&)
{
    QuitSignals::install();

    settings = nullptr;
    settingsNotice = {};
    settings = openSettings (options, settingsNotice);
    // The settings used now are said once, at the end: by a notice of settings not read, else
    // after those of settings not saved and not saveable, which would each say the same.
    const bool settingsUsedSaid = settingsNotice.isNotEmpty();
    bool settingsUsedToSay = false;
    auto noticeTitle = TRANS ("Settings not read");
    const auto addNotice = [this, &noticeTitle] (const juce::String& title, const juce::String& text)
    {
        if (settingsNotice.isEmpty())
            noticeTitle = title;
        else
            settingsNotice << "\n\n";
        settingsNotice << text;
    };
    const auto mark = unsavedMark (options.getDefaultFile());
    struct stat st {};
    if (::lstat (mark.getFullPathName().toRawUTF8(), &st) == 0)
    {
        addNotice (TRANS ("Settings not saved"),
                   TRANS ("The settings could not be saved when the program last ended:") + "\n"
                       + options.getDefaultFile().getFullPathName());
        settingsUsedToSay = true;
        ::unlink (mark.getFullPathName().toRawUTF8());
    }
    if (const auto why = whyUnsaveable (*settings); why.isNotEmpty())
    {
        addNotice (TRANS ("Settings cannot be saved"), why);
        settingsUsedToSay = true;
    }
    if (settingsUsedToSay && ! settingsUsedSaid)
        settingsNotice << "\n" << whatIsKept (options.getDefaultFile());
    if (settingsNotice.isNotEmpty())
        juce::Logger::writeToLog (settingsNotice);

    auto holder = std::make_unique<PluginHolder> (settings.get());

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        pluginHolder = std::move (holder);
        pluginHolder->openDevices();
        return;
    }

    auto background = juce::LookAndFeel::getDefaultLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    auto window = std::make_unique<FilterWindow> (getApplicationName(), background, std::move (holder));

    // Resizable first: a resizable border changes the window's size, which the placement
    // must know to keep the window on screen.
    if (auto* editor = window->pluginHolder->processor->getActiveEditor())
        window->setResizable (editor->isResizable(), false);

    const int w = window->getWidth();
    const int h = window->getHeight();
    int x = notSet, y = notSet;
    if (auto* props = window->pluginHolder->settings)
    {
        x = props->getIntValue ("windowX", notSet);
        y = props->getIntValue ("windowY", notSet);
    }
    const auto place = windowPosition (juce::Desktop::getInstance().getDisplays(), x, y, w, h);
    window->setBoundsConstrained ({ place.x, place.y, w, h });

    mainWindow = std::move (window);
    mainWindow->setVisible (true);
    if (auto* peer = mainWindow->getPeer())
        peer->performAnyPendingRepaintsNow();
    if (settingsNotice.isNotEmpty())
        mainWindow->pluginHolder->showError (noticeTitle, settingsNotice);

    // No device opens before the window is on screen.
    juce::Timer::callAfterDelay (openDelayMs, [target = juce::Component::SafePointer<FilterWindow> (mainWindow.get())]
    {
        if (auto* w = target.getComponent())
            w->pluginHolder->openDevices();
    });
}

void App::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();

    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (quitRetryMs, []
        {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}

void App::shutdown()
{
    // What the window and the holder keep is stored, and the settings file saved, before they
    // go: taking the holder down closes the audio device, and a device that has stopped
    // answering holds its thread inside a read or a write. Its closing then takes the longest
    // the framework waits for that thread (3 s) before it leaves the device to it, and whatever
    // ends the program meanwhile (the desktop's kill after its own wait, say) finds the
    // settings on disk.
    if (mainWindow != nullptr)
    {
        mainWindow->storePosition();
        mainWindow->pluginHolder->storeDeviceSettings();
    }
    if (pluginHolder != nullptr)
        pluginHolder->storeDeviceSettings();
    const bool saved = saveSettings();

    pluginHolder = nullptr;
    mainWindow = nullptr;
    if (saved)
        saveSettings(); // what changed while they went (a MIDI device the restorer opened meanwhile)

    // A probe thread stuck inside a MIDI device's open would hold up the exit for ever.
    if (midi::Restorer::outstanding().load() > 0)
        std::_Exit (getApplicationReturnValue());
}

bool App::saveSettings()
{
    if (settings == nullptr || settings->saveIfNeeded() || ! settings->isSaved())
        return true;

    // The message loop has ended and no box can say it: the next start does, and the exit status.
    juce::Logger::writeToLog (TRANS ("The settings could not be saved:") + " " + settings->getFile().getFullPathName()
                              + " (" + reasonInWords (settings->lastSaveError()) + "). " + whatIsKept (settings->getFile()));
    setApplicationReturnValue (1);
    const int fd = ::open (unsavedMark (settings->getFile()).getFullPathName().toRawUTF8(),
                           O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0)
        ::close (fd);
    return false;
}
} // namespace rk::standalone

juce::JUCEApplicationBase* juce_CreateApplication();
juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new rk::standalone::App();
}
