// A scratch directory for one test: made fresh under $TMPDIR (or /tmp),
// made the working directory, and removed with everything in it, the old
// working directory restored, when the object goes.
//
// The helpers read and write files directly, not through the file module,
// so that a test can set up and check what the module under test did.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// The bytes of the file at a host path; empty when missing.
std::string FileBytes(const std::string& path);

struct TempDir {
    std::string path;                      // absolute, as getcwd reports it
    std::string previous;                  // the working directory before

    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string Path(std::string_view name) const;                 // path + "/" + name
    void Put(std::string_view name, std::string_view bytes) const;  // parent directories made
    std::string Read(std::string_view name) const;                 // empty when missing
    bool Exists(std::string_view name) const;
    std::vector<std::string> List() const;                         // names in path, sorted
};
