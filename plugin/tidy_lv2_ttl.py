#!/usr/bin/env python3
"""Corrects the TTL files that JUCE's LV2 helper writes into a bundle, so that lv2_validate accepts
them and hosts read the right values:

- parameters (lv2:Parameter) carry lv2:portProperty, which belongs to ports only: dropped;
- a stepped parameter's scale points are written as normalised 0 .. 1 values while its lv2:minimum /
  lv2:maximum are in real units: the points are rescaled into the parameter's range;
- doap:maintainer and doap:release describe a doap:Project: the plug-in says it is one;
- an empty foaf:mbox <> points at the document itself: dropped;
- the UI lists ui:noUserResize (a feature) as extension data and opts:interface (extension data) as a
  feature: swapped into their places;
- the presets store the wrapper's "Program" state key, which no file defines: defined in the manifest;
- with the parameter table (`kestil-render --list-params`, run here from the renderer given), every parameter gets what
  hosts read to show and store it: a stable lv2:symbol (its identifier), its unit, and a value type
  (atom:Bool for a switch, atom:Int for a whole number or a choice). A choice keeps its scale points
  (its names, which make it a list in a host); a whole number drops them, as it is a count, not a list.
  lv2:enumeration and lv2:integer are port properties, which a parameter cannot carry and still
  validate: the value type and the scale points say the same to hosts. The scale points of a
  whole-number value type are whole numbers;
- the atom ports hold the messages that report every parameter's value at once (the plug-in tells a
  host all its values when it starts and after a restore): the wrapper's size leaves no room for the
  last few of them, so the ports ask for 128 bytes a parameter.

Usage: tidy_lv2_ttl.py BUNDLE_DIR [KESTIL_RENDER | PARAMS.tsv]. Running it twice leaves the files as the first run did.
"""

import pathlib
import re
import subprocess
import sys


def fmt(value):
    text = ("%.6f" % value).rstrip("0").rstrip(".")
    return "0" if text in ("", "-0") else text


UNITS = {"s": "units:s", "ms": "units:ms", "Hz": "units:hz", "dB": "units:db", "st": "units:semitone12TET",
         "ct": "units:cent"}
RANGES = {"bool": "atom:Bool", "int": "atom:Int", "choice": "atom:Int", "float": "atom:Float"}


def read_table(path):
    """Rows of `kestil-render --list-params` by identifier: (kind, unit). `path` is the listing or the
    renderer that prints it."""
    if path.endswith(".tsv"):
        text = pathlib.Path(path).read_text(encoding="utf-8")
    else:
        text = subprocess.run([path, "--list-params"], check=True, capture_output=True, text=True).stdout
    rows = {}
    for line in text.splitlines():
        fields = line.split("\t")
        if len(fields) >= 9:
            rows[fields[1]] = (fields[3], fields[8])
    return rows


def describe_parameter(block, rows):
    m = re.match(r"plug:(\S+)\n", block)
    if not m or m.group(1) not in rows:
        return block
    ident = m.group(1)
    kind, unit = rows[ident]
    block = block.replace("\trdfs:range atom:Float ;", "\trdfs:range %s ;" % RANGES.get(kind, "atom:Float"))
    extra = ""
    if "\tlv2:symbol " not in block:
        extra += '\tlv2:symbol "%s" ;\n' % ident
    if unit in UNITS and "\tunits:unit " not in block:
        extra += "\tunits:unit %s ;\n" % UNITS[unit]
    if extra:
        block = re.sub(r"(\trdfs:label [^\n]*\n)", lambda l: l.group(1) + extra, block, count=1)
    if kind == "int":
        block = re.sub(r"\s*;\s*\n\tlv2:scalePoint .*(?= \.$)", "", block, flags=re.S)
    elif kind in ("choice", "bool"):
        block = re.sub(r"rdf:value (\S+) ;", lambda v: "rdf:value %d ;" % round(float(v.group(1))), block)
    return block


def size_atom_ports(text):
    """Room in the atom ports for a report of every parameter's value in one block."""
    count = len(re.findall(r"\n\ta lv2:Parameter ;", text))
    wanted = 4096 + 128 * count
    return re.sub(r"rsz:minimumSize (\d+) ;",
                  lambda m: "rsz:minimumSize %d ;" % max(int(m.group(1)), wanted), text)


