#include "SettingsFile.h"

#include "rk_common/RegularFile.h"
#include "rkamp/xml/UntrustedXml.h"

#include <cerrno>
#include <map>
#include <unordered_map>

namespace rk::standalone
{
namespace
{
// The framework's names in the file.
constexpr const char* fileTag = "PROPERTIES";
constexpr const char* valueTag = "VALUE";
constexpr const char* nameAttribute = "name";
constexpr const char* valueAttribute = "val";

// Counts what is written to it and keeps none of it.
class ByteCount final : public juce::OutputStream
{
public:
    void flush() override {}
    bool setPosition (juce::int64) override { return false; }
    juce::int64 getPosition() override { return bytes; }
    bool write (const void*, size_t n) override
    {
        bytes += (juce::int64) n;
        return true;
    }

private:
    juce::int64 bytes = 0;
};
} // namespace

SettingsFile::SettingsFile (const juce::File& f, const juce::PropertiesFile::Options& o)
    : juce::PropertySet (o.ignoreCaseOfKeyNames), file (f), options (o)
{
}

SettingsFile::~SettingsFile()
{
    saveIfNeeded();
}

std::unique_ptr<juce::XmlElement> SettingsFile::xmlValue (const juce::String& value)
{
    return rkamp::parseUntrustedXml (value.toRawUTF8(), value.getNumBytesAsUTF8(), (size_t) maxBytes);
}

std::unique_ptr<juce::XmlElement> SettingsFile::document (const juce::StringPairArray& props)
{
    // A value that holds XML is stored as an element, as the framework stores it.
    auto doc = std::make_unique<juce::XmlElement> (fileTag);
    for (int i = 0; i < props.size(); ++i)
    {
        auto* e = doc->createNewChildElement (valueTag);
        e->setAttribute (nameAttribute, props.getAllKeys()[i]);
        if (auto child = xmlValue (props.getAllValues()[i]))
            e->addChildElement (child.release());
        else
            e->setAttribute (valueAttribute, props.getAllValues()[i]);
    }
    return doc;
}

bool SettingsFile::load()
{
    // A file whose reading fails (running out of memory, say) holds no settings either.
    try
    {
        return read();
    }
    catch (...)
    {
        const juce::ScopedLock sl (getLock());
        getAllProperties().clear();
        return false;
    }
}

bool SettingsFile::read()
{
    juce::MemoryBlock bytes;
    if (rk::readRegularFile (file, (size_t) maxBytes, bytes) != rk::FileRead::read)
        return false;
    const auto doc = rkamp::parseUntrustedXml (bytes.getData(), bytes.getSize(), (size_t) maxBytes);
    if (doc == nullptr || ! doc->hasTagName (fileTag))
        return false;

    // A name given again replaces the value under its first spelling, as setting it would;
    // gathered first, since setting each in turn looks through every name before it.
    const bool ignoreCase = options.ignoreCaseOfKeyNames;
    std::unordered_map<juce::String, juce::String> spellings;
    std::map<juce::String, juce::String> values;
    for (auto* e : doc->getChildWithTagNameIterator (valueTag))
    {
        const auto name = e->getStringAttribute (nameAttribute);
        if (name.isEmpty())
            continue;
        const auto spelling = spellings.try_emplace (ignoreCase ? name.toLowerCase() : name, name).first->second;
        values[spelling] = e->getFirstChildElement() != nullptr ? rkamp::singleLineXml (*e->getFirstChildElement())
                                                                : e->getStringAttribute (valueAttribute);
    }

    // The writer escapes what the file may hold plainly ('>' as "&gt;", other than ASCII as
    // a character reference), so the same settings can take four times the room when saved.
    // A file whose settings would be saved past the size read holds none that this program
    // wrote, and would be lost at the next start.
    juce::StringPairArray kept (ignoreCase);
    kept.addMap (values);
    ByteCount written;
    document (kept)->writeTo (written, {});
    if (written.getPosition() > maxBytes)
        return false;

    const juce::ScopedLock sl (getLock());
    getAllProperties().addMap (values);
    return true;
}

bool SettingsFile::saveIfNeeded()
{
    const juce::ScopedLock sl (getLock());
    return ! needsWriting || save();
}

bool SettingsFile::save()
{
    const juce::ScopedLock sl (getLock());
    stopTimer();
    saveError = 0;
    if (! isSaved())
        return false;

    // Made whole in memory first: the file is replaced only by a whole one. Written only where
    // the start's check would find it can be: a settings file made read-only stays as it is.
    juce::MemoryOutputStream text;
    document (getAllProperties())->writeTo (text, {});
    juce::String where;
    if (const int error = whyNotSaveable ((juce::int64) text.getDataSize(), where); error != 0)
    {
        saveError = error;
        return false;
    }
    errno = 0;
    if (! file.getParentDirectory().createDirectory())
    {
        saveError = errno != 0 ? errno : EIO;
        return false;
    }
    if (! rk::replaceFileContents (file, text.getData(), text.getDataSize()))
    {
        saveError = errno;
        return false;
    }
    needsWriting = false;
    return true;
}

int SettingsFile::whyNotSaveable (juce::int64 bytes, juce::String& where) const
{
    where = {};
    if (! isSaved())
        return 0;
    auto first = file;
    for (auto folder = file.getParentDirectory(); ! folder.exists() && folder != folder.getParentDirectory();
         folder = folder.getParentDirectory())
        first = folder;
    return rk::whyNotWritable (first, bytes, where);
}

void SettingsFile::propertyChanged()
{
    needsWriting = true;
    if (options.millisecondsBeforeSaving > 0)
        startTimer (options.millisecondsBeforeSaving);
    else if (options.millisecondsBeforeSaving == 0)
        saveIfNeeded();
}

void SettingsFile::timerCallback()
{
    saveIfNeeded();
}
} // namespace rk::standalone
