// Opening the input data file by the name built from an answer or given on a
// command line. The exact name is tried first; failing that, a file in the
// same directory whose name matches it case-insensitively, and uniquely, is
// opened instead, since data from other systems often arrives as abc.trv.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "cohencell/cohencell.hpp"

namespace cohencell {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using InputFile = std::unique_ptr<std::FILE, FileCloser>;

// Throws FileOpenError naming the file and the system's reason.
InputFile openInputFile(const std::string& path);

// Opens the file, reads its first line as a test and rewinds it; an empty or
// unreadable file is a FileOpenError ("cannot read input file X: ...").
InputFile openAndTestInput(const std::string& path);

// Reads the whole file (title, header, reflections), naming it `name` in messages.
ReadOutcome readInputFile(std::FILE* file, const std::string& name, const CorrectionChoice& correction);

}  // namespace cohencell
