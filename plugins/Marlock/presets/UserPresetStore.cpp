// The user preset store: ".marlock" files under the per-user data folder, in the
// root and in user folders one level deep. Every path is built from a legal name
// as a direct child of a folder of the tree and checked again before it is
// written, renamed or deleted, so no name can reach a file outside the tree; where links
// lead a save outside, it replaces only a preset there.
#include "processor/PluginProcessor.h"
#include "rk_common/FolderEntries.h"
#include "rk_common/RegularFile.h"
#include "rk_common/UserFolders.h"
#include "rkamp/names/Names.h"
#include "rkamp/xml/UntrustedXml.h"
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

namespace
{
    const juce::String presetExtension (".marlock");
    constexpr juce::int64 maxPresetBytes = 1048576;

    bool isReservedDeviceName (const juce::String& s)
    {
        static const char* const names[] = { "CON", "PRN", "AUX", "NUL",
                                             "COM1", "COM2", "COM3", "COM4", "COM5", "COM6", "COM7", "COM8", "COM9",
                                             "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };
        for (auto* n : names)
            if (s.equalsIgnoreCase (n))
                return true;
        return false;
    }

    juce::String safeName (const juce::String& text, int maxLength)
    {
        // A name's bytes are kept as they are, so that a folder's name on disk stands for that
        // folder, apart from those whose names differ from it in bytes that are no characters.
        const auto legal = juce::File::createLegalFileName (text.trim());

        juce::String kept;
        for (auto p = legal.getCharPointer(); ! p.isEmpty();)
        {
            const auto start = p;
            const auto c = p.getAndAdvance();
            if (c >= 0x20 && c != 0x7f)
                kept += juce::String (start, p);
        }

        kept = kept.substring (0, maxLength).trim();

        int start = 0, end = kept.length();
        auto isDotOrSpace = [] (juce::juce_wchar c) { return c == '.' || c == ' '; };
        while (start < end && isDotOrSpace (kept[start]))
            ++start;
        while (end > start && isDotOrSpace (kept[end - 1]))
            --end;
        kept = kept.substring (start, end);

        if (isReservedDeviceName (kept.upToFirstOccurrenceOf (".", false, false).trim()))
            return {};
        return kept;
    }

    // The entry called `name` directly inside `dir`. Unlike getChildFile, a name
    // starting with "~" or made of dots stays a plain entry of the folder.
    juce::File childOf (const juce::File& dir, const juce::String& name)
    {
        if (dir == juce::File() || name.isEmpty() || name == "." || name == ".."
            || name.containsChar ('/') || name.containsChar (0))
            return {};
        const juce::File f (dir.getFullPathName() + "/" + name);
        return f.getParentDirectory() == dir && f.getFileName() == name ? f : juce::File();
    }

    // A preset file's folder must be the root or one of its direct subfolders.
    bool isPresetPathInTree (const juce::File& f)
    {
        const auto root = MarlockProcessor::userPresetFolder();
        const auto parent = f.getParentDirectory();
        return f != juce::File() && (parent == root || parent.getParentDirectory() == root);
    }

    bool isFolderPathInTree (const juce::File& d)
    {
        return d != juce::File() && d.getParentDirectory() == MarlockProcessor::userPresetFolder();
    }

    // A regular file (through links) that this process can open for reading.
    bool isReadableRegularFile (const juce::File& f)
    {
        const int fd = rk::openRegularFile (f);
        if (fd < 0)
            return false;
        ::close (fd);
        return true;
    }

    // The name a folder or preset file is known by: its own, with what is not a character
    // as U+FFFD (rkamp::keptFileName).
    juce::String shownName (const juce::File& f, bool withoutExtension = false)
    {
        return rkamp::keptFileName (withoutExtension ? f.getFileNameWithoutExtension() : f.getFileName());
    }

    // A preset file of the tree, whatever its name: a file (through links) with the preset
    // extension directly in the root or in one of its folders.
    bool isPresetFileInTree (const juce::File& f)
    {
        return isPresetPathInTree (f) && f.getFileName().endsWith (presetExtension) && f.existsAsFile();
    }

    // The name and folder a preset file is known by, as readUserPreset sets them.
    std::pair<juce::String, juce::String> identityOf (const juce::File& f)
    {
        const auto d = f.getParentDirectory();
        return { shownName (f, true), d == MarlockProcessor::userPresetFolder() ? juce::String() : shownName (d) };
    }

    // Whether the processor's loaded preset is that file: the file itself when it is known, as
    // several files may be listed under one name; a restored session knows the names only.
    // Called under presetLock.
    bool isLoaded (const MarlockProcessor& p, const juce::File& f)
    {
        if (p.presetFactory || p.presetName.isEmpty())
            return false;
        if (p.presetFile != juce::File())
            return p.presetFile == f;
        const auto [name, folder] = identityOf (f);
        if (! p.presetName.equalsIgnoreCase (name) || ! p.presetFolder.equalsIgnoreCase (folder))
            return false;
        // Of folders or presets apart only in letter case, the session's is the one of its very
        // name where there is one.
        const auto root = MarlockProcessor::userPresetFolder();
        const auto exactly = [] (const juce::File& named) { return named != juce::File() && named.exists(); };
        return (folder == p.presetFolder || ! exactly (childOf (root, p.presetFolder)))
            && (name == p.presetName || ! exactly (childOf (f.getParentDirectory(), p.presetName + presetExtension)));
    }

    // The order names are listed in: natural, ignoring case. Names that order finds alike
    // (apart only in letter case, or in runs of white space, which it reads as one space, and
    // white space at the start, which it passes over) follow their bytes, so that a listing has
    // one order whatever order the file system gives them in.
    bool listedBefore (const juce::String& a, const juce::String& b)
    {
        const int natural = a.compareNatural (b, false);
        return natural != 0 ? natural < 0 : a.compare (b) < 0;
    }

    // The root's folders in the order the file system lists them; all of its links are added
    // to `links` when it is given.
    juce::Array<juce::File> rootFolders (juce::Array<juce::File>* links = nullptr)
    {
        return rk::folderEntries (MarlockProcessor::userPresetFolder(), true, links);
    }

    // The folder a legal name stands for: the folder of that very name on disk; else the first
    // listed whose name as shown is that name (a session holds that); else, as for a name typed,
    // the first whose name on disk matches it in any letter case, then the first whose name as
    // shown does. Folders apart only in letter case (made elsewhere, or copied from a file
    // system that keeps them apart) are each found by their own name.
    juce::File existingFolder (const juce::String& legalName)
    {
        if (legalName.isEmpty())
            return {};
        const auto folders = rootFolders();
        for (const bool exactly : { true, false })
            for (const bool onDisk : { true, false })
                for (const auto& d : folders)
                    if (const auto name = onDisk ? d.getFileName() : shownName (d);
                        exactly ? name == legalName : name.equalsIgnoreCase (legalName))
                        return d;
        return {};
    }

    // The folders the store lists, in the order of their names (listedBefore), each with its
    // own folder, all from one listing of the root (whose links are added to `links`). Each is
    // listed by its name on disk, byte for byte, which existingFolder finds it by, so that the
    // one listed is told apart from others whose names read alike or differ only in letter
    // case; it is listed when the name it is known by is legal.
    std::vector<std::pair<juce::String, juce::File>> listedFolders (juce::Array<juce::File>* links = nullptr)
    {
        std::vector<std::pair<juce::String, juce::File>> folders;
        for (const auto& d : rootFolders (links))
        {
            const auto name = shownName (d);
            if (MarlockProcessor::legalFolderName (name) == name)
                folders.emplace_back (d.getFileName(), d);
        }
        std::sort (folders.begin(), folders.end(), [] (const auto& a, const auto& b) { return listedBefore (a.first, b.first); });
        return folders;
    }

    // Every readable regular file, through links, with the preset extension directly in d.
    // A file whose name the store would not make is listed too; it loads by its path, not
    // by its name. All of d's links are added to `links` when it is given.
    juce::Array<juce::File> presetFilesIn (const juce::File& d, juce::Array<juce::File>* links = nullptr)
    {
        juce::Array<juce::File> files;
        if (d == juce::File())
            return files;
        for (const auto& f : rk::folderEntries (d, false, links))
            if (f.getFileName().endsWith (presetExtension) && isReadableRegularFile (f))
                files.add (f);

        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
        {
            return listedBefore (a.getFileNameWithoutExtension(), b.getFileNameWithoutExtension());
        });
        return files;
    }

