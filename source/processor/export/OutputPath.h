#pragma once

#include <juce_core/juce_core.h>

#include <cstdio>
#include <string>

// A file the analyser was asked to write (the picture, a trace), or one the
// plug-in's measurement export writes. It creates
// or replaces only regular files: a name that is a FIFO, a device, a folder
// or a symbolic link is refused before anything is measured, never replaced
// by a file of ours (as root, "--trace /dev/null" would otherwise replace the
// system's null device). A replaced file is swapped in whole once written,
// so a failed write leaves the old one as it was.
class OutputPath
{
public:
    // path as given on the command line, its bytes as they are.
    explicit OutputPath (const std::string& path);

    const std::string& getPath() const { return path; }
    bool isStandardOutput() const { return path == "-"; }

    // Empty when the name is a regular file or a missing name in an existing
    // folder; otherwise why it cannot be written.
    juce::String checkWritable() const;

    // Whether both names reach the same file (also through other spellings
    // or hard links).
    bool isSameFileAs (const OutputPath& other) const;

    // Writes data in place of the file; checks again first. Returns an error
    // text or an empty one.
    juce::String write (const void* data, size_t numBytes) const;
    juce::String write (const juce::String& text) const;

    // A file written piece by piece (a loudness log while the measurement
    // runs) into a new file beside it, swapped in by finish(). Unfinished,
    // it leaves nothing behind and the old file as it was.
    class Stream
    {
    public:
        explicit Stream (const OutputPath& path);
        ~Stream();

        void write (const void* data, size_t numBytes);
        void write (const juce::String& text) { write (text.toRawUTF8(), text.getNumBytesAsUTF8()); }

        // Returns an error text, or an empty one when the file is in place.
        juce::String finish();

    private:
        std::string path, temporary;
        std::FILE* file = nullptr;
        int error = 0;
        juce::String refusal;

        JUCE_DECLARE_NON_COPYABLE (Stream)
    };

    // Where a Stream writes before it swaps the file in: beside it, named
    // for this process. A program that may be killed midway names it to
    // whatever removes it then.
    std::string temporaryPath() const;

    // The same name with suffix before its extension ("log.csv" → "log.music.csv").
    OutputPath withSuffix (const std::string& suffix) const;

private:
    std::string path;
};
