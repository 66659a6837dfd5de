// The scratch directory fixture (see tempdir.h).
#include "tests/support/tempdir.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

// Gives a test its own working directory and direct access to the files in it. The constructor
// notes the old directory before it moves, and the destructor moves back before deleting. The
// working directory belongs to the whole process, so nested objects must go in reverse order of
// creation.
TempDir::TempDir() {
    previous = fs::current_path().string();
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && tmp[0] == '/' ? tmp : "/tmp") + "/autorate-test-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so pattern must be a modifiable string.
    if (!mkdtemp(pattern.data())) std::abort();
    fs::current_path(pattern);
    path = fs::current_path().string();    // symbolic links resolved, as the programs will see it
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code forms keep a failed cleanup from throwing out of the destructor.
    fs::current_path(previous, ec);
    fs::remove_all(path, ec);
}

std::string TempDir::Path(std::string_view name) const { return path + "/" + std::string(name); }

void TempDir::Put(std::string_view name, std::string_view bytes) const {
    fs::path file = Path(name);
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

// An empty file and a missing one give the same result; Exists tells them apart.
std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string TempDir::Read(std::string_view name) const { return FileBytes(Path(name)); }

bool TempDir::Exists(std::string_view name) const {
    std::error_code ec;
    return fs::exists(Path(name), ec);
}

std::vector<std::string> TempDir::List() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path)) names.push_back(entry.path().filename().string());
    // directory_iterator promises no order, so sorting keeps comparisons stable.
    std::sort(names.begin(), names.end());
    return names;
}