    // The document a preset file's bytes hold, or null.
    std::unique_ptr<juce::XmlElement> presetDocument (const juce::MemoryBlock& bytes)
    {
        return rkamp::parseUntrustedXml (bytes.getData(), bytes.getSize(), (size_t) maxPresetBytes);
    }

    using Listing = MarlockProcessor::UserLibraryListing;

    // A folder's stamp, through links, as it is now.
    Listing::Stamp stampOf (const juce::File& d)
    {
        Listing::Stamp s;
        struct stat st {};
        if (::stat (d.getFullPathName().toRawUTF8(), &st) != 0)
            return s;
        const auto ns = [] (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; };
        s.exists = true;
        s.device = (juce::uint64) st.st_dev;
        s.inode = (juce::uint64) st.st_ino;
        s.mode = (juce::uint32) st.st_mode;
        s.modifiedNs = ns (st.st_mtim);
        s.changedNs = ns (st.st_ctim);
        s.size = (juce::int64) st.st_size;
        return s;
    }

    // A change of a folder's entries sets its modification time to the time then, which a
    // file system may keep as coarsely as to two seconds: a folder modified that close to now
    // may change again under the same stamp, so it is read again next time.
    bool isSettled (const Listing::Stamp& s)
    {
        if (! s.exists)
            return true;
        timespec now {};
        ::clock_gettime (CLOCK_REALTIME, &now);
        const auto nowNs = (juce::int64) now.tv_sec * 1000000000 + now.tv_nsec;
        return std::abs (nowNs - s.modifiedNs) > (juce::int64) 2000000000;
    }

