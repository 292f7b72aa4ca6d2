#pragma once
#include <juce_core/juce_core.h>
#include <functional>
#include <sys/stat.h>
#include <sys/types.h>

namespace rk
{
// Opens a file for reading when its path names a regular file (through links), without
// blocking; returns the descriptor, or -1. Nothing else is opened, so a device, a pipe or a
// dangling link is never touched, and the open file is checked again, since the path may name
// something else by then. `info`, when given, receives the open file's status.
int openRegularFile (const juce::File& file, struct stat* info = nullptr);

enum class FileRead
{
    read,
    tooLarge,
    unreadable // not a regular file, or it could not be read
};

// Reads a file whole, but refuses before reading anything that is not a regular file (a
// device or a pipe may never end, or block) or is larger than maxBytes, and reads no more
// than that even from a file that grows meanwhile.
FileRead readRegularFile (const juce::File& file, size_t maxBytes, juce::MemoryBlock& data);

// readRegularFile for the file called `name` in the open folder `folder`; a link there is
// not followed, and reads as unreadable.
FileRead readRegularFileIn (int folder, const char* name, size_t maxBytes, juce::MemoryBlock& data);

// True when the open folder `folder` is `top` or lies anywhere inside it, as the file system
// has them: links on the way to either, and "..", count as what they lead to.
bool isWithinFolder (int folder, const juce::File& top);

// True when the path names something (through links) that is not a regular file.
bool isOtherThanRegularFile (const juce::File& file);

// Renames `from` to `to` without ever replacing anything at `to`: false, with errno EEXIST,
// when something is there, and false for any other failure, the entry staying where it was.
// Where the file system has neither a no-replace rename nor hard links (FUSE and network file
// systems, vfat), a file first claims the name by creating it exclusively, and is then renamed
// over that empty claim; a folder is renamed to a name found free.
bool moveNoReplace (const juce::File& from, const juce::File& to);

// Replaces what `target` holds by `size` bytes, or makes it, never leaving it cut short: the
// bytes go into a new file beside the file that takes them (for a symbolic link, the file the
// link leads to, so that the link stays), every write counted, flushed to the disk, and only
// then renamed over it. A file replaced keeps its permissions. Returns false, with errno set,
// when anything fails (a full disk, say) or `target` is something other than a regular file;
// the earlier file then stays as it was and no temporary file is left behind.
// The hidden temporary files of earlier saves of the same file that died half way (killed, or
// the machine stopped) are removed first; one that a save still writes, in this process or
// another, stays.
bool replaceFileContents (const juce::File& target, const void* data, size_t size);

// The file a save is about to replace, once the links to it have been followed.
struct SaveTarget
{
    int folder;       // the folder it lies in, open
    const char* name; // its name there
    bool throughLink; // reached through a symbolic link (the path saved to was one)
    bool exists;      // a regular file is there now
};
using SaveCheck = std::function<bool (const SaveTarget&)>;

// The same, but only when `allowed` agrees to the file found; otherwise false, with errno
// EACCES, and nothing is changed. The check and the write reach the file through the same
// open folder, so a link changed in between does not lead the bytes elsewhere.
bool replaceFileContents (const juce::File& target, const void* data, size_t size, const SaveCheck& allowed);

// Why a file could not be written at `target` (through links) with `bytes` bytes now, found
// without writing anything: 0 when nothing is in the way, else the error a write would meet,
// with `where` set to the path it concerns. The folder of the file behind the links must exist
// (ENOENT), be a folder (ENOTDIR) and be writable (EACCES, EROFS); the file, when it is there,
// a regular file (EISDIR, EINVAL) that is writable; and its disk must have room for the bytes
// (ENOSPC). Permissions are those of the effective user.
int whyNotWritable (const juce::File& target, juce::int64 bytes, juce::String& where);

// The system calls the two operations above make where a disk or a file system can refuse;
// a test replaces them to see a disk fill up or a file system without those calls.
struct FileCalls
{
    ssize_t (*write) (int fd, const void* data, size_t size);
    int (*fsync) (int fd);
    int (*renameNoReplace) (const char* from, const char* to);
    int (*link) (const char* from, const char* to);
};
const FileCalls& systemFileCalls();
FileCalls& fileCalls(); // the calls in use; systemFileCalls() unless a test set others
} // namespace rk