def tidy_parameter(block):
    block = re.sub(r"\n\tlv2:portProperty [^\n]*;", "", block)
    low = re.search(r"\n\tlv2:minimum (\S+)", block)
    high = re.search(r"\n\tlv2:maximum (\S+)", block)
    points = re.findall(r"rdf:value (\S+) ;", block)
    if not (low and high and points):
        return block
    lo, hi = float(low.group(1)), float(high.group(1))
    values = [float(p) for p in points]
    # Only points spanning exactly 0 .. 1 are normalised; others are already in real units (a second
    # run, or a JUCE that writes them so).
    if abs(min(values)) > 1e-9 or abs(max(values) - 1.0) > 1e-9:
        return block
    return re.sub(r"rdf:value (\S+) ;", lambda m: "rdf:value %s ;" % fmt(lo + float(m.group(1)) * (hi - lo)),
                  block)


def tidy_dsp(text, rows):
    blocks = text.split("\n\n")
    out = []
    for block in blocks:
        if "\n\ta lv2:Parameter ;" in block:
            block = describe_parameter(tidy_parameter(block), rows)
        block = block.replace("\ta lv2:InstrumentPlugin ;", "\ta lv2:InstrumentPlugin , doap:Project ;")
        block = re.sub(r"\n\t\tfoaf:mbox <> ;", "", block)
        out.append(block)
    return size_atom_ports("\n\n".join(out))


def list_items(text, predicate):
    """The items of `\\tpredicate\\n\\t\\tA ,\\n\\t\\tB ;` and the span of that list in text."""
    m = re.search(r"\n\t" + re.escape(predicate) + r"\n((?:\t\t[^\n]*\n)*?\t\t[^\n]*;)", text)
    if not m:
        return None, None
    items = [line.strip().rstrip(",;").strip() for line in m.group(1).split("\n")]
    return items, m.span(1)


def write_list(items):
    return " ,\n".join("\t\t" + item for item in items) + " ;"


def tidy_ui(text):
    moves = [("lv2:extensionData", "lv2:optionalFeature", "ui:noUserResize"),
             ("lv2:optionalFeature", "lv2:extensionData", "opts:interface")]
    for source, target, item in moves:
        items, span = list_items(text, source)
        if items is None or item not in items:
            continue
        items.remove(item)
        text = text[:span[0]] + write_list(items) + text[span[1]:]
        wanted, span = list_items(text, target)
        if wanted is not None and item not in wanted:
            wanted.append(item)
            text = text[:span[0]] + write_list(wanted) + text[span[1]:]
    return text


def tidy_manifest(text):
    m = re.search(r"state:state \[ <([^>]+:Program)> ", text)
    if not m or ("<%s>\n\ta rdf:Property" % m.group(1)) in text:
        return text
    if "@prefix rdf:" not in text:
        text = "@prefix rdf:   <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n" + text
    return text.rstrip("\n") + (
        "\n\n<%s>\n\ta rdf:Property ;\n\trdfs:label \"Program\" ;\n"
        "\trdfs:comment \"The factory program a preset loads.\" ;\n\trdfs:range xsd:int .\n" % m.group(1))


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write("usage: tidy_lv2_ttl.py BUNDLE_DIR [KESTIL_RENDER | PARAMS.tsv]\n")
        return 2
    bundle = pathlib.Path(sys.argv[1])
    rows = read_table(sys.argv[2]) if len(sys.argv) == 3 else {}
    for name, tidy in (("dsp.ttl", lambda t: tidy_dsp(t, rows)), ("ui.ttl", tidy_ui),
                       ("manifest.ttl", tidy_manifest)):
        path = bundle / name
        if not path.is_file():
            sys.stderr.write("tidy_lv2_ttl.py: no %s in %s\n" % (name, bundle))
            return 1
        text = path.read_text(encoding="utf-8")
        tidied = tidy(text)
        if tidied != text:
            path.write_text(tidied, encoding="utf-8")
    return 0


if __name__ == "__main__":
    sys.exit(main())
