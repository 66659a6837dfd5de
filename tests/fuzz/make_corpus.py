#!/usr/bin/env python3
"""Writes the seed corpus of every fuzz target into tests/fuzz/corpus/<target>/.

The files are small, hand-made examples of each input as its target reads
it (see the comment at the top of each *_fuzz.cpp): a sound file or two and
a few damaged ones. Run again after a change of an input's layout; the
regression inputs (regress-*) that stand beside the seeds are left alone.
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
SEP = b"\n@@\n"


def field(text, capacity):
    body = text[:capacity]
    return bytes([len(text) if len(text) <= 255 else 255]) + body + bytes(capacity - len(body))


def record(name, symbols=b""):
    return field(name, 25) + field(symbols, 20)


def model_symbols(seed):
    codes = b"-123456789FGHJKLMNPQRSTVWXYZ" + bytes(range(1, 20)) + bytes(range(58, 63))
    return bytes(codes[(seed * 7 + i * 3) % len(codes)] for i in range(20))


def symbols_file(groups):
    out = b""
    for n, (maker, models) in enumerate(groups):
        out += record(maker)
        for m, model in enumerate(models):
            out += record(model, model_symbols(n * 10 + m))
    return out


def index_file(groups):
    return b"".join(field(maker, 25) + struct.pack("<H", len(models)) for maker, models in groups)


SOUND = [(b"AUDI", [b"A4", b"A6 QUATTRO"]), (b"BMW", [b"318I", b"M3"]), (b"FORD", [b"ESCORT", b"MUSTANG GT"])]
ONE = [(b"VOLVO", [b"240 DL"])]
OUT_OF_ORDER = [(b"FORD", [b"TAURUS", b"ESCORT"]), (b"AUDI", [b"A4"]), (b"FORD", [b"F150"])]
NO_MODELS = [(b"ALFA ROMEO", []), (b"SAAB", [b"900"])]

DATA_FILES = {
    "sound": symbols_file(SOUND),
    "one": symbols_file(ONE),
    "disorder": symbols_file(OUT_OF_ORDER),
    "nomodels": symbols_file(NO_MODELS),
    "cut": symbols_file(SOUND)[:-20],
    "marked": record(b"\x81ZZ") + record(b"A1", model_symbols(1)) + symbols_file(ONE),
    "badcode": record(b"AUDI") + record(b"A4", b"\x00" * 20) + record(b"BAD", b"123"),
    "modelfirst": record(b"A4", model_symbols(2)) + symbols_file(ONE),
    "empty": b"",
}

CSV_HEADER = b"manufacturer,model," + b",".join(str(y).encode() for y in range(1975, 1995)) + b"\r\n"
CSV_FILES = {
    "rows": CSV_HEADER + b"AUDI,A4," + b",".join([b"5"] * 20) + b"\r\nSAAB,900," + b",".join([b"9A*", b"F"] + [b""] * 18)
    + b"\r\nNEWCO,,,,,,,,,,,,,,,,,,,,,\r\n",
    "quoted": b"\xef\xbb\xbf" + CSV_HEADER + b'"FORD, INC","MUSTANG ""GT""",' + b",".join([b"12"] * 20) + b"\n",
    "faults": CSV_HEADER + b"AUDI,A4,XX\r\n,,\r\n\"OPEN,\r\n",
    "utf8": CSV_HEADER + "CITRO\u00cbN,2CV,".encode() + b",".join([b"1"] * 20) + b"\n",
}


def write(target, name, data):
    d = os.path.join(HERE, "corpus", target)
    os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, name), "wb") as f:
        f.write(data)


def printer_record(selected, open_s, close_s, start_s, end_s, port):
    r = bytearray(331)
    r[0] = ord(selected)
    for at, s in ((22, open_s), (73, close_s), (124, start_s), (175, end_s)):
        r[at : at + 51] = field(s, 50)
    r[329] = port
    return bytes(r)