    // What a link points at as it is now: which folder or file, of what kind and permissions,
    // whatever happens inside it.
    Listing::Stamp targetOf (const juce::File& link)
    {
        auto s = stampOf (link);
        s.modifiedNs = s.changedNs = s.size = 0;
        return s;
    }

    // Brings `kept` up to date with what is at d, reading d only when it may have changed: when
    // its stamp or what one of its links points at changed. `read` adds d's links to the list
    // it is given.
    template <typename ReadFolder>
    void refresh (Listing::Read& kept, const juce::File& d, ReadFolder&& read)
    {
        // Before the read: a change during it shows next time.
        const auto now = stampOf (d);
        std::vector<Listing::Stamp> targets;
        targets.reserve ((size_t) kept.links.size());
        for (const auto& link : kept.links)
            targets.push_back (targetOf (link));
        if (kept.settled && kept.stamp == now && kept.targets == targets)
            return;

        std::unordered_map<juce::String, size_t> before;
        for (size_t i = 0; i < targets.size(); ++i)
            before.emplace (kept.links.getReference ((int) i).getFullPathName(), i);
        kept.stamp = now;
        kept.settled = isSettled (now);
        kept.links.clearQuick();
        read (kept.links);

        // What a link new to this read points at is looked at only after it, so a change in
        // between would not show: the folder is read again next time.
        kept.targets.clear();
        kept.targets.reserve ((size_t) kept.links.size());
        for (const auto& link : kept.links)
        {
            const auto was = before.find (link.getFullPathName());
            kept.targets.push_back (was != before.end() ? targets[was->second] : targetOf (link));
            kept.settled = kept.settled && was != before.end();
        }
    }
}

