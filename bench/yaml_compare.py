"""Compare libyaml and libfyaml behind the frontmatter reader and writer.

    python bench/yaml_compare.py SUITE_DIR [--probe build/dev/bench/yaml_probe]
                                 [--scan /tmp/vault100k --repeat 5] [--list]

Build the probe first (cmake --build build/dev --target yaml_probe; it needs
libfyaml-dev). Each comparison reads through the same tree builder and
frontmatter framing, with libyaml alone, libfyaml alone, and this system's
reader ("lorewood": libyaml with the YAML 1.2 rewrites of yaml12_compat.h):

1. The YAML test suite (github.com/yaml/yaml-test-suite, data branch): every
   case holding one document is framed as a node file, read with each library,
   and checked: a valid document must be accepted with the value of its
   in.json; an invalid one must be refused. A root block mapping gets id and
   type keys in front; any other document is nested, indented, under a key.
   Cases that cannot be framed (several documents, directives, a line starting
   with "---" or "..." inside the document) are counted apart.
2. A few frontmatter texts people write by hand that the suite does not cover.
3. Generated frontmatter (scalar styles, block scalars, flow collections, tabs,
   comments): the documents both libraries accept but read differently. The
   suite cannot say who is right there; the examples printed can be checked
   against the YAML 1.2 rules by hand.
4. With --scan: the time to frame and read the frontmatter of every node file
   under a root (files loaded into memory first), the readers alternating in
   one process; medians and their ratios.
5. The writer: strings written as {k: string} by each library's emitter and by
   this system's writer; whether the text reads back as the same string, and
   whether it escapes characters that could be written as they are.
"""

import argparse
import json
import math
import os
import random
import statistics
import subprocess
import sys

BACKENDS = ("libyaml", "libfyaml", "lorewood")
HEADER = "id: suite\ntype: case\n"

HAND_WRITTEN = {
    "tab-only blank line between keys": (
        "---\nid: a\ntype: note\n\t\ntags: [x]\n---\n",
        {"id": "a", "type": "note", "tags": ["x"]},
    ),
    "raw U+2028 in a plain value": (
        "---\nid: a\ntype: note\ntitle: one\u2028two\n---\n",
        {"id": "a", "type": "note", "title": "one\u2028two"},
    ),
    "literal block as the last key": (
        "---\nid: a\ntype: note\nnote: |\n  line\n---\n",
        {"id": "a", "type": "note", "note": "line\n"},
    ),
    "kept line feeds of |+": (
        "---\nid: a\ntype: note\nnote: |+\n  line\n\n---\n",
        {"id": "a", "type": "note", "note": "line\n\n"},
    ),
    "trailing spaces after the last value": (
        "---\nid: a\ntype: note\ntitle: x   \n---\n",
        {"id": "a", "type": "note", "title": "x"},
    ),
    "comment and tab before a value": (
        "---\nid: a # the id\ntype:\tnote\n---\n",
        {"id": "a", "type": "note"},
    ),
    "CRLF line ends": (
        "---\r\nid: a\r\ntype: note\r\ntags:\r\n  - x\r\n---\r\n",
        {"id": "a", "type": "note", "tags": ["x"]},
    ),
    "one-line JSON frontmatter": (
        '---\n{"id": "a", "type": "note", "tags": ["x", "y"]}\n---\n',
        {"id": "a", "type": "note", "tags": ["x", "y"]},
    ),
    "emoji and CJK": (
        "---\nid: a\ntype: note\ntitle: \U0001f680 \u65e5\u672c\n---\n",
        {"id": "a", "type": "note", "title": "\U0001f680 \u65e5\u672c"},
    ),
    "tab inside a plain value": (
        "---\nid: a\ntype: note\ntitle: a\tb\n---\n",
        {"id": "a", "type": "note", "title": "a\tb"},
    ),
    "tab-only blank line inside a list": (
        "---\nid: a\ntype: note\ntags:\n  - x\n\t\n  - y\n---\n",
        {"id": "a", "type": "note", "tags": ["x", "y"]},
    ),
    "raw U+2028 and U+0085 inside quotes": (
        "---\nid: a\ntype: note\nt: 'one\u2028two'\nu: \"a\u0085b\"\n---\n",
        {"id": "a", "type": "note", "t": "one\u2028two", "u": "a\u0085b"},
    ),
    "literal block whose first line starts with a tab": (
        "---\nid: a\ntype: note\ncode: |\n  \tif x:\n  \t\ty()\n---\n",
        {"id": "a", "type": "note", "code": "\tif x:\n\t\ty()\n"},
    ),
    "tab after a list dash": (
        "---\nid: a\ntype: note\ntags:\n-\tx\n---\n",
        {"id": "a", "type": "note", "tags": ["x"]},
    ),
}

