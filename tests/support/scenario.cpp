// The scenario harness (see scenario.h).
#include "tests/support/scenario.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "toolkit/settings.h"

namespace {

std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string dumpPath;

void DumpShots() {
    std::ofstream out(dumpPath, std::ios::binary);
    std::vector<ScreenShot> shots = ScriptShots();
    shots.push_back(TakeScreenShot());
    int count = int(shots.size());
    int suspends = ScriptSuspends();
    out.write(reinterpret_cast<const char*>(&count), sizeof count);
    out.write(reinterpret_cast<const char*>(&suspends), sizeof suspends);
    for (const ScreenShot& shot : shots) {
        for (const std::string& line : shot.text) out.write(line.data(), 80);
        out.write(reinterpret_cast<const char*>(shot.attr), sizeof shot.attr);
        int extra[5] = {shot.bells, shot.cursorCol, shot.cursorRow, shot.cursorStart, shot.cursorEnd};
        out.write(reinterpret_cast<const char*>(extra), sizeof extra);
    }
}

void LoadShots(const std::string& path, RunResult& result) {
    std::ifstream in(path, std::ios::binary);
    int count = 0;
    if (!in.read(reinterpret_cast<char*>(&count), sizeof count)) return;
    in.read(reinterpret_cast<char*>(&result.suspends), sizeof result.suspends);
    for (int i = 0; i < count; ++i) {
        ScreenShot shot;
        for (std::string& line : shot.text) {
            line.resize(80);
            in.read(line.data(), 80);
        }
        in.read(reinterpret_cast<char*>(shot.attr), sizeof shot.attr);
        int extra[5];
        in.read(reinterpret_cast<char*>(extra), sizeof extra);
        shot.bells = extra[0];
        shot.cursorCol = extra[1];
        shot.cursorRow = extra[2];
        shot.cursorStart = extra[3];
        shot.cursorEnd = extra[4];
        result.shots.push_back(shot);
    }
}

}  // namespace

std::string ShotText(const ScreenShot& shot, int col, int row, int len) {
    return shot.text[size_t(row - 1)].substr(size_t(col - 1), size_t(len));
}

std::string RunResult::Text(int col, int row, int len) const { return ShotText(Last(), col, row, len); }
uint8_t RunResult::Attr(int col, int row) const { return Last().attr[row - 1][col - 1]; }
std::string RunResult::Row(int row) const { return Last().text[size_t(row - 1)]; }

Scenario::Scenario() {
    char pattern[] = "/tmp/autorate-scenario-XXXXXX";
    root = mkdtemp(pattern);
    dir = root + "/work";
    std::filesystem::create_directories(dir);
    std::filesystem::create_directories(root + "/config/autorate");
}

Scenario::~Scenario() {
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
}

void Scenario::Put(std::string_view name, std::string_view bytes) {
    std::filesystem::path path = std::filesystem::path(dir) / std::string(name);
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
}

std::string Scenario::File(std::string_view name) const { return Slurp(dir + "/" + std::string(name)); }

bool Scenario::Exists(std::string_view name) const {
    return std::filesystem::exists(std::filesystem::path(dir) / std::string(name));
}

std::vector<std::string> Scenario::List() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

void Scenario::Settings(std::string_view iniText) {
    std::ofstream out(root + "/config/autorate/autorate.ini", std::ios::binary | std::ios::trunc);
    out.write(iniText.data(), std::streamsize(iniText.size()));
}

RunResult Scenario::Run(int (*entry)()) {
    RunResult result;
    std::string shots = root + "/shots.bin";
    std::string err = root + "/stderr.txt";
    std::remove(shots.c_str());
    std::fflush(nullptr);
    pid_t child = fork();
    if (child == 0) {
        if (chdir(dir.c_str()) != 0) _exit(99);
        setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        setenv("XDG_CONFIG_DIRS", (root + "/none").c_str(), 1);
        if (!std::freopen(err.c_str(), "w", stderr)) _exit(98);
        dumpPath = shots;
        LoadSettings();
        StartScript(keys, date, monochrome);
        std::atexit(DumpShots);
        std::exit(entry());
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.exitCode = 128 + WTERMSIG(status);
    result.err = Slurp(err);
    LoadShots(shots, result);
    if (result.shots.empty()) result.shots.push_back(ScreenShot{});
    return result;
}

std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(uint8_t(v));
    return out;
}
