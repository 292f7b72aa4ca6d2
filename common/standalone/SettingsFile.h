#pragma once
// The program's settings file, in the framework's PropertiesFile XML format, read with the
// product's own XML reader. Saved as the framework saves it: a while after a change and on
// the way out.

#include <JuceHeader.h>

#include <memory>

namespace rk::standalone
{
class SettingsFile : public juce::PropertySet, private juce::Timer
{
public:
    // A larger file holds no settings this program wrote: the largest value it writes is the
    // plug-in state with the longest impulse response, about 4.2 MB of Base64.
    static constexpr juce::int64 maxBytes = 8 * 1024 * 1024;

    // Starts empty; nothing is saved when file is juce::File().
    SettingsFile (const juce::File& file, const juce::PropertiesFile::Options& options);
    ~SettingsFile() override;

    // Reads the file; false, with nothing read, when it holds no settings, cannot be read, is
    // not a regular file (which is never opened), or holds settings that would be saved larger
    // than maxBytes.
    bool load();

    // Replace the file with the settings, or leave it as it was and return false, with the
    // reason in lastSaveError() for a save that failed.
    bool save();
    bool saveIfNeeded();
    // False when these settings are never saved (no file, or saving is off).
    bool isSaved() const { return ! options.doNotSave && file != juce::File(); }
    int lastSaveError() const { return saveError; }
    // Why settings of `bytes` bytes could not be saved now, found without writing anything: 0
    // when they can (or are never saved), else the error a save would meet (rk::whyNotWritable),
    // with `where` set to the path it concerns. A save makes the folders missing on the way,
    // so the first folder there is the one that counts.
    int whyNotSaveable (juce::int64 bytes, juce::String& where) const;
    const juce::File& getFile() const { return file; }

    // The XML a value holds (a value set from an element holds its text), or null.
    static std::unique_ptr<juce::XmlElement> xmlValue (const juce::String& value);

private:
    // The file save writes for these settings.
    static std::unique_ptr<juce::XmlElement> document (const juce::StringPairArray& settings);
    bool read();
    void propertyChanged() override;
    void timerCallback() override;

    const juce::File file;
    const juce::PropertiesFile::Options options;
    bool needsWriting = false;
    int saveError = 0;
};
} // namespace rk::standalone