bool MarlockProcessor::UserLibraryListing::Stamp::operator== (const Stamp& o) const
{
    return exists == o.exists && device == o.device && inode == o.inode && mode == o.mode && modifiedNs == o.modifiedNs
        && changedNs == o.changedNs && size == o.size;
}

juce::String MarlockProcessor::legalPresetName (const juce::String& name)
{
    return safeName (name, 60);
}

juce::String MarlockProcessor::legalFolderName (const juce::String& name)
{
    const auto s = safeName (name, 40);
    if (s.equalsIgnoreCase ("FACTORY") || s.equalsIgnoreCase ("USER") || isFactoryFolder (s))
        return {};
    return s;
}

juce::File MarlockProcessor::userPresetFolder()
{
    return rk::userApplicationDataFolder()
        .getChildFile ("Kestrow Audio")
        .getChildFile ("Marlock Amplifier")
        .getChildFile ("Presets");
}

juce::File MarlockProcessor::userFolderPath (const juce::String& folder)
{
    if (folder.isEmpty())
        return userPresetFolder();
    const auto l = legalFolderName (folder);
    if (l.isEmpty())
        return {};
    const auto existing = existingFolder (l);
    return existing != juce::File() ? existing : childOf (userPresetFolder(), l);
}

juce::File MarlockProcessor::userPresetFile (const juce::String& name, const juce::String& folder)
{
    const auto d = userFolderPath (folder);
    const auto n = legalPresetName (name);
    if (d == juce::File() || n.isEmpty())
        return {};
    return childOf (d, n + presetExtension);
}

juce::StringArray MarlockProcessor::userFolders()
{
    juce::StringArray names;
    for (const auto& folder : listedFolders())
        names.add (rkamp::keptFileName (folder.first));
    return names;
}

juce::Array<juce::File> MarlockProcessor::userPresetFiles (const juce::String& folder)
{
    return presetFilesIn (userFolderPath (folder));
}

std::vector<MarlockProcessor::UserFolderFiles> MarlockProcessor::userLibrary()
{
    UserLibraryListing fresh;
    return userLibrary (fresh);
}

std::vector<MarlockProcessor::UserFolderFiles> MarlockProcessor::userLibrary (UserLibraryListing& kept)
{
    const auto root = userPresetFolder();
    refresh (kept.root, root, [&] (juce::Array<juce::File>& links)
    {
        kept.folders = listedFolders (&links); // the root's links, once
        kept.root.files = presetFilesIn (root);
    });

    // Each folder once, however many listed names find it; what is no longer listed is dropped.
    std::unordered_map<juce::String, UserLibraryListing::Read> byPath;
    std::vector<UserFolderFiles> library;
    library.reserve (kept.folders.size() + 1);
    for (const auto& listed : kept.folders)
    {
        const auto& dir = listed.second;
        const auto path = dir.getFullPathName();
        auto at = byPath.find (path);
        if (at == byPath.end())
        {
            auto was = kept.byPath.find (path);
            at = byPath.emplace (path, was != kept.byPath.end() ? std::move (was->second) : UserLibraryListing::Read {}).first;
            auto& read = at->second;
            refresh (read, dir, [&] (juce::Array<juce::File>& links) { read.files = presetFilesIn (dir, &links); });
        }
        library.push_back ({ listed.first, at->second.files });
    }
    kept.byPath = std::move (byPath);
    library.push_back ({ {}, kept.root.files });
    return library;
}

bool MarlockProcessor::createUserFolder (const juce::String& folder)
{
    const auto l = legalFolderName (folder);
    if (l.isEmpty() || existingFolder (l) != juce::File())
        return false;
    const auto d = childOf (userPresetFolder(), l);
    return isFolderPathInTree (d) && d.createDirectory().wasOk();
}

