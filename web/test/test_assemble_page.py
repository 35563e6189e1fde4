#!/usr/bin/env python3
"""The page build escapes every text it embeds: a style sheet, examples,
engine and script that hold "</script", "<script", "<!--" and "</style" in
any case give a page whose elements end where the template ends them, and
whose scripts, run by node where it is installed, hold exactly the texts
given."""

import json
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
from html.parser import HTMLParser

HERE = pathlib.Path(__file__).resolve().parent
ASSEMBLE = HERE.parent / "assemble_page.py"

# Each hostile text once in lower case, once in upper case, and in a
# comparison where "script" is an identifier.
HOSTILE = ["</script><script>alert(1)</script>", "</SCRIPT >", "<!-- <script>", "<ScRiPt src=x>", "-->"]

TEMPLATE = """<!DOCTYPE html>
<html><head><title>t</title><style>
/*@STYLE@*/
</style></head><body><p>v @VERSION@</p>
<script>
/*@EXAMPLES@*/
</script>
<script>
/*@ENGINE@*/
</script>
<script>
/*@APP@*/
</script>
</body></html>
"""

ENGINE = "var engineTexts = " + json.dumps(HOSTILE) + ";\nvar engineRegex = /<\\/script>|<script/i;\n"
APP = ("var appTexts = " + json.dumps(HOSTILE) + ";\nvar scriptLength = 3, i = 2;\n"
       "var comparison = i<scriptLength;\nvar template = `</script>${i}<!--`;\n")
STYLE = "p::after { content: \"</style><script>alert(1)</script>\"; }\n/* </STYLE> */\n"
TITLE = "Hostile </script><!--<script> title"


class Elements(HTMLParser):
    """The elements as a browser's tokenizer sees them, with the text of
    each script and style element."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.opened = []
        self.texts = []
        self._inside = None

    def handle_starttag(self, tag, attrs):
        self.opened.append(tag)
        if tag in ("script", "style"):
            self._inside = tag
            self.texts.append((tag, ""))

    def handle_endtag(self, tag):
        if tag == self._inside:
            self._inside = None

    def handle_data(self, data):
        if self._inside is not None:
            tag, text = self.texts[-1]
            self.texts[-1] = (tag, text + data)


class PageAssembly(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.work = pathlib.Path(tempfile.mkdtemp())
        page, examples = cls.work / "page", cls.work / "examples"
        page.mkdir()
        examples.mkdir()
        (page / "index.html").write_text(TEMPLATE, encoding="utf-8")
        (page / "style.css").write_text(STYLE, encoding="utf-8")
        (page / "app.js").write_text(APP, encoding="utf-8")
        (cls.work / "engine.js").write_text(ENGINE, encoding="utf-8")
        (examples / "README.md").write_text(
            "| file | material | source | code |\n|---|---|---|---|\n"
            "| HOSTILE.TRV | Quartz </script><!-- <SCRIPT>, card | PDF <b> & co | 2 |\n", encoding="utf-8")
        (examples / "HOSTILE.TRV").write_bytes(b"x\n")
        (examples / "OTHER.TRV").write_bytes((TITLE + "\n1.54 173\n").encode("utf-8"))
        cls.out = cls.work / "index.html"
        subprocess.run([sys.executable, str(ASSEMBLE), "--engine", str(cls.work / "engine.js"), "--examples",
                        str(examples), "--page", str(page), "--version", "1.0<b>", "--out", str(cls.out)],
                       check=True)
        cls.html = cls.out.read_text(encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.work)

    def test_every_element_ends_where_the_template_ends_it(self):
        parsed = Elements()
        parsed.feed(self.html)
        self.assertEqual(["html", "head", "title", "style", "body", "p", "script", "script", "script"], parsed.opened)
        ends = {"script": ("</script", "<script", "<!--"), "style": ("</style",)}
        for tag, text in parsed.texts:
            for forbidden in ends[tag]:
                self.assertNotIn(forbidden, text.lower(), f"{forbidden} left in a {tag} element")
        self.assertIn("v 1.0&lt;b&gt;", self.html)

    def test_the_scripts_hold_the_texts_given(self):
        node = shutil.which("node") or shutil.which("nodejs")
        if node is None:
            self.skipTest("node is not installed")
        scripts = re.findall(r"<script>\n(.*?)\n</script>", self.html, flags=re.S)
        self.assertEqual(3, len(scripts))
        program = ("var window = {};\n" + "\n".join(scripts) + "\nconsole.log(JSON.stringify({examples: "
                   "window.COHENCELL_EXAMPLES, engineTexts, engineRegex: ['</script>', '<SCRIPT', '<scrip'].map(t => "
                   "engineRegex.test(t)), appTexts, comparison, "
                   "template}));\n")
        result = subprocess.run([node, "-e", program], capture_output=True, text=True, check=True)
        got = json.loads(result.stdout)
        self.assertEqual(HOSTILE, got["engineTexts"])
        self.assertEqual(HOSTILE, got["appTexts"])
        self.assertEqual([True, True, False], got["engineRegex"])
        self.assertTrue(got["comparison"])
        self.assertEqual("</script>2<!--", got["template"])
        labels = {e["name"]: e["label"] for e in got["examples"]}
        self.assertEqual("Quartz </script><!-- <SCRIPT>, PDF <b> & co", labels["HOSTILE.TRV"])
        self.assertEqual(TITLE, labels["OTHER.TRV"])


if __name__ == "__main__":
    unittest.main()
