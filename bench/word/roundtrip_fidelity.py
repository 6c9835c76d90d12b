#!/usr/bin/env python3
"""What a Word -> Docs -> Word round trip keeps, measured with LibreOffice.

Every Word file of the corpus (or of the folders given) is converted to a
Docs file and back with docsconv. LibreOffice then converts the originals and
the written files in one run per format (a private profile): to .docx, where
pictures, fields, tables, rows, cells, text boxes, hyperlinks, list
paragraphs, paragraphs and words are counted, and to PDF, whose text
pdftotext lays out so the lines of both files can be compared.

Printed: the files refused by the reader (with docsconv's reason), per feature
the share the written files keep (sum over files of min(original, written)
over the sum of the originals; words as a multiset), the files losing most,
and the layout similarity per file (twice the lines in common, in order, over
the lines of both) with the median and the files below 0.9.

Usage: roundtrip_fidelity.py [--bin BUILD/bin] [--keep DIR] [--details] [FOLDER...]
It takes a few minutes: LibreOffice renders every file twice.
"""
import argparse
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
DEFAULT_CORPUS = os.path.normpath(os.path.join(SOURCE, "..", "shared", "corpus", "word"))

# Feature: a pattern counted in word/document.xml of the .docx.
FEATURES = collections.OrderedDict([
    ("pictures", r"<pic:pic\b|<v:imagedata\b"),
    ("fields", r'<w:fldChar w:fldCharType="begin"|<w:fldSimple\b'),
    ("tables", r"<w:tbl>"),
    ("rows", r"<w:tr\b"),
    ("cells", r"<w:tc>"),
    ("text boxes", r"<w:txbxContent>"),
    ("hyperlinks", r"<w:hyperlink\b"),
    ("list paragraphs", r'<w:numPr>(?:<w:ilvl w:val="\d+"/>)?<w:numId w:val="[1-9]'),
    ("paragraphs", r"<w:p\b"),
])
LOW_FIGURE = 0.9


def counts(docx):
    with zipfile.ZipFile(docx) as z:
        xml = z.read("word/document.xml").decode("utf-8", "replace")
    # Text boxes appear twice (DrawingML and VML fallback): keep one.
    xml = re.sub(r"<mc:Fallback>.*?</mc:Fallback>", "", xml, flags=re.S)
    found = {name: len(re.findall(pattern, xml)) for name, pattern in FEATURES.items()}
    # A word may be cut into runs: join a paragraph's runs as they are.
    text = " ".join("".join(re.findall(r"<w:t(?: [^>]*)?>([^<]*)</w:t>", paragraph))
                    for paragraph in xml.split("</w:p>"))
    found["words"] = collections.Counter(text.split())
    return found


def layout_lines(pdf):
    try:
        out = subprocess.run(["pdftotext", "-layout", pdf, "-"], capture_output=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError):
        return None
    lines = []
    for line in out.decode("utf-8", "replace").split("\n"):
        line = line.replace("\f", "").rstrip(" \r")
        if line:
            lines.append(line)
    return lines


def similarity(a, b):
    if not a and not b:
        return 1.0
    row = [0] * (len(b) + 1)
    for x in a:
        nxt = [0] * (len(b) + 1)
        for j, y in enumerate(b):
            nxt[j + 1] = row[j] + 1 if x == y else max(nxt[j], row[j + 1])
        row = nxt
    return 2.0 * row[len(b)] / (len(a) + len(b))