bool MarlockProcessor::renameUserFolder (const juce::String& oldFolder, const juce::String& newFolder)
{
    const auto src = existingFolder (legalFolderName (oldFolder));
    const auto t = legalFolderName (newFolder);
    if (src == juce::File() || t.isEmpty() || ! isFolderPathInTree (src))
        return false;

    const auto taken = existingFolder (t);
    if (taken != juce::File() && ! taken.getFileName().equalsIgnoreCase (src.getFileName()))
        return false;
    if (src.getFileName() == t)
        return true;

    const auto root = userPresetFolder();
    const auto dst = childOf (root, t);
    if (! isFolderPathInTree (dst))
        return false;
    if (taken == juce::File())
        return rk::moveNoReplace (src, dst);

    // A change of letter case only: go through a hidden temporary name.
    const auto tmp = childOf (root, ".rename-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()));
    if (! isFolderPathInTree (tmp) || ! rk::moveNoReplace (src, tmp))
        return false;
    if (rk::moveNoReplace (tmp, dst))
        return true;
    rk::moveNoReplace (tmp, src); // back where it was
    return false;
}

bool MarlockProcessor::deleteUserFolder (const juce::String& folder)
{
    const auto d = existingFolder (legalFolderName (folder));
    if (d == juce::File() || ! isFolderPathInTree (d)
        || ! rk::folderEntries (d, true).isEmpty() || ! rk::folderEntries (d, false).isEmpty())
        return false;
    return d.deleteFile();
}

bool MarlockProcessor::saveUserPreset (const juce::String& name, const juce::String& folder)
{
    const auto n = legalPresetName (name);
    if (n.isEmpty())
        return false;
    if (folder.isNotEmpty() && legalFolderName (folder).isEmpty())
        return false;

    const auto document = presetToXml();

    if (! userPresetFolder().createDirectory().wasOk())
        return false;
    if (folder.isNotEmpty() && existingFolder (legalFolderName (folder)) == juce::File()
        && ! createUserFolder (folder))
        return false;

    const auto f = userPresetFile (n, folder);
    if (! isPresetPathInTree (f) || ! f.getParentDirectory().isDirectory())
        return false;

    // Where links lead the save out of the tree (a pack unpacked with a link to one of the
    // user's own files, say), it replaces only a file that is a preset already, and makes no
    // new file there. A user folder that is itself a link (to a folder on another drive) takes
    // new presets under their own names, but replaces nothing there that is no preset.
    const auto root = userPresetFolder();
    const auto allowed = [this, &root] (const rk::SaveTarget& t)
    {
        if (rk::isWithinFolder (t.folder, root))
            return true;
        if (! t.exists)
            return ! t.throughLink;
        juce::MemoryBlock bytes;
        if (rk::readRegularFileIn (t.folder, t.name, (size_t) maxPresetBytes, bytes) != rk::FileRead::read)
            return false;
        const auto earlier = presetDocument (bytes);
        return earlier != nullptr && isPresetDocument (*earlier);
    };

    // The temporary file the writer makes is hidden and has no preset extension, so it is
    // never listed.
    juce::MemoryOutputStream text;
    document->writeTo (text);
    if (! rk::replaceFileContents (f, text.getData(), text.getDataSize(), allowed))
        return false;

    {
        const juce::ScopedLock sl (presetLock);
        presetName = n;
        presetFolder = folder.isNotEmpty() ? shownName (userFolderPath (folder)) : juce::String();
        presetFactory = false;
        presetFile = f;
    }
    sendChangeMessage();
    userChangedState();
    return true;
}

bool MarlockProcessor::loadUserPreset (const juce::File& file)
{
    // A preset whose reading failed (running out of memory, say) does not load, as any other.
    try
    {
        return readUserPreset (file);
    }
    catch (...)
    {
        return false;
    }
}

bool MarlockProcessor::readUserPreset (const juce::File& file)
{
    // Only a regular file is opened, without waiting: a pipe or a device put in the library's
    // place is refused at once. A file that grew past the limit meanwhile is refused without
    // being read whole.
    juce::MemoryBlock bytes;
    if (rk::readRegularFile (file, (size_t) maxPresetBytes, bytes) != rk::FileRead::read)
        return false;

    const auto document = presetDocument (bytes);
    if (document == nullptr || ! applyPresetXml (*document))
        return false;

    {
        const juce::ScopedLock sl (presetLock);
        presetName = shownName (file, true);
        presetFolder = file.getParentDirectory() == userPresetFolder() ? juce::String()
                                                                         : shownName (file.getParentDirectory());
        presetFactory = false;
        presetFile = file;
    }
    sendChangeMessage();
    userChangedState();
    return true;
}

bool MarlockProcessor::renameUserPreset (const juce::String& oldName, const juce::String& newName,
                                         const juce::String& folder)
{
    return renameUserPresetFile (userPresetFile (oldName, folder), newName) == PresetRename::renamed;
}

bool MarlockProcessor::deleteUserPreset (const juce::String& name, const juce::String& folder)
{
    return deleteUserPresetFile (userPresetFile (name, folder));
}

MarlockProcessor::PresetRename MarlockProcessor::renameUserPresetFile (const juce::File& src, const juce::String& newName)
{
    const auto m = legalPresetName (newName);
    if (m.isEmpty() || ! isPresetFileInTree (src))
        return PresetRename::failed;
    const auto dst = childOf (src.getParentDirectory(), m + presetExtension);
    if (! isPresetPathInTree (dst))
        return PresetRename::failed;

    if (dst != src)
    {
        if (dst.exists() || dst.isSymbolicLink())
            return PresetRename::taken; // another preset has that name
        if (! rk::moveNoReplace (src, dst))
            return PresetRename::failed;
    }

    bool loadedOneChanged = false;
    {
        const juce::ScopedLock sl (presetLock);
        if (isLoaded (*this, src))
        {
            loadedOneChanged = true;
            std::tie (presetName, presetFolder) = identityOf (dst);
            presetFactory = false;
            presetFile = dst;
        }
    }
    sendChangeMessage();
    if (loadedOneChanged)
        userChangedState();
    return PresetRename::renamed;
}

bool MarlockProcessor::deleteUserPresetFile (const juce::File& f)
{
    if (! isPresetFileInTree (f) || ! f.deleteFile())
        return false;

    bool loadedOneChanged = false;
    {
        const juce::ScopedLock sl (presetLock);
        if (isLoaded (*this, f))
        {
            loadedOneChanged = true;
            presetName.clear();
            presetFolder.clear();
            presetFactory = false;
            presetFile = juce::File();
        }
    }
    sendChangeMessage();
    if (loadedOneChanged)
        userChangedState();
    return true;
}

bool MarlockProcessor::moveUserPreset (const juce::String& name, const juce::String& oldFolder,
                                       const juce::String& newFolder)
{
    for (const auto* f : { &newFolder, &oldFolder })
        if (f->isNotEmpty() && existingFolder (legalFolderName (*f)) == juce::File())
            return false;

    const auto src = userPresetFile (name, oldFolder);
    const auto dst = userPresetFile (name, newFolder);
    if (! isPresetPathInTree (src) || ! isPresetPathInTree (dst) || ! src.existsAsFile() || dst.exists())
        return false;
    if (! rk::moveNoReplace (src, dst))
        return false;

    bool loadedOneChanged = false;
    {
        const juce::ScopedLock sl (presetLock);
        const auto n = legalPresetName (name);
        if (presetName.equalsIgnoreCase (n) && presetFolder.equalsIgnoreCase (oldFolder))
        {
            loadedOneChanged = true;
            presetName = n;
            presetFolder = newFolder.isNotEmpty() ? shownName (userFolderPath (newFolder)) : juce::String();
            presetFactory = false;
            presetFile = dst;
        }
    }
    sendChangeMessage();
    if (loadedOneChanged)
        userChangedState();
    return true;
}
