#!/usr/bin/env python3
"""Writes idna_tables.cpp: the Unicode data behind the URL parser's domain to
ASCII (UTS #46 mapping, NFC, the Bidi rule and the joiner rules), as C++
constants, so that a build needs no data file and gives the same hosts on
every platform.

Usage (from the checkout, with Debian's unicode-idna and unicode-data):
  python3 src/url/gen_idna_tables.py > src/url/idna_tables.cpp
  python3 src/url/gen_idna_tables.py --unicode-dir DIR --updates FILE > ...

Inputs, under --unicode-dir (default /usr/share/unicode):
  idna/IdnaMappingTable.txt          UTS #46 status and mapping of each code point
  UnicodeData.txt                    general category, combining class, decompositions
  DerivedNormalizationProps.txt      NFC_QC and Full_Composition_Exclusion
  CompositionExclusions.txt          cross-checked against Full_Composition_Exclusion
  extracted/DerivedBidiClass.txt     Bidi_Class (RFC 5893)
  extracted/DerivedJoiningType.txt   Joining_Type (RFC 5892 CONTEXTJ)
and --updates (default idna_mapping_updates.txt beside this script): mapping
lines of a newer IdnaMappingTable, laid over the one read when that one is
older (see the file's own header).

The processing options are the URL Standard's: UseSTD3ASCIIRules false (the
disallowed_STD3_* statuses are their plain counterparts) and nontransitional
processing (a deviation is valid).

Layout of the output (see unicode_data.hpp): every code point has one record
of its properties, found through a three-stage table (top: code point >> 10,
middle: 64-entry blocks of the next 6 bits, leaf: 16-entry blocks of record
numbers). Identical blocks are stored once. Mappings of several code points and
decompositions live in one pool of code points; a one-code-point mapping is
stored as the difference to the code point, so runs of letters share a record.
"""

import argparse
import os
import sys

LEAF_BITS = 4
MIDDLE_BITS = 6
MAX_CODE_POINT = 0x10FFFF

# Enum values, in the order of unicode_data.hpp.
STATUS = {"valid": 0, "mapped": 1, "ignored": 2, "disallowed": 3}
STATUS_ALIASES = {
    "disallowed_STD3_valid": "valid",  # UseSTD3ASCIIRules=false
    "disallowed_STD3_mapped": "mapped",
    "deviation": "valid",  # nontransitional processing keeps deviations
}
BIDI = ["L", "R", "AL", "EN", "ES", "ET", "AN", "CS", "NSM", "BN", "ON"]  # anything else: Other
BIDI_OTHER = len(BIDI)
BIDI_LONG = {  # @missing lines use the long names
    "Left_To_Right": "L", "Right_To_Left": "R", "Arabic_Letter": "AL", "European_Number": "EN",
    "European_Separator": "ES", "European_Terminator": "ET", "Arabic_Number": "AN",
    "Common_Separator": "CS", "Nonspacing_Mark": "NSM", "Boundary_Neutral": "BN", "Other_Neutral": "ON",
}
JOINING = {"U": 0, "L": 1, "R": 2, "D": 3, "T": 4, "C": 5}
JOINING_LONG = {"Non_Joining": "U"}
NFC_QC = {"Y": 0, "N": 1, "M": 2}
FLAG_MARK = 1  # General_Category M*
# NFC_QC sits in bits 1-2 of the flags.


def data_lines(path):
    """(first, last, fields) of each data line of a UCD-style file, and the
    default ranges of its "# @missing:" lines (first, last, fields)."""
    lines, missing = [], []
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("# @missing:"):
                fields = [x.strip() for x in line[len("# @missing:"):].split(";")]
                first, _, last = fields[0].partition("..")
                missing.append((int(first, 16), int(last or first, 16), fields[1:]))
                continue
            data = line.split("#", 1)[0].strip()
            if not data:
                continue
            fields = [x.strip() for x in data.split(";")]
            first, _, last = fields[0].partition("..")
            lines.append((int(first, 16), int(last or first, 16), fields[1:]))
    return lines, missing


def file_version(path, fallback):
    """The version named in a UCD file's first line ("# Name-15.0.0.txt") or
    its "# Version:" line."""
    with open(path, encoding="utf-8") as f:
        for line in f:
            if not line.startswith("#"):
                break
            text = line[1:].strip()
            if text.startswith("Version:"):
                return text.split(":", 1)[1].strip()
            if text.endswith(".txt") and "-" in text:
                return text[:-4].rsplit("-", 1)[1]
    return fallback


def version_tuple(version):
    return tuple(int(x) for x in version.split("."))


def read_idna(path, table=None):
    """Code point -> (status, mapping tuple or None)."""
    table = {} if table is None else table
    lines, _ = data_lines(path)
    for first, last, fields in lines:
        status = STATUS_ALIASES.get(fields[0], fields[0])
        if status not in STATUS:
            sys.exit(f"{path}: unknown status {fields[0]}")
        mapping = None
        if status == "mapped":
            mapping = tuple(int(x, 16) for x in fields[1].split())
        for cp in range(first, last + 1):
            table[cp] = (status, mapping)
    return table