WRITER_STRINGS = [
    "rocket \U0001f680 launch",
    "line one \U0001f680\n\tindented with a tab\nend",
    "a\tb",
    "caf\u00e9 \u65e5\u672c",
    "trailing space ",
    "carriage\rreturn",
    "a\nb\n",
    "x\n---\ny",
    "it's",
    "123",
]


GENERATED_VALUES = [
    "alpha", "a b", "x:y", "\u00e9 \U0001f680", "12", "true", "a\tb", "'it''s'", "'''q'''",
    "'a''''b'", "''''", "'x\n  y'", '"a\\tb\\u00e9"', '"x\n\n  y"', '"\\U0001F680"',
    "[a, 'b', \"c\"]", "{k: v, j: [1]}", "[]", "first\n  second", "first\n\n  second",
    "|\n  a\n  \tb", "|+\n  a\n\n", "|-\n  a\n   b", ">\n  a\n  b", ">\n  a\n\n   b",
    ">-\n  a\n \n  \tc", "|2\n   a\n   \n", "|\n", ">+\n", "|1-\n  x", "\n- a\n- 'b'",
    "\n  - x\n  - [y]", "&an x", "!t y",
]  # fmt: skip


def generated_documents(count, seed=7):
    """Frontmatter texts built from GENERATED_VALUES, the same for every run."""
    rng = random.Random(seed)
    docs = []
    for _ in range(count):
        text = "id: a\ntype: t\n"
        for k in range(rng.randint(1, 4)):
            value = rng.choice(GENERATED_VALUES)
            sep = "" if value.startswith("\n") else rng.choice([" ", "  ", "\t", " \t"])
            text += f"key{k}:{sep}{value}\n"
            extra = rng.choice(["", "", "", "\t", "  ", "# c", "  # c"])
            if extra:
                text += extra + "\n"
        docs.append(text)
    return docs


def read_text(path):
    with open(path, "rb") as handle:
        return handle.read().decode("utf-8")


def case_dirs(suite):
    for name in sorted(os.listdir(suite)):
        folder = os.path.join(suite, name)
        if not os.path.isdir(folder):
            continue
        if os.path.exists(os.path.join(folder, "in.yaml")):
            yield name, folder
        else:
            for sub in sorted(os.listdir(folder)):
                if os.path.exists(os.path.join(folder, sub, "in.yaml")):
                    yield f"{name}/{sub}", os.path.join(folder, sub)


def is_blank_or_comment(line):
    stripped = line.strip(" \t\r")
    return stripped == "" or stripped.startswith("#")


def marker_content(line):
    """What follows a "---" or "..." marker on its line, comments aside."""
    rest = line[3:].strip(" \t\r")
    return "" if rest.startswith("#") else rest


def document_text(text, events, valid):
    """The document's text without its "---" and "..." markers, or None when the
    case cannot stand as frontmatter. In an invalid case the marker's own line
    may be the fault, so a marker followed by content makes it not framable."""
    if sum(1 for e in events if e.startswith("+DOC")) != 1:
        return None
    lines = text.split("\n")
    if any(line.startswith("%") for line in lines):
        return None
    if any(e.startswith("+DOC ---") for e in events):
        start = next((k for k, line in enumerate(lines) if line.startswith("---")), None)
        if start is None or not all(is_blank_or_comment(x) for x in lines[:start]):
            return None
        if not valid and marker_content(lines[start]):
            return None
        lines = [lines[start][3:]] + lines[start + 1 :]
    if any(e.startswith("-DOC ...") for e in events):
        end = next((k for k, line in enumerate(lines) if line.startswith("...")), None)
        if end is None or not all(is_blank_or_comment(x) for x in lines[end + 1 :]):
            return None
        if not valid and marker_content(lines[end]):
            return None
        lines = lines[:end]
    if any(line.startswith(("---", "...")) for line in lines):
        return None
    return "\n".join(lines)


def root_event(events):
    after = False
    for event in events:
        if after:
            return event
        after = event.startswith("+DOC")
    return None


def frame(text, events, expected, valid):
    """(node file text, key holding the document or None) for a case."""
    doc = document_text(text, events, valid)
    if doc is None:
        return None
    first = next((line for line in doc.split("\n") if not is_blank_or_comment(line)), "")
    plain_root_map = root_event(events) == "+MAP" and not first.startswith((" ", "\t"))
    clashes = isinstance(expected, dict) and ("id" in expected or "type" in expected)
    if not doc.endswith("\n"):
        doc += "\n"
    if plain_root_map and not clashes:
        return "---\n" + HEADER + doc + "---\n", None
    nested = "\n".join(("  " + line) if line else "" for line in doc.split("\n"))
    return "---\n" + HEADER + "doc:\n" + nested + "---\n", "doc"


