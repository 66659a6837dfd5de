// The key decoder: a small state machine over the bytes of the terminal.
//
// Sequences follow ECMA-48: after ESC [ come parameter bytes (0x30-0x3F),
// intermediate bytes (0x20-0x2F) and one final byte (0x40-0x7E). A byte
// outside those ranges breaks the sequence off; what was read so far is
// refused and the byte is taken afresh, so a garbled sequence never eats a
// key that follows it. rxvt ends its modified keys with '$', an
// intermediate byte by the standard; it is taken as a final byte here.
#include "toolkit/screen/keys.h"

#include <iconv.h>

#include <string>

#include "toolkit/text/cp437.h"
#include "toolkit/text/text.h"

namespace {

int Extended(int scan) { return kExtendedKey + scan; }

void Reset(KeyDecoder& d, KeyState state) {
    d.state = state;
    d.paramLength = 0;
    d.paramOverflow = false;
}

void AddParam(KeyDecoder& d, uint8_t byte) {
    if (d.paramLength < sizeof d.params)
        d.params[d.paramLength++] = char(byte);
    else
        d.paramOverflow = true;
}

// The first parameter as a number; -1 when it is not plain digits (a
// private sequence such as ESC [ ? 1 c, or intermediates).
int FirstParam(const KeyDecoder& d) {
    int value = 0;
    for (int i = 0; i < d.paramLength; ++i) {
        char c = d.params[i];
        if (c == ';') break;
        if (c < '0' || c > '9') return -1;
        value = value * 10 + (c - '0');
        if (value > 9999) return -1;
    }
    return value;
}

bool OnlyNumbers(const KeyDecoder& d) {
    for (int i = 0; i < d.paramLength; ++i)
        if (!((d.params[i] >= '0' && d.params[i] <= '9') || d.params[i] == ';')) return false;
    return !d.paramOverflow;
}

// The letter-final keys, shared by CSI and SS3.
int LetterKey(uint8_t final) {
    switch (final) {
    case 'A': return Extended(kScanUp);
    case 'B': return Extended(kScanDown);
    case 'C': return Extended(kScanRight);
    case 'D': return Extended(kScanLeft);
    case 'H': return Extended(kScanHome);
    case 'F': return Extended(kScanEnd);
    case 'P': return Extended(kScanF1);
    case 'Q': return Extended(kScanF1 + 1);
    case 'R': return Extended(kScanF1 + 2);
    case 'S': return Extended(kScanF1 + 3);
    default: return kRefusedKey;
    }
}

// ESC [ n ~ and rxvt's modified forms ESC [ n ^, n @, n $: 1-6 the editing
// keys, 7 and 8 rxvt's Home and End, 11-24 the function keys (with gaps).
int NumberedKey(int n) {
    static constexpr uint8_t kScans[25] = {
        0,  kScanHome, kScanIns, kScanDel, kScanEnd, kScanPgUp, kScanPgDn, kScanHome, kScanEnd,
        0,  0,         59,       60,       61,       62,        63,        0,         64,
        65, 66,        67,       68,       0,        kScanF11,  kScanF12,
    };
    if (n < 0 || n >= 25 || kScans[n] == 0) return kRefusedKey;
    return Extended(kScans[n]);
}

int CsiKey(const KeyDecoder& d, uint8_t final) {
    if (!OnlyNumbers(d)) return kRefusedKey;
    if (final == '~' || final == '^' || final == '@' || final == '$') {
        if (d.paramLength == 0) return kRefusedKey;
        return NumberedKey(FirstParam(d));
    }
    return LetterKey(final);
}

int Ss3Key(const KeyDecoder& d, uint8_t final) {
    if (!OnlyNumbers(d)) return kRefusedKey;
    return LetterKey(final);
}

int LinuxFunctionKey(uint8_t final) {
    if (final >= 'A' && final <= 'E') return Extended(kScanF1 + final - 'A');
    return kRefusedKey;
}

void Ground(KeyDecoder& d, uint8_t byte, std::vector<int>& keys) {
    bool afterCr = d.afterCr;
    d.afterCr = false;
    if (byte == 0x1B) {
        Reset(d, KeyState::Escape);
    } else if (byte == '\r') {
        d.afterCr = true;
        keys.push_back(13);
    } else if (byte == '\n') {
        if (!afterCr) keys.push_back(13);
    } else if (byte == 0x7F || byte == 0x08) {
        keys.push_back(8);
    } else if (byte == 0) {
        keys.push_back(kRefusedKey);  // as a character it would read as the first half of an extended key
    } else if (byte < 0x80) {
        keys.push_back(byte);
    } else if (!d.utf8) {
        // Glyphs of the control range would arrive as Ctrl keys, Backspace or Enter.
        int ch = d.high[byte - 0x80] ? UnicodeToCp437(d.high[byte - 0x80]) : -1;
        if (ch >= 0x80) keys.push_back(ch);
    } else {
        d.character = Utf8Reader{};  // whatever a wait's end cut short is gone
        if (Utf8Step(d.character, byte) == kUtf8More) d.state = KeyState::Utf8;
    }
    // anything else is a stray byte of no character: dropped
}

void Utf8Byte(KeyDecoder& d, uint8_t byte, std::vector<int>& keys) {
    long cp = Utf8Step(d.character, byte);
    if (cp == kUtf8More) return;
    d.state = KeyState::Ground;
    if (cp == kUtf8Broken) {  // the character broke off: drop it, take the byte afresh
        Ground(d, byte, keys);
        return;
    }
    int ch = UnicodeToCp437(char32_t(cp));
    // Glyphs of the control range would arrive as Ctrl keys, Backspace or Enter.
    if (ch >= 0x80) keys.push_back(ch);
}

// A sequence broke off at byte: refuse what was read, take the byte afresh.
void BreakOff(KeyDecoder& d, uint8_t byte, std::vector<int>& keys) {
    keys.push_back(kRefusedKey);
    Reset(d, KeyState::Ground);
    Ground(d, byte, keys);
}

}  // namespace