def read_unicode_data(path):
    """General category, combining class and canonical decomposition."""
    category, ccc, decomposition = {}, {}, {}
    range_start = None
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.rstrip("\n").split(";")
            cp = int(fields[0], 16)
            if fields[1].endswith(", First>"):
                range_start = cp
                continue
            first = cp
            if fields[1].endswith(", Last>"):
                first, range_start = range_start, None
            for c in range(first, cp + 1):
                category[c] = fields[2]
                ccc[c] = int(fields[3])
            if fields[5] and not fields[5].startswith("<"):
                decomposition[cp] = tuple(int(x, 16) for x in fields[5].split())
    return category, ccc, decomposition


def read_property(path, names, long_names=None, default=None):
    """Code point -> value of a one-valued property file, defaults included."""
    lines, missing = data_lines(path)
    values = {}
    for first, last, fields in missing:
        value = (long_names or {}).get(fields[0], fields[0])
        if value in names or value == default:
            for cp in range(first, last + 1):
                values[cp] = value
        elif default is not None:
            for cp in range(first, last + 1):
                values[cp] = default
    for first, last, fields in lines:
        for cp in range(first, last + 1):
            values[cp] = fields[0]
    return values


def read_normalization_props(path):
    nfc_qc, exclusions = {}, set()
    lines, _ = data_lines(path)
    for first, last, fields in lines:
        if fields[0] == "NFC_QC":
            for cp in range(first, last + 1):
                nfc_qc[cp] = fields[1]
        elif fields[0] == "Full_Composition_Exclusion":
            exclusions.update(range(first, last + 1))
    return nfc_qc, exclusions


def full_decomposition(cp, decomposition):
    if cp not in decomposition:
        return (cp,)
    return tuple(c for d in decomposition[cp] for c in full_decomposition(d, decomposition))


def build(args):
    udir = args.unicode_dir
    idna_path = os.path.join(udir, "idna", "IdnaMappingTable.txt")
    idna_version = file_version(idna_path, "?")
    idna = read_idna(idna_path)

    updates_version = file_version(args.updates, "?")
    updated = []
    if version_tuple(idna_version) < version_tuple(updates_version):
        before = dict(idna)
        read_idna(args.updates, idna)
        updated = sorted(cp for cp in idna if idna[cp] != before.get(cp))

    category, ccc, decomposition = read_unicode_data(os.path.join(udir, "UnicodeData.txt"))
    norm_path = os.path.join(udir, "DerivedNormalizationProps.txt")
    ucd_version = file_version(norm_path, "?")
    nfc_qc, exclusions = read_normalization_props(norm_path)
    bidi = read_property(os.path.join(udir, "extracted", "DerivedBidiClass.txt"), BIDI, BIDI_LONG, "Other")
    joining = read_property(os.path.join(udir, "extracted", "DerivedJoiningType.txt"), JOINING, JOINING_LONG, "U")

    # Full_Composition_Exclusion is the exclusion list plus singletons and
    # decompositions that start with a non-starter; check the files agree.
    listed, _ = data_lines(os.path.join(udir, "CompositionExclusions.txt"))
    derived = {cp for first, last, _ in listed for cp in range(first, last + 1)}
    derived |= {cp for cp, d in decomposition.items() if len(d) == 1 or ccc.get(d[0], 0) != 0}
    if derived != exclusions:
        sys.exit("Full_Composition_Exclusion does not match CompositionExclusions.txt and UnicodeData.txt")

    # Every mapping must consist of valid code points, or one pass of mapping
    # would not be enough.
    for cp, (status, mapping) in idna.items():
        if status == "mapped":
            for c in mapping:
                if idna.get(c, ("disallowed", None))[0] != "valid":
                    sys.exit(f"mapping of U+{cp:04X} holds U+{c:04X}, which is not valid")

    pool = []
    pool_index = {}

    def intern(seq):
        if seq not in pool_index:
            pool_index[seq] = len(pool)
            pool.extend(seq)
        return pool_index[seq]

    compositions = []
    for cp, d in decomposition.items():
        if len(d) == 2 and cp not in exclusions:
            compositions.append((d[0], d[1], cp))
    compositions.sort()

    records, record_index, code_point_records = [], {}, []
    for cp in range(MAX_CODE_POINT + 1):
        status, mapping = idna.get(cp, ("disallowed", None))
        mapping_value, mapping_length = 0, 0
        if status == "mapped":
            mapping_length = len(mapping)
            mapping_value = mapping[0] - cp if mapping_length == 1 else intern(mapping)
        decomposition_offset, decomposition_length = 0, 0
        if cp in decomposition:
            full = full_decomposition(cp, decomposition)
            decomposition_offset, decomposition_length = intern(full), len(full)
        flags = (FLAG_MARK if category.get(cp, "Cn").startswith("M") else 0) | NFC_QC[nfc_qc.get(cp, "Y")] << 1
        bidi_value = BIDI.index(bidi[cp]) if bidi.get(cp, "L") in BIDI else BIDI_OTHER
        record = (mapping_value, decomposition_offset, mapping_length, decomposition_length, ccc.get(cp, 0),
                  STATUS[status], bidi_value, JOINING[joining.get(cp, "U")], flags)
        if record not in record_index:
            record_index[record] = len(records)
            records.append(record)
        code_point_records.append(record_index[record])

    if len(pool) >= 1 << 16 or len(records) >= 1 << 16:
        sys.exit("pool or record count does not fit 16 bits")

    leaf_size, middle_size = 1 << LEAF_BITS, 1 << MIDDLE_BITS
    leaves, leaf_index, leaf_numbers = [], {}, []
    for start in range(0, MAX_CODE_POINT + 1, leaf_size):
        block = tuple(code_point_records[start:start + leaf_size])
        if block not in leaf_index:
            leaf_index[block] = len(leaves)
            leaves.append(block)
        leaf_numbers.append(leaf_index[block])
    middles, middle_index, top = [], {}, []
    for start in range(0, len(leaf_numbers), middle_size):
        block = tuple(leaf_numbers[start:start + middle_size])
        if block not in middle_index:
            middle_index[block] = len(middles)
            middles.append(block)
        top.append(middle_index[block])
    if len(middles) > 256 or len(leaves) >= 1 << 16:
        sys.exit("trie blocks do not fit their index types")

    return {
        "idna_version": idna_version,
        "ucd_version": ucd_version,
        "updates_version": updates_version,
        "updated": updated,
        "records": records,
        "pool": pool,
        "compositions": compositions,
        "top": top,
        "middles": middles,
        "leaves": leaves,
    }


