#!/usr/bin/env python3
"""Writes the page as one self-contained index.html: the template with its
style sheet, the shipped examples, the engine (emscripten output with the
WebAssembly inlined) and the page script put in place of their markers."""

import argparse
import base64
import json
import pathlib
import re
import sys


def examples_table(examples_dir):
    """The examples the README of the examples folder lists, in its order,
    with their correction code; then the other .TRV files (code 2)."""
    listed = []
    readme = (examples_dir / "README.md").read_text(encoding="utf-8")
    for row in readme.splitlines():
        cells = [c.strip() for c in row.strip().strip("|").split("|")]
        if len(cells) >= 4 and re.fullmatch(r"[A-Z0-9_]+\.TRV", cells[0]) and cells[3].isdigit():
            material = cells[1].split(",")[0]
            listed.append((cells[0], f"{material}, {cells[2]}", int(cells[3])))
    if not listed:
        sys.exit("assemble_page.py: no example rows in " + str(examples_dir / "README.md"))
    names = {name for name, _, _ in listed}
    for path in sorted(examples_dir.glob("*.TRV")):
        if path.name not in names:
            title = path.read_bytes().split(b"\n", 1)[0].decode("latin-1").strip()
            listed.append((path.name, title, 2))
    return [
        {
            "name": name,
            "label": label,
            "code": code,
            "bytes": base64.b64encode((examples_dir / name).read_bytes()).decode("ascii"),
        }
        for name, label, code in listed
    ]


def inline_script(text):
    # Inside <script> only "</script" (any case) ends the element early.
    return re.sub(r"</(script)", r"<\\/\1", text, flags=re.IGNORECASE)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--engine", required=True, type=pathlib.Path)
    parser.add_argument("--examples", required=True, type=pathlib.Path)
    parser.add_argument("--page", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--out", required=True, type=pathlib.Path)
    args = parser.parse_args()

    page = (args.page / "index.html").read_text(encoding="utf-8")
    parts = {
        "/*@STYLE@*/": (args.page / "style.css").read_text(encoding="utf-8"),
        "/*@EXAMPLES@*/": "window.COHENCELL_EXAMPLES = "
        + json.dumps(examples_table(args.examples), indent=1)
        + ";",
        "/*@ENGINE@*/": inline_script(args.engine.read_text(encoding="utf-8")),
        "/*@APP@*/": inline_script((args.page / "app.js").read_text(encoding="utf-8")),
    }
    for marker, text in parts.items():
        if page.count(marker) != 1:
            sys.exit(f"assemble_page.py: {marker} must appear once in the template")
        page = page.replace(marker, text)
    page = page.replace("@VERSION@", args.version)
    args.out.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
