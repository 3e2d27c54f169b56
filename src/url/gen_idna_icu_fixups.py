#!/usr/bin/env python3
"""Writes idna_icu_fixups.inc: where an older ICU's UTS #46 data differs from
the current IDNA mapping table, for characters that ICU already knows.

UTS #46 for Unicode 15.1 changed how the mapping table is derived: it dropped
the IDNA2003 compatibility exceptions, so some characters that used to be
disallowed are now mapped or ignored, and U+1E9E now maps to U+00DF instead of
"ss". Browsers with a current ICU follow the new table; an ICU built on
Unicode 15.0 or earlier (Debian 12 has ICU 72) does not. idna_icu.cpp rewrites
these code points to their new mapping before calling ICU, which gives the
same result as the new table for them.

Only changes that a rewrite can express are emitted: "disallowed/mapped ->
mapped" and "disallowed -> ignored", where the new mapping is itself valid in
ICU's data. Characters that are newly valid, or assigned after ICU's Unicode
version, stay rejected by ICU: a failure, never a different host.

Usage:
  python3 gen_idna_icu_fixups.py IdnaMappingTable.txt 72 > idna_icu_fixups.inc

IdnaMappingTable.txt is the Unicode Consortium's UTS #46 data file, published
with each Unicode version (idna/IdnaMappingTable.txt); use the one for the
version that current browsers follow. The second
argument is the version suffix of the ICU library's symbols (libicuuc.so.72
exports unorm2_normalize_72 and so on).
"""

import ctypes
import sys

# With UseSTD3ASCIIRules false, the STD3 statuses of older tables are plain ones.
STATUS = {
    "valid": "valid",
    "mapped": "mapped",
    "ignored": "ignored",
    "deviation": "deviation",
    "disallowed": "disallowed",
    "disallowed_STD3_valid": "valid",
    "disallowed_STD3_mapped": "mapped",
}


def read_mapping_table(path):
    """Code point -> (status, mapping) from IdnaMappingTable.txt, and the name
    of the file's version from its first line."""
    table = {}
    source = "IdnaMappingTable.txt"
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# IdnaMappingTable-") and source == "IdnaMappingTable.txt":
                source = line[2:].strip()
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            fields = [x.strip() for x in data.split(";")]
            first, _, last = fields[0].partition("..")
            status = STATUS[fields[1]]
            mapping = "".join(chr(int(cp, 16)) for cp in fields[2].split()) if len(fields) > 2 else None
            for cp in range(int(first, 16), int(last or first, 16) + 1):
                table[cp] = (status, mapping)
    return table, source


def load_icu(version):
    lib = ctypes.CDLL(f"libicuuc.so.{version}")

    def fn(name, restype, argtypes):
        f = getattr(lib, f"{name}_{version}")
        f.restype = restype
        f.argtypes = argtypes
        return f

    err = ctypes.c_int(0)
    get_instance = fn("unorm2_getInstance", ctypes.c_void_p,
                      [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)])
    uts46 = get_instance(None, b"uts46", 0, ctypes.byref(err))
    nfc = fn("unorm2_getNFCInstance", ctypes.c_void_p, [ctypes.POINTER(ctypes.c_int)])(ctypes.byref(err))
    normalize_fn = fn("unorm2_normalize", ctypes.c_int32,
                      [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32, ctypes.c_void_p, ctypes.c_int32,
                       ctypes.POINTER(ctypes.c_int)])
    char_type = fn("u_charType", ctypes.c_int8, [ctypes.c_int32])
    unicode_version = (ctypes.c_uint8 * 4)()
    fn("u_getUnicodeVersion", None, [ctypes.c_void_p])(unicode_version)

    def normalize(instance, text):
        data = text.encode("utf-16-le", "surrogatepass")
        src = ctypes.create_string_buffer(data, len(data))
        dst = ctypes.create_string_buffer(1024)
        status = ctypes.c_int(0)
        n = normalize_fn(instance, src, len(data) // 2, dst, 512, ctypes.byref(status))
        return dst.raw[: 2 * n].decode("utf-16-le", "surrogatepass")

    def icu_status(cp):
        # ICU keeps UTS #46 as a normalizer: disallowed code points map to U+FFFD.
        out = normalize(uts46, chr(cp))
        if "\ufffd" in out and cp != 0xFFFD:
            return ("disallowed", None)
        if out == "":
            return ("ignored", None)
        if out == chr(cp):
            return ("valid", None)
        return ("mapped", out)

    return icu_status, (lambda s: normalize(nfc, s)), (lambda cp: char_type(cp) != 0), tuple(unicode_version[:2])


def main():
    table_path, icu_version = sys.argv[1], sys.argv[2]
    icu_status, nfc, assigned, unicode_version = load_icu(icu_version)
    table, source = read_mapping_table(table_path)

    fixups = []
    for cp in range(0x80, 0x110000):
        if 0xD800 <= cp <= 0xDFFF or not assigned(cp):
            continue
        status, mapping = table.get(cp, ("disallowed", None))
        if status == "deviation":  # kept as they are by nontransitional processing, as ICU does
            continue
        if status == "mapped":
            mapping = nfc(mapping)
        old = icu_status(cp)
        if status == "ignored" and old != ("ignored", None):
            fixups.append((cp, ""))
        elif status == "mapped" and old != ("mapped", mapping):
            if all(icu_status(ord(c))[0] == "valid" for c in mapping):
                fixups.append((cp, mapping))

    print(f"// Generated by gen_idna_icu_fixups.py from {source}; do not edit.")
    print(f"// Code points whose UTS #46 mapping changed after Unicode {unicode_version[0]}.{unicode_version[1]} (ICU {icu_version}),")
    print("// with their current mapping (empty: ignored). Sorted by code point.")
    for cp, mapping in fixups:
        escaped = "".join(f"\\x{b:02X}" for b in mapping.encode("utf-8"))
        print(f'{{0x{cp:05X}, "{escaped}"}},')


if __name__ == "__main__":
    main()