def load_json_docs(path):
    if not os.path.exists(path):
        return None
    decoder = json.JSONDecoder()
    text, docs, pos = read_text(path), [], 0
    while True:
        while pos < len(text) and text[pos].isspace():
            pos += 1
        if pos >= len(text):
            return docs
        value, pos = decoder.raw_decode(text, pos)
        docs.append(value)


def key_text(key):
    if isinstance(key, str):
        return key
    if key is None:
        return ""
    if isinstance(key, bool):
        return "true" if key else "false"
    if isinstance(key, dict) and "float" in key:
        return str(key["float"])
    return json.dumps(key)


def same(got, want):
    """Whether a probe value equals a JSON value under the YAML 1.2 core schema."""
    if isinstance(got, dict) and "float" in got:
        if isinstance(want, bool) or not isinstance(want, (int, float)):
            return False
        value = got["float"]
        if isinstance(value, str):
            return False
        return math.isclose(value, want, rel_tol=1e-12, abs_tol=0.0)
    if isinstance(got, dict) and "pairs" in got:
        if not isinstance(want, dict) or len(got["pairs"]) != len(want):
            return False
        return all(key_text(k) in want and same(v, want[key_text(k)]) for k, v in got["pairs"])
    if isinstance(got, bool) or isinstance(want, bool):
        return got is want
    if isinstance(got, list):
        return isinstance(want, list) and len(got) == len(want) and all(map(same, got, want))
    if isinstance(got, int) and isinstance(want, float):
        return got == want
    return type(got) is type(want) and got == want


def strip_header(value, key):
    """The document part of a read frontmatter value."""
    if not (isinstance(value, dict) and "pairs" in value):
        return None
    pairs = value["pairs"]
    if key is not None:
        return next((v for k, v in pairs if k == key), None)
    return {"pairs": [p for p in pairs if p[0] not in ("id", "type")]}


def run_probe(probe, args, texts):
    payload = b"".join(str(len(b)).encode() + b"\n" + b for b in (t.encode("utf-8") for t in texts))
    out = subprocess.run([probe, *args], input=payload, capture_output=True, check=True).stdout
    return [json.loads(line) for line in out.decode("utf-8", "surrogateescape").split("\n") if line]


def suite_cases(suite):
    cases = []
    for name, folder in case_dirs(suite):
        try:
            text = read_text(os.path.join(folder, "in.yaml"))
        except UnicodeDecodeError:
            continue
        events = read_text(os.path.join(folder, "test.event")).splitlines()
        docs = load_json_docs(os.path.join(folder, "in.json"))
        expected = docs[0] if docs and len(docs) == 1 else None
        valid = not os.path.exists(os.path.join(folder, "error"))
        framed = frame(text, events, expected, valid)
        cases.append(
            {"name": name, "valid": valid, "framed": framed, "expected": expected, "docs": docs}
        )
    return cases


def score_suite(probe, cases):
    framable = [c for c in cases if c["framed"] is not None]
    texts = [c["framed"][0] for c in framable]
    results = {b: run_probe(probe, ["read", b], texts) for b in BACKENDS}
    scores = {}
    for backend in BACKENDS:
        s = {"refused_valid": [], "wrong_value": [], "accepted_invalid": [], "right": 0}
        for case, result in zip(framable, results[backend], strict=True):
            if not case["valid"]:
                if result["ok"]:
                    s["accepted_invalid"].append(case["name"])
                continue
            if not result["ok"]:
                s["refused_valid"].append((case["name"], result["error"]))
                continue
            if case["expected"] is None and case["docs"] is not None:
                continue  # no single JSON value to compare (an empty document)
            if case["docs"] is None:
                s["right"] += 1  # accepted; in.json cannot express the value
                continue
            if same(strip_header(result["value"], case["framed"][1]), case["expected"]):
                s["right"] += 1
            else:
                s["wrong_value"].append(case["name"])
        scores[backend] = s
    return framable, scores


def report_suite(suite, probe, show_list):
    cases = suite_cases(suite)
    framable, scores = score_suite(probe, cases)
    valid = sum(1 for c in framable if c["valid"])
    print(
        f"YAML test suite: {len(cases)} cases, {len(framable)} framed as frontmatter "
        f"({valid} valid, {len(framable) - valid} invalid), "
        f"{len(cases) - len(framable)} not framable"
    )
    for backend in BACKENDS:
        s = scores[backend]
        print(
            f"  {backend:9} valid refused {len(s['refused_valid']):3}, wrong value "
            f"{len(s['wrong_value']):3}, invalid accepted {len(s['accepted_invalid']):3}"
        )
        if show_list:
            for name, error in s["refused_valid"]:
                print(f"      refused {name}: {error}")
            for name in s["wrong_value"]:
                print(f"      wrong   {name}")
            for name in s["accepted_invalid"]:
                print(f"      accepts {name}")