void FeedKeyByte(KeyDecoder& d, uint8_t byte, std::vector<int>& keys) {
    switch (d.state) {
    case KeyState::Ground: Ground(d, byte, keys); return;
    case KeyState::Utf8: Utf8Byte(d, byte, keys); return;
    case KeyState::Escape:
        if (byte == '[') {
            Reset(d, KeyState::Csi);
        } else if (byte == 'O') {
            Reset(d, KeyState::Ss3);
        } else {
            keys.push_back(27);
            Reset(d, KeyState::Ground);
            Ground(d, byte, keys);
        }
        return;
    case KeyState::Csi:
    case KeyState::Ss3: {
        // Parameters, then a final byte; a CSI may also end in '$' (rxvt's
        // shifted keys) or open the Linux console's function keys.
        bool csi = d.state == KeyState::Csi;
        if (csi && byte == '[' && d.paramLength == 0) {
            Reset(d, KeyState::LinuxFunction);
        } else if ((csi && byte == '$') || (byte >= 0x40 && byte <= 0x7E)) {
            keys.push_back(csi ? CsiKey(d, byte) : Ss3Key(d, byte));
            Reset(d, KeyState::Ground);
        } else if (byte >= 0x20 && byte <= 0x3F) {
            AddParam(d, byte);
        } else {
            BreakOff(d, byte, keys);
        }
        return;
    }
    case KeyState::LinuxFunction:
        if (byte >= 0x40 && byte <= 0x7E) {
            keys.push_back(LinuxFunctionKey(byte));
            Reset(d, KeyState::Ground);
        } else {
            BreakOff(d, byte, keys);
        }
        return;
    }
}

void EndKeyWait(KeyDecoder& d, std::vector<int>& keys) {
    // Only a bare introducer can be what a person typed: Esc, then '[' or
    // 'O' within the wait. A sequence with parameters was cut short.
    switch (d.state) {
    case KeyState::Ground:
    case KeyState::Utf8: break;
    case KeyState::Escape: keys.push_back(27); break;
    case KeyState::Csi:
    case KeyState::Ss3:
        if (d.paramLength == 0) {
            keys.push_back(27);
            keys.push_back(d.state == KeyState::Csi ? '[' : 'O');
        } else {
            keys.push_back(kRefusedKey);
        }
        break;
    case KeyState::LinuxFunction:
        keys.push_back(27);
        keys.push_back('[');
        keys.push_back('[');
        break;
    }
    Reset(d, KeyState::Ground);
}

bool KeyWaitPending(const KeyDecoder& d) { return d.state != KeyState::Ground; }

bool SingleByteSet(std::string_view codeset, char32_t high[128]) {
    for (int i = 0; i < 128; ++i) high[i] = 0;
    // The system's converter knows every set the locales use.
    iconv_t cd = iconv_open("UTF-32LE", std::string(codeset).c_str());
    if (cd != iconv_t(-1)) {
        for (int i = 0; i < 128; ++i) {
            char in = char(0x80 + i);
            unsigned char out[8]{};
            char* from = &in;
            char* to = reinterpret_cast<char*>(out);
            size_t inLeft = 1, outLeft = sizeof out;
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
            // A byte that begins a longer character, or none, is no character alone.
            if (iconv(cd, &from, &inLeft, &to, &outLeft) != size_t(-1) && inLeft == 0 && outLeft == 4)
                high[i] = char32_t(out[0] | out[1] << 8 | out[2] << 16 | uint32_t(out[3]) << 24);
        }
        iconv_close(cd);
        return true;
    }
    // Without the converter's tables Latin-1 is still known: its characters
    // are the first 256 of Unicode.
    std::string name;
    for (char c : LowerCase(codeset))
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) name += c;
    if (name != "iso88591" && name != "latin1" && name != "l1") return false;
    for (int i = 0; i < 128; ++i) high[i] = char32_t(0x80 + i);
    return true;
}

void UseSingleByteSet(KeyDecoder& d, const char32_t high[128]) {
    d.utf8 = false;
    for (int i = 0; i < 128; ++i) d.high[i] = high[i];
    if (d.state == KeyState::Utf8) d.state = KeyState::Ground;
}
