/*
 * Names an output, a file or standard output, and writes it. checkWritable accepts a regular file,
 * or an absent name in an existing folder, and otherwise returns a reason. write calls
 * checkWritable, writes the bytes to a temporary file beside the target and renames that file over
 * the target, so the target is replaced only by a complete file. isSameFileAs compares identities
 * when both names exist and resolved folder plus name otherwise; withSuffix derives a sibling
 * name.
 */
#include "OutputPath.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    std::string folderOf (const std::string& path)
    {
        const auto slash = path.find_last_of ('/');
        // For example, "out.csv" gives ".", "/x" gives "/", and "a/b/c.csv" gives "a/b".
        return slash == std::string::npos ? std::string (".") : slash == 0 ? std::string ("/") : path.substr (0, slash);
    }
}

OutputPath::OutputPath (const std::string& p) : path (p) {}

juce::String OutputPath::checkWritable() const
{
    if (isStandardOutput())
        return {};

    if (path.empty())
        return "an empty name";

    if (path.back() == '/')
        return "a folder, not a file name";

    struct stat info {};

    // lstat: a symbolic link is judged as itself, not as what it points to.
    if (::lstat (path.c_str(), &info) == 0)
    {
        if (S_ISREG (info.st_mode))
            return {};

        return S_ISDIR (info.st_mode)    ? "a folder, not a file"
               : S_ISLNK (info.st_mode)  ? "a symbolic link; only a regular file is replaced"
               : S_ISFIFO (info.st_mode) ? "a FIFO; only a regular file is replaced"
               : S_ISCHR (info.st_mode) || S_ISBLK (info.st_mode) ? "a device; only a regular file is replaced"
                                                                   : "not a regular file";
    }

    // errno comes from the failed lstat: ENOENT means the name is free, and any other error is
    // returned as its text.
    if (errno != ENOENT)
        return juce::String (std::strerror (errno));

    struct stat folder {};

    // A new file needs an existing folder to be created in.
    if (::stat (folderOf (path).c_str(), &folder) != 0 || ! S_ISDIR (folder.st_mode))
        return "no such folder";

    return {};
}

bool OutputPath::isSameFileAs (const OutputPath& other) const
{
    if (path == other.path)
        return true;

    struct stat a {}, b {};

    if (::stat (path.c_str(), &a) == 0 && ::stat (other.path.c_str(), &b) == 0)
        return a.st_dev == b.st_dev && a.st_ino == b.st_ino;

    // Not both there yet: the same name in the same folder is the same file.
    const auto resolved = [] (const std::string& p)
    {
        char folder[PATH_MAX];
        const auto slash = p.find_last_of ('/');
        const auto name = slash == std::string::npos ? p : p.substr (slash + 1);
        // When realpath cannot resolve the folder, the name is compared as given; otherwise
        // "./a.csv" and "a.csv" both become the working folder plus "/a.csv".
        return ::realpath (folderOf (p).c_str(), folder) != nullptr ? std::string (folder) + "/" + name : p;
    };

    return resolved (path) == resolved (other.path);
}

juce::String OutputPath::write (const void* data, size_t numBytes) const
{
    if (isStandardOutput())
    {
        std::fflush (stdout);
        // The result of the second flush counts, so bytes that could not leave the buffer are
        // reported as a failure.
        return std::fwrite (data, 1, numBytes, stdout) == numBytes && std::fflush (stdout) == 0
                   ? juce::String()
                   : juce::String ("cannot write to standard output");
    }

    if (const auto error = checkWritable(); error.isNotEmpty())
        return error;

    // A new file beside it, renamed over it once complete; a replaced file
    // keeps its permissions.
    const auto temporary = path + ".dorvik-" + std::to_string (::getpid()) + ".tmp";
    // O_EXCL makes open fail rather than reuse a file that already has this name.
    const int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
        return juce::String (std::strerror (errno));

    // Only the permission bits are copied; a new file otherwise gets 0666 less the umask.
    if (struct stat old {}; ::stat (path.c_str(), &old) == 0)
        (void) ::fchmod (fd, old.st_mode & 07777);

    const auto* bytes = static_cast<const char*> (data);
    size_t written = 0;

    while (written < numBytes)
    {
        const auto n = ::write (fd, bytes + written, numBytes - written);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            break;

        written += (size_t) n;
    }

    // When the loop ended short, the write's errno gives the reason, and EIO is used when errno is
    // zero.
    int error = written == numBytes ? 0 : errno != 0 ? errno : EIO;

    // close can report an error in an earlier write, so its failure counts, but only when nothing
    // failed before it.
    if (::close (fd) != 0 && error == 0)
        error = errno;

    // The temporary file is in the target's folder, so rename replaces the target in one step,
    // with no moment at which the target is half written.
    if (error == 0 && ::rename (temporary.c_str(), path.c_str()) != 0)
        error = errno;

    if (error == 0)
        return {};

    ::unlink (temporary.c_str());
    return juce::String (std::strerror (error));
}

// The length is the UTF-8 byte count, not the character count.
juce::String OutputPath::write (const juce::String& text) const
{
    return write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

// For example, "a/b.csv" with "trace" gives "a/b.trace.csv", and "file" gives "file.trace". In
// "a/.hidden" the dot directly follows the slash, so it is not an extension and the result is
// "a/.hidden.trace".
OutputPath OutputPath::withSuffix (const std::string& suffix) const
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return OutputPath (hasExtension ? path.substr (0, dot) + "." + suffix + path.substr (dot)
                                    : path + "." + suffix);
}
