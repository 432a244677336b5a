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

    if (errno != ENOENT)
        return juce::String (std::strerror (errno));

    struct stat folder {};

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
        return ::realpath (folderOf (p).c_str(), folder) != nullptr ? std::string (folder) + "/" + name : p;
    };

    return resolved (path) == resolved (other.path);
}

juce::String OutputPath::write (const void* data, size_t numBytes) const
{
    Stream stream (*this);
    stream.write (data, numBytes);
    return stream.finish();
}

OutputPath::Stream::Stream (const OutputPath& output) : path (output.getPath())
{
    if (output.isStandardOutput())
    {
        file = stdout;
        return;
    }

    refusal = output.checkWritable();

    if (refusal.isNotEmpty())
        return;

    // A new file beside it, renamed over it once complete; a replaced file
    // keeps its permissions.
    temporary = output.temporaryPath();
    int fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    // The name holds this process's id, which no other live process has: a
    // file of that name was left by an earlier run that was killed outright
    // (SIGKILL, the OOM killer) and got the same id, as in a container where
    // each run is the same small number. It goes, or no later run could
    // ever write here. unlink removes a link itself, never what it points to.
    if (fd < 0 && errno == EEXIST && ::unlink (temporary.c_str()) == 0)
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);

    if (fd < 0)
    {
        error = errno;
        temporary.clear();
        return;
    }

    if (struct stat old {}; ::stat (path.c_str(), &old) == 0)
        (void) ::fchmod (fd, old.st_mode & 07777);

    file = ::fdopen (fd, "wb");

    if (file == nullptr)
    {
        error = errno;
        ::close (fd);
    }
}

OutputPath::Stream::~Stream()
{
    if (file != nullptr && file != stdout)
        std::fclose (file);

    if (! temporary.empty())
        ::unlink (temporary.c_str());
}

void OutputPath::Stream::write (const void* data, size_t numBytes)
{
    if (file != nullptr && error == 0 && std::fwrite (data, 1, numBytes, file) != numBytes)
        error = errno != 0 ? errno : EIO;
}

juce::String OutputPath::Stream::finish()
{
    if (refusal.isNotEmpty())
        return refusal;

    if (file == stdout)
        return std::fflush (stdout) == 0 && error == 0 ? juce::String() : juce::String ("cannot write to standard output");

    if (file != nullptr && std::fclose (file) != 0 && error == 0)
        error = errno;

    file = nullptr;

    if (error == 0 && ::rename (temporary.c_str(), path.c_str()) != 0)
        error = errno;

    if (error == 0)
        temporary.clear(); // in place now: nothing to remove

    return error == 0 ? juce::String() : juce::String (std::strerror (error));
}

juce::String OutputPath::write (const juce::String& text) const
{
    return write (text.toRawUTF8(), text.getNumBytesAsUTF8());
}

std::string OutputPath::temporaryPath() const
{
    return path + ".dorvik-" + std::to_string (::getpid()) + ".tmp";
}

OutputPath OutputPath::withSuffix (const std::string& suffix) const
{
    const auto slash = path.find_last_of ('/');
    const auto dot = path.find_last_of ('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return OutputPath (hasExtension ? path.substr (0, dot) + "." + suffix + path.substr (dot)
                                    : path + "." + suffix);
}