def report_hand_written(probe):
    names = list(HAND_WRITTEN)
    texts = [HAND_WRITTEN[n][0] for n in names]
    results = {b: run_probe(probe, ["read", b], texts) for b in BACKENDS}
    print("Hand-written frontmatter:")
    for k, name in enumerate(names):
        marks = []
        for backend in BACKENDS:
            result = results[backend][k]
            if not result["ok"]:
                marks.append(f"{backend}: refused ({result['error']})")
            elif same(result["value"], HAND_WRITTEN[name][1]):
                marks.append(f"{backend}: right")
            else:
                marks.append(f"{backend}: WRONG {json.dumps(result['value'])}")
        print(f"  {name}: " + "; ".join(marks))


def report_differences(probe, count=6000, shown=4):
    docs = generated_documents(count)
    texts = ["---\n" + d + "---\n" for d in docs]
    results = {b: run_probe(probe, ["read", b], texts) for b in BACKENDS}
    ok = [k for k in range(count) if results["libyaml"][k]["ok"] and results["libfyaml"][k]["ok"]]
    differ = [k for k in ok if results["libyaml"][k]["value"] != results["libfyaml"][k]["value"]]
    product = [
        k
        for k in range(count)
        if results["libyaml"][k]["ok"] and results["lorewood"][k] != results["libyaml"][k]
    ]
    print(
        f"Generated frontmatter: {count} documents, {len(ok)} read by both libraries, "
        f"{len(differ)} of those read differently; this system's reader differs from "
        f"libyaml on {len(product)} of the documents libyaml reads"
    )
    for k in differ[:shown]:
        want = dict((p[0], p[1]) for p in results["libyaml"][k]["value"]["pairs"])
        got = dict((p[0], p[1]) for p in results["libfyaml"][k]["value"]["pairs"])
        key = next(key for key in want if want[key] != got.get(key))
        print(f"  {key}: {docs[k].split(key + ':', 1)[1].split(chr(10) + 'key')[0]!r}")
        print(f"    libyaml  {want[key]!r}\n    libfyaml {got.get(key)!r}")


def report_scan(probe, root, repeat):
    out = subprocess.run(
        [probe, "scan", root, str(repeat)], capture_output=True, text=True, check=True
    ).stdout
    runs = json.loads(out)
    medians = {b: statistics.median(runs[b]) for b in BACKENDS}
    print(f"Frontmatter scan of {runs['files']} files, median of {repeat}:")
    for backend in BACKENDS:
        if min(runs[backend]) < 0:
            print(f"  {backend:9} a frontmatter failed to read")
        else:
            print(f"  {backend:9} {medians[backend]:.3f} s")
    for backend in BACKENDS[1:]:
        print(f"  {backend} / libyaml: {medians[backend] / medians['libyaml']:.2f}")


def report_writer(probe):
    results = run_probe(probe, ["emit"], WRITER_STRINGS)
    writers = ("libyaml", "libfyaml", "lorewood")
    print("Writer output for {k: string}:")
    for k, string in enumerate(WRITER_STRINGS):
        print(f"  {string!r}")
        for w, result in zip(writers, results[3 * k : 3 * k + 3], strict=True):
            flag = "" if result["reads_back"] else "   <- DOES NOT READ BACK"
            print(f"    {w:9} {result['text']!r}{flag}")
    for w_index, w in enumerate(writers):
        rows = results[w_index::3]
        lost = sum(1 for r in rows if not r["reads_back"])
        escaped = sum(1 for r in rows if "\\U" in r["text"] or "\\t" in r["text"])
        print(f"  {w:9} strings not read back: {lost}, with \\U or \\t escapes: {escaped}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("suite")
    parser.add_argument("--probe", default="build/dev/bench/yaml_probe")
    parser.add_argument("--scan")
    parser.add_argument("--repeat", type=int, default=5)
    parser.add_argument("--list", action="store_true", help="name every case that differs")
    args = parser.parse_args()
    if not os.access(args.probe, os.X_OK):
        sys.exit(f"no probe at {args.probe}: cmake --build build/dev --target yaml_probe")
    report_suite(args.suite, args.probe, args.list)
    report_hand_written(args.probe)
    report_differences(args.probe)
    report_writer(args.probe)
    if args.scan:
        report_scan(args.probe, args.scan, args.repeat)


if __name__ == "__main__":
    main()
