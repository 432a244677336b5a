/*
 * Decides whether an output may take the place of an existing file: the constructor records each
 * existing input by device and inode, and check compares a target's identity with them before it
 * looks at the file's contents. Standard output, a name that stat cannot reach, an overwrite
 * request, a non-regular file and an empty file all pass, as does a file whose first bytes show
 * earlier output. isEarlierOutput gets those bytes through firstBytes and compares them with the
 * PNG signature for a picture, or with each table header.
 */
#include "OutputGuard.h"

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    // The first bytes of a file, as many as the longest mark needs; fewer
    // when the file is shorter or cannot be read.
    std::string firstBytes (const std::string& path, size_t count)
    {
        std::string bytes (count, '\0');
        // O_NONBLOCK keeps the open from waiting for a writer when the name is a FIFO.
        const int descriptor = ::open (path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);

        // An unreadable file gives no bytes, so it never counts as earlier output.
        if (descriptor < 0)
            return {};

        size_t done = 0;

        // Reads until count bytes have arrived or a read returns zero or an error; for example,
        // count 8 and a 5-byte file give 5 bytes.
        while (done < count)
        {
            const auto n = ::read (descriptor, bytes.data() + done, count - done);

            if (n <= 0)
                break;

            done += (size_t) n;
        }

        ::close (descriptor);
        bytes.resize (done);
        return bytes;
    }

    // sizeof counts the string literal's terminating null, so each use subtracts one.
    constexpr char pngSignature[] = "\x89PNG\r\n\x1a\n";
}

OutputGuard::OutputGuard (const std::vector<std::string>& inputNames, bool readsStandardInput, std::vector<std::string> headers)
    : tableHeaders (std::move (headers))
{
    // A name that does not reach a file now cannot be replaced by writing
    // another one, so only those that exist are kept.
    for (const auto& name : inputNames)
        if (struct stat info {}; ::stat (name.c_str(), &info) == 0)
            inputs.push_back ({ info.st_dev, info.st_ino });

    // Standard input counts only when it is a regular file; a pipe or a terminal is not kept.
    if (struct stat info {}; readsStandardInput && ::fstat (0, &info) == 0 && S_ISREG (info.st_mode))
        inputs.push_back ({ info.st_dev, info.st_ino });
}

juce::String OutputGuard::check (const OutputPath& output, Kind kind, bool overwrite) const
{
    struct stat info {};

    if (output.isStandardOutput() || ::stat (output.getPath().c_str(), &info) != 0)
        return {};

    // This test comes before the overwrite flag, so --overwrite never lets an input be replaced.
    for (const auto& input : inputs)
        if (input.device == info.st_dev && input.inode == info.st_ino)
            return "one of the inputs; an input is never replaced";

    if (overwrite || ! S_ISREG (info.st_mode) || info.st_size == 0 || isEarlierOutput (output.getPath(), kind))
        return {};

    return kind == Kind::picture ? "an existing file that is not a PNG picture; --overwrite (or -y) replaces it"
                                 : "an existing file that dorvik-measure did not write (its first line is not a header of "
                                   "a trace or a summary); --overwrite (or -y) replaces it";
}

bool OutputGuard::isEarlierOutput (const std::string& path, Kind kind) const
{
    if (kind == Kind::picture)
        return firstBytes (path, sizeof (pngSignature) - 1) == std::string (pngSignature, sizeof (pngSignature) - 1);

    // One read as long as the longest header serves every header; a file shorter than a header
    // never matches that header, because compare then sees a shorter substring.
    size_t longest = 0;

    for (const auto& header : tableHeaders)
        longest = std::max (longest, header.size());

    const auto start = firstBytes (path, longest);
    return std::any_of (tableHeaders.begin(), tableHeaders.end(),
                        [&start] (const std::string& header) { return start.compare (0, header.size(), header) == 0; });
}
