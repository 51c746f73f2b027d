"""docs/python.md: every complete example on the page (a ```python block
followed by a ```text block) runs in a fresh interpreter and prints what the
page shows."""
import os
import re
import sys
import unittest

from vantotest import run_python

PAGE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "python.md")


def examples(text):
    """(title, code, output) of each example of the page."""
    found = []
    title = None
    pos = 0
    block = re.compile(r"^```(\w+)\n(.*?)^```$", re.M | re.S)
    blocks = list(block.finditer(text))
    for i, m in enumerate(blocks):
        if m.group(1) != "python":
            continue
        heads = re.findall(r"^## (.*)$", text[pos:m.start()], re.M)
        title = heads[-1] if heads else title
        pos = m.start()
        nxt = blocks[i + 1] if i + 1 < len(blocks) else None
        gap = text[m.end():nxt.start()] if nxt else "x"
        if nxt is None or nxt.group(1) != "text" or gap.strip():
            raise AssertionError("the example under %r has no output block right after it" % title)
        found.append((title, m.group(2), nxt.group(2)))
    return found


class Guide(unittest.TestCase):
    @unittest.skipIf(sys.version_info[0] < 3, "SKIPPED: the page's examples are written for Python 3")
    def test_examples_print_what_the_page_shows(self):
        with open(PAGE) as f:
            found = examples(f.read())
        self.assertEqual(len(found), 5)
        for title, code, output in found:
            rc, out, err = run_python(code)
            self.assertEqual((rc, out), (0, output), "%s\n%s" % (title, err))
            self.assertEqual(err, "", title)


if __name__ == "__main__":
    unittest.main()