def numbers(values, per_line, fmt="{}"):
    out = []
    for i in range(0, len(values), per_line):
        out.append("    " + ",".join(fmt.format(v) for v in values[i:i + per_line]) + ",")
    return "\n".join(out)


def emit(t, out):
    w = out.write
    w("// Generated by gen_idna_tables.py; do not edit.\n")
    w(f"// Unicode {t['ucd_version']} (Debian's unicode-data: UnicodeData.txt, DerivedNormalizationProps.txt,\n")
    w("// CompositionExclusions.txt, extracted/DerivedBidiClass.txt, extracted/DerivedJoiningType.txt) and\n")
    w(f"// IdnaMappingTable {t['idna_version']} (Debian's unicode-idna)")
    if t["updated"]:
        w(f",\n// with the {len(t['updated'])} mapping changes of IdnaMappingTable {t['updates_version']} "
          "listed in idna_mapping_updates.txt.\n")
    else:
        w(".\n")
    w("// UseSTD3ASCIIRules=false, nontransitional processing.\n")
    w('#include "url/unicode_data.hpp"\n\nnamespace orv::url::detail::unicode {\n\n')
    w(f'const char kUnicodeVersion[] = "{t["ucd_version"]}";\n')
    w(f'const char kIdnaMappingVersion[] = "{t["idna_version"]}'
      + (f'+{t["updates_version"]} updates' if t["updated"] else "") + '";\n\n')

    w("// {mapping, decomposition, mapping length, decomposition length, ccc, status, bidi, joining, flags}\n")
    w(f"const CodePointRecord kRecords[{len(t['records'])}] = {{\n")
    w(numbers(["{" + ",".join(str(x) for x in r) + "}" for r in t["records"]], 8))
    w("\n};\n\n")

    w(f"const char32_t kPool[{len(t['pool'])}] = {{\n")
    w(numbers(t["pool"], 12, "0x{:X}"))
    w("\n};\n\n")

    w("// Primary composites, sorted by (first, second).\n")
    w(f"const Composition kCompositions[{len(t['compositions'])}] = {{\n")
    w(numbers(["{" + ",".join(f"0x{x:X}" for x in c) + "}" for c in t["compositions"]], 5))
    w("\n};\n")
    w("const std::size_t kCompositionCount = sizeof kCompositions / sizeof kCompositions[0];\n\n")

    w(f"const std::uint8_t kTrieTop[{len(t['top'])}] = {{\n")
    w(numbers(t["top"], 32))
    w("\n};\n\n")
    middle = [x for block in t["middles"] for x in block]
    w(f"const std::uint16_t kTrieMiddle[{len(middle)}] = {{\n")
    w(numbers(middle, 24))
    w("\n};\n\n")
    leaf = [x for block in t["leaves"] for x in block]
    w(f"const std::uint16_t kTrieLeaf[{len(leaf)}] = {{\n")
    w(numbers(leaf, 24))
    w("\n};\n\n")
    w("}  // namespace orv::url::detail::unicode\n")


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--unicode-dir", default="/usr/share/unicode")
    parser.add_argument("--updates", default=os.path.join(here, "idna_mapping_updates.txt"))
    args = parser.parse_args()
    tables = build(args)
    emit(tables, sys.stdout)
    print(f"gen_idna_tables: Unicode {tables['ucd_version']}, IdnaMappingTable {tables['idna_version']}, "
          f"{len(tables['updated'])} updated code points, {len(tables['records'])} records, "
          f"{len(tables['pool'])} pooled code points, {len(tables['compositions'])} compositions",
          file=sys.stderr)


if __name__ == "__main__":
    main()
