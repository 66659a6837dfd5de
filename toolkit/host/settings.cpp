// Settings: the INI file of the package, read once at start.
//
// The parser is our own and forgiving: a line it does not understand, an
// unknown section or key, or a value out of range is passed over and the
// setting keeps what it had, so a damaged file never stops a program. A
// comment is a line starting with ";" or "#", or the rest of a line from a
// ";" or "#" that follows a blank. The file is read through the file module
// like every other file, and only when it is a regular file: a named pipe or
// a device at its name would hold the program before its first screen.
#include "toolkit/host/settings.h"

#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "toolkit/host/notices.h"
#include "toolkit/storage/names.h"
#include "toolkit/storage/results.h"
#include "toolkit/storage/streams.h"
#include "toolkit/text/text.h"

namespace {

std::string Trim(std::string_view text) { return std::string(Trimmed(text, " \t\r\n")); }

std::string_view WithoutComment(std::string_view line) {
    for (size_t i = 1; i < line.size(); ++i)
        if ((line[i] == ';' || line[i] == '#') && (line[i - 1] == ' ' || line[i - 1] == '\t'))
            return line.substr(0, i);
    return line;
}

// A whole number of 0 to `most`, written in digits only and in no more
// of them than `most` has (waits in milliseconds, versions, days); anything
// else leaves the setting as it was.
template <typename Number>
void ParseWhole(const std::string& text, Number most, Number& out) {
    size_t digits = std::to_string(most).size();
    if (text.empty() || text.size() > digits) return;
    uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return;
        value = value * 10 + uint64_t(c - '0');
    }
    if (value <= uint64_t(most)) out = Number(value);
}

constexpr int kMostWaitMs = 10000;

void ApplyDisplay(const std::string& key, const std::string& value, Settings& into) {
    std::string v = LowerCase(value);
    if (key == "mode") {
        if (v == "auto")
            into.displayMode = "auto";
        else if (v == "colour" || v == "color")
            into.displayMode = "colour";
        else if (v == "monochrome" || v == "mono")
            into.displayMode = "monochrome";
    } else if (key == "blink") {
        if (v == "blink")
            into.brightBackground = false;
        else if (v == "bright")
            into.brightBackground = true;
    } else if (key == "escwait") {
        ParseWhole(value, kMostWaitMs, into.escWaitMs);
    }
}

// "C" or "C:" names drive C; an empty value takes the mapping away.
void ApplyDrive(const std::string& key, const std::string& value, Settings& into) {
    std::string name = UpperCase(key);
    if (name.size() == 2 && name[1] == ':') name.pop_back();
    if (name.size() != 1 || name[0] < 'A' || name[0] > 'Z') return;
    if (value.empty())
        into.drives.erase(name[0]);
    else
        into.drives[name[0]] = value;
}

void ApplyPrinter(const std::string& key, const std::string& value, Settings& into) {
    std::string name = key;
    if (name.ends_with(':')) name.pop_back();
    if (value.empty()) return;
    if (name == "patience") {
        ParseWhole(value, kMostWaitMs, into.printerPatienceMs);
        return;
    }
    if (name == "lpt1")
        into.lpt1 = value;
    else if (name == "lpt2")
        into.lpt2 = value;
}

void Apply(const std::string& section, const std::string& key, const std::string& value, Settings& into) {
    if (section == "display") {
        ApplyDisplay(key, value, into);
    } else if (section == "drives") {
        ApplyDrive(key, value, into);
    } else if (section == "programs") {
        if (value.empty())
            into.programs.erase(UpperCase(key));
        else
            into.programs[UpperCase(key)] = value;
    } else if (section == "printers") {
        ApplyPrinter(key, value, into);
    } else if (section == "support") {
        if (key == "phone" && !value.empty()) into.supportPhone = value;
    } else if (section == "history") {
        if (key == "keep") ParseWhole(value, uint32_t(100000), into.historyKeep);
        if (key == "days") ParseWhole(value, uint32_t(100000), into.historyDays);
    } else if (section == "network") {
        if (key == "settle") ParseWhole(value, 60000, into.settleWaitMs);
    }
}

// An absolute directory from the environment, or empty: XDG ignores relative ones.
std::string AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    return value && value[0] == '/' ? std::string(value) : std::string();
}

std::vector<std::string> SearchList() {
    std::vector<std::string> list;
    std::string home = AbsoluteFromEnvironment("XDG_CONFIG_HOME");
    if (home.empty()) {
        std::string user = AbsoluteFromEnvironment("HOME");
        if (!user.empty()) home = user + "/.config";
    }
    if (!home.empty()) list.push_back(home + "/autorate/autorate.ini");

    const char* dirs = std::getenv("XDG_CONFIG_DIRS");
    std::string_view rest = dirs && dirs[0] ? dirs : "/etc/xdg";
    while (true) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        if (dir.starts_with('/')) list.push_back(std::string(dir) + "/autorate/autorate.ini");
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    list.push_back("/etc/autorate/autorate.ini");
    return list;
}

}  // namespace

Settings& CurrentSettings() {
    static Settings settings;
    return settings;
}

void ParseSettings(std::string_view text, Settings& into) {
    // Windows editors begin a UTF-8 file with a byte order mark.
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::string section;
    while (!text.empty()) {
        size_t end = text.find('\n');
        std::string_view raw = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        std::string line = Trim(raw);
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        line = Trim(WithoutComment(line));
        if (line[0] == '[') {
            size_t close = line.find(']');
            section = close == std::string::npos ? std::string() : LowerCase(Trim(line.substr(1, close - 1)));
            continue;
        }
        size_t equals = line.find('=');
        if (equals == std::string::npos || section.empty()) continue;
        std::string key = LowerCase(Trim(std::string_view(line).substr(0, equals)));
        std::string value = Trim(std::string_view(line).substr(equals + 1));
        if (!key.empty()) Apply(section, key, value, into);
    }
}

std::string SettingsSearchPath() {
    std::string path;
    for (const std::string& file : SearchList()) {
        if (!path.empty()) path += ':';
        path += file;
    }
    return path;
}

std::string LoadSettings() {
    for (const std::string& file : SearchList()) {
        std::string text;
        IoResult result = ReadSetupFile(file, text);
        // Said before the screen is drawn, and the next file on the path is
        // looked at, as for a file that cannot be read at all.
        if (result == kIoNotRegularFile) {
            std::string line =
                std::string(program_invocation_short_name) + ": " + file + " is not a regular file; its settings are not read";
            std::fprintf(stderr, "%s\n", line.c_str());
            // The first screen paints over standard error on a terminal:
            // told again once the screen is up, and below the last one.
            HoldNotice({"SETTINGS NOT READ", file, "is not a regular file", line, true});
        }
        if (result != kIoOk) continue;
        Settings loaded;
        ParseSettings(text, loaded);
        CurrentSettings() = loaded;
        SetDriveMap(loaded.drives);
        return file;
    }
    CurrentSettings() = Settings{};
    SetDriveMap(CurrentSettings().drives);
    return "";
}
