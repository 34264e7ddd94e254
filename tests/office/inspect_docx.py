#!/usr/bin/python3
"""Prints what a .docx holds, one fact a line, for the office tests:
P<TAB>text            a body paragraph (tab as \\t, line break as \\n, page break as \\f)
T<TAB>t<TAB>r<TAB>c1<US>c2...   row r of table t with its cell texts
PIC<TAB>n             pictures drawn inline in the body
EXTENT<TAB>cx<TAB>cy  size of each inline picture (EMU)
MEDIA<TAB>n           picture parts in the package
RUN<TAB>font<TAB>half-points   of every run that holds text
Reads the package with the standard library only."""
import sys
import zipfile
import xml.etree.ElementTree as ET

W = "{http://schemas.openxmlformats.org/wordprocessingml/2006/main}"
WP = "{http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing}"


def paragraph_text(p):
    out = []
    ppr = p.find(W + "pPr")
    if ppr is not None and ppr.find(W + "pageBreakBefore") is not None:
        out.append("\f")
    for run in p.iter(W + "r"):
        for el in run:
            if el.tag == W + "t":
                out.append(el.text or "")
            elif el.tag == W + "tab":
                out.append("\t")
            elif el.tag == W + "br":
                out.append("\f" if el.get(W + "type") == "page" else "\n")
    return "".join(out)


def escape(text):
    return text.replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n").replace("\f", "\\f")


def run_facts(root, styles_root):
    default_font, default_size = "", ""
    if styles_root is not None:
        rpr = styles_root.find(f"{W}docDefaults/{W}rPrDefault/{W}rPr")
        if rpr is not None:
            fonts = rpr.find(W + "rFonts")
            size = rpr.find(W + "sz")
            default_font = fonts.get(W + "ascii", "") if fonts is not None else ""
            default_size = size.get(W + "val", "") if size is not None else ""
    for r in root.iter(W + "r"):
        text = "".join(t.text or "" for t in r.iter(W + "t"))
        if not text.strip():
            continue
        rpr = r.find(W + "rPr")
        font, size = default_font, default_size
        if rpr is not None:
            fonts = rpr.find(W + "rFonts")
            sz = rpr.find(W + "sz")
            if fonts is not None and fonts.get(W + "ascii"):
                font = fonts.get(W + "ascii")
            if sz is not None:
                size = sz.get(W + "val", size)
        print(f"RUN\t{font}\t{size}")


def main(path):
    sys.stdout.reconfigure(encoding="utf-8")
    with zipfile.ZipFile(path) as package:
        root = ET.fromstring(package.read("word/document.xml"))
        styles = ET.fromstring(package.read("word/styles.xml")) if "word/styles.xml" in package.namelist() else None
        media = [n for n in package.namelist() if n.startswith("word/media/")]
    body = root.find(W + "body")
    table = 0
    for child in body:
        if child.tag == W + "p":
            print("P\t" + escape(paragraph_text(child)))
        elif child.tag == W + "tbl":
            for r, tr in enumerate(child.findall(W + "tr")):
                cells = ["".join(paragraph_text(p) for p in tc.findall(W + "p")) for tc in tr.findall(W + "tc")]
                print(f"T\t{table}\t{r}\t" + "\x1f".join(escape(c) for c in cells))
            table += 1
    print(f"PIC\t{sum(1 for _ in body.iter(WP + 'inline'))}")
    for inline in body.iter(WP + "inline"):
        extent = inline.find(WP + "extent")
        if extent is not None:
            print(f"EXTENT\t{extent.get('cx')}\t{extent.get('cy')}")
    print(f"MEDIA\t{len(media)}")
    run_facts(body, styles)


if __name__ == "__main__":
    main(sys.argv[1])