def main():
    write("keys", "arrows", b"\x00\x1b[A\x1b[1;5B\x1bOC\x1b[D")
    write("keys", "function", b"\xff\x1bOP\x1b[15~\x1b[24~\x1b[[A\x1b[[E\x1b[2~\x1b[3^")
    write("keys", "utf8", b"\x01A\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80\xc3")
    write("keys", "controls", b"\x55\r\n\n\x7f\x08\x00\x1b\x1bx\x1b[?1c\x1b[" + b"9" * 20 + b"~")

    write("settings", "full", b"[display]\nmode = colour\nblink = bright\nescwait = 40\n[drives]\nC = /\nD = /tmp\n"
          b"[programs]\nAUTO.EXE = /opt/rating/auto --fast\n[printers]\nLPT1 = command:lp -d office\n"
          b"LPT2 = device:/dev/null\n[support]\nphone = (555) 555-0100\n")
    write("settings", "odd", b"; comment\n# other\n[Display]\r\nMODE=Monochrome\r\nescwait=-5\r\n[drives]\nz=\n"
          b"[nosection\nkey without value\n=value\n[printers]\nlpt1 = FILE:OUT.PRN\n")
    write("settings", "big", b"[display]\nescwait = 99999999999999999999\n[drives]\nCC = /x\n")

    write("command_words", "quotes", b"lp -d 'my office' -o \"raw mode\" -t \\\"x\\\" ''")
    write("command_words", "printer", b"command:  a\\ b\t\"c\\\"d\" 'e\\f' \\")
    write("command_words", "plain", b"file:LPT1.PRN")
    write("command_words", "open", b"device:\"unterminated 'x")

    for n, (name, data) in enumerate(DATA_FILES.items()):
        control = bytes([n % 5, n, 0x5A, n * 3])
        write("symbol_lists", name, control + data)
    for sel in range(5):
        write("symbol_lists", "sound-" + "ADBCE"[sel], bytes([sel, 1, 0xFF, 7]) + DATA_FILES["sound"])

    for n, (name, data) in enumerate(DATA_FILES.items()):
        control = bytes([n % 5, n, 0x5A, n * 3, (n * 37) % 256])
        write("writeback_faults", name, control + data)
    for sel in range(5):
        for kind in range(3):
            write("writeback_faults", "sound-%s-%d" % ("ADBCE"[sel], kind),
                  bytes([sel, 1, 0xFF, 7, kind << 6 | (5 + sel * 3)]) + DATA_FILES["sound"])

    write("symbol_index", "match", DATA_FILES["sound"] + SEP + index_file(SOUND))
    write("symbol_index", "stale", DATA_FILES["sound"] + SEP + index_file(ONE))
    write("symbol_index", "cut", DATA_FILES["disorder"] + SEP + index_file(OUT_OF_ORDER)[:-3])
    write("symbol_index", "none", DATA_FILES["nomodels"])

    for name, data in DATA_FILES.items():
        write("check_repair", name, data)

    for name, text in CSV_FILES.items():
        write("csv", name, text + SEP + DATA_FILES["sound"])
    write("csv", "newfile", CSV_FILES["rows"])

    write("vehcodes_commands", "sound", DATA_FILES["sound"] + SEP + index_file(SOUND) + SEP + CSV_FILES["rows"])
    write("vehcodes_commands", "disorder", DATA_FILES["disorder"] + SEP + index_file(SOUND))
    write("vehcodes_commands", "marked", DATA_FILES["marked"] + SEP + SEP + CSV_FILES["quoted"])
    write("vehcodes_commands", "cut", DATA_FILES["cut"])

    lpt2 = printer_record("1", b"\x1b@", b"\x0c", b"\x1bE", b"\x1bF", 1)
    write("printers", "selected", printer_record("0", b"X", b"", b"", b"", 0) + lpt2 + SEP + DATA_FILES["sound"])
    write("printers", "none", printer_record("0", b"", b"", b"", b"", 0) + SEP + DATA_FILES["disorder"])
    write("printers", "short", lpt2[:200] + SEP + DATA_FILES["one"])
    write("printers", "empty", SEP + DATA_FILES["nomodels"])

    storage = field(b"C:\\DATA\\", 64) + field(b"\\", 64)
    colours = bytes([7, 16, 32, 15, 112, 0, 15, 112, 0])
    write("display", "both", storage + SEP + colours)
    write("display", "screen", SEP + colours)
    write("display", "short", field(b"C:\\", 64)[:30] + SEP + colours[:5])
    write("display", "long", bytes([200]) + b"\\" * 64 + bytes([64]) + b"C:\\" + b"A" * 61 + SEP + colours)

    terr = bytes((i * 13) % 100 for i in range(2 * 20))
    write("ccfactors", "change", b"1\rY12\r0\r" + SEP + terr)
    write("ccfactors", "look", b"\x08\x08\x08\x0819\rN0000\r" + SEP + terr)
    write("ccfactors", "pastend", b"6999\r" + SEP + terr)
    write("ccfactors", "missing", b" ")

    write("medicals", "yes", b"Y" + SEP + b"\x00rest")
    write("medicals", "no", b"xN" + SEP + b"\x07")
    write("medicals", "new", b"Y")
    write("medicals", "emptyfile", b"N" + SEP)

    quote = bytes((i * 31) % 256 for i in range(534))
    write("quotecnv", "two", quote + quote[::-1])
    write("quotecnv", "one", quote)
    write("quotecnv", "wrong", quote[:500])
    write("quotecnv", "converted", bytes(570))


if __name__ == "__main__":
    main()
