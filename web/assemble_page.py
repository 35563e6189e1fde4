#!/usr/bin/env python3
"""Writes the page as one self-contained index.html: the template with its
style sheet, the shipped examples, the engine (emscripten output with the
WebAssembly inlined) and the page script put in place of their markers."""

import argparse
import base64
import html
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


# Inside <script>, the HTML tokenizer ends the element at "</script" (any
# case) and enters states where a later "</script>" no longer ends it after
# "<!--" and "<script". Each is broken where it stands, by escapes that
# JavaScript reads as the same text in a string, a template, a regular
# expression and an identifier: the "s" of "script" as \u0073 (\u0053 for
# "S") and the "!" of "<!--" as \u0021. JSON is data: every "<" in it, which
# can only stand in a string, is \u003c. Inside <style> only "</style" ends
# the element; CSS reads "<\/style" in a string or a comment as the same.
SCRIPT_WORD = re.compile(r"<(/?)([sS])(?=[cC][rR][iI][pP][tT])")


def inline_script(text):
    text = SCRIPT_WORD.sub(lambda m: "<" + m.group(1) + "\\u%04x" % ord(m.group(2)), text)
    return text.replace("<!--", "<\\u0021--")


def inline_json(value):
    text = json.dumps(value, indent=1)
    for char, escape in (("<", "\\u003c"), (">", "\\u003e"), ("&", "\\u0026"),
                         ("\u2028", "\\u2028"), ("\u2029", "\\u2029")):
        text = text.replace(char, escape)
    return text


def inline_style(text):
    return re.sub(r"</(style)", r"<\\/\1", text, flags=re.IGNORECASE)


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
        "/*@STYLE@*/": inline_style((args.page / "style.css").read_text(encoding="utf-8")),
        "/*@EXAMPLES@*/": "window.COHENCELL_EXAMPLES = "
        + inline_json(examples_table(args.examples))
        + ";",
        "/*@ENGINE@*/": inline_script(args.engine.read_text(encoding="utf-8")),
        "/*@APP@*/": inline_script((args.page / "app.js").read_text(encoding="utf-8")),
    }
    for marker, text in parts.items():
        if page.count(marker) != 1:
            sys.exit(f"assemble_page.py: {marker} must appear once in the template")
        page = page.replace(marker, text)
    page = page.replace("@VERSION@", html.escape(args.version))
    args.out.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