def libreoffice(files, fmt, out_dir, profile):
    os.makedirs(out_dir, exist_ok=True)
    command = ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--convert-to", fmt,
               "--outdir", out_dir] + files
    subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=3600)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--bin", default=os.path.join(SOURCE, "build", "bin"), help="folder holding docsconv")
    parser.add_argument("--keep", help="work in this folder and keep it")
    parser.add_argument("--details", action="store_true", help="print every file's counts")
    parser.add_argument("folders", nargs="*", default=[DEFAULT_CORPUS])
    args = parser.parse_args()

    docsconv = os.path.join(args.bin, "docsconv")
    if not os.access(docsconv, os.X_OK):
        sys.exit("docsconv not found in " + args.bin)
    if shutil.which("soffice") is None or shutil.which("pdftotext") is None:
        sys.exit("soffice (LibreOffice) and pdftotext (poppler-utils) are needed")
    work = args.keep or tempfile.mkdtemp(prefix="qv_roundtrip_")
    os.makedirs(os.path.join(work, "in"), exist_ok=True)
    env = dict(os.environ, PAPYRINE_HOME=os.path.join(work, "home"), SOURCE_DATE_EPOCH="0")

    files = sorted(os.path.join(f, n) for f in args.folders for n in os.listdir(f)
                   if os.path.isfile(os.path.join(f, n)))
    names, refused, batch = {}, [], []
    for path in files:
        stem = str(len(names))
        docs = os.path.join(work, stem + ".mwd")
        run = subprocess.run([docsconv, "word2docs", path, docs], capture_output=True, env=env)
        if run.returncode != 0:
            refused.append((os.path.basename(path), run.stderr.decode("utf-8", "replace").strip()))
            continue
        original = os.path.join(work, "in", "o" + stem + ".doc")
        written = os.path.join(work, "in", "w" + stem + ".doc")
        run = subprocess.run([docsconv, "docs2word", docs, written], capture_output=True, env=env)
        if run.returncode != 0:
            print("written back with a failure:", os.path.basename(path), run.stderr.decode().strip())
            continue
        shutil.copyfile(path, original)
        names[stem] = os.path.basename(path)
        batch += [original, written]

    print("files %d, refused %d" % (len(files), len(refused)))
    for name, reason in refused:
        print("  refused %-60s %s" % (name, reason))

    profile = os.path.join(work, "profile")
    libreoffice(batch, "docx", os.path.join(work, "docx"), profile)
    libreoffice(batch, "pdf", os.path.join(work, "pdf"), profile)

    kept = collections.defaultdict(int)
    total = collections.defaultdict(int)
    losses = collections.defaultdict(list)
    figures = []
    for stem, name in sorted(names.items(), key=lambda item: item[1]):
        o_docx = os.path.join(work, "docx", "o" + stem + ".docx")
        w_docx = os.path.join(work, "docx", "w" + stem + ".docx")
        if os.path.exists(o_docx):
            o = counts(o_docx)
            w = counts(w_docx) if os.path.exists(w_docx) else {k: 0 if k != "words" else collections.Counter()
                                                               for k in list(FEATURES) + ["words"]}
            for feature in list(FEATURES) + ["words"]:
                if feature == "words":
                    have, keep = sum(o[feature].values()), sum((o[feature] & w[feature]).values())
                else:
                    have, keep = o[feature], min(o[feature], w[feature])
                total[feature] += have
                kept[feature] += keep
                if have > keep:
                    losses[feature].append((have - keep, name))
            if args.details:
                print("  %-60s %s" % (name, " ".join(
                    "%s %d/%d" % (f, (sum(w[f].values()) if f == "words" else w[f]),
                                  (sum(o[f].values()) if f == "words" else o[f])) for f in list(FEATURES) + ["words"])))
        o_pdf = os.path.join(work, "pdf", "o" + stem + ".pdf")
        w_pdf = os.path.join(work, "pdf", "w" + stem + ".pdf")
        a = layout_lines(o_pdf) if os.path.exists(o_pdf) else None
        if a is not None:
            b = layout_lines(w_pdf) if os.path.exists(w_pdf) else []
            figures.append((similarity(a, b or []), name))

    print("\nkept by the round trip (counted in LibreOffice's .docx of both files)")
    for feature in list(FEATURES) + ["words"]:
        if total[feature] == 0:
            continue
        worst = sorted(losses[feature], reverse=True)[:3]
        print("  %-16s %6d of %6d  %5.1f %%   most lost: %s" % (
            feature, kept[feature], total[feature], 100.0 * kept[feature] / total[feature],
            ", ".join("%s (%d)" % (n, d) for d, n in worst) or "-"))

    print("\nlayout line similarity (LibreOffice PDF, pdftotext -layout)")
    for figure, name in sorted(figures):
        if figure < LOW_FIGURE:
            print("  %-60s %.3f" % (name, figure))
    if figures:
        print("files %d, median %.3f, below %.1f: %d" % (
            len(figures), statistics.median(f for f, _ in figures), LOW_FIGURE,
            sum(1 for f, _ in figures if f < LOW_FIGURE)))
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
