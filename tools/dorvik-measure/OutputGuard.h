#pragma once

#include "processor/export/OutputPath.h"

#include <juce_core/juce_core.h>

#include <string>
#include <sys/types.h>
#include <vector>

// Which existing files a trace, a summary or a picture may take the place of.
// A QC run is often typed with a glob, and "--summary *.wav" hands the first
// WAV to --summary as its name: so no output ever replaces one of the inputs,
// however the name is spelt (they are compared by device and inode, which
// also sees through symbolic and hard links), and an existing file that the
// tool did not write is replaced only when the user says so (--overwrite,
// or -y as ffmpeg spells it).
//
// The tool recognises its own earlier output by its first line: a table
// (trace or summary) starts with one of the header lines the tool writes,
// given by the caller, and a picture with the PNG signature. An empty file
// holds nothing to lose (a name made by mktemp, say) and may be replaced too.
class OutputGuard
{
public:
    enum class Kind { table, picture };

    // inputs: the names of the files to be measured as given; readsStandardInput:
    // "-" is one of them (a file redirected into it is an input as well).
    // tableHeaders: the first lines, each with its line break, that mark a
    // table the tool wrote.
    OutputGuard (const std::vector<std::string>& inputs, bool readsStandardInput, std::vector<std::string> tableHeaders);

    // Empty when output may be written (standard output always may);
    // otherwise why not.
    juce::String check (const OutputPath& output, Kind kind, bool overwrite) const;

private:
    bool isEarlierOutput (const std::string& path, Kind kind) const;

    struct Identity
    {
        dev_t device;
        ino_t inode;
    };

    std::vector<Identity> inputs;
    std::vector<std::string> tableHeaders;
};
