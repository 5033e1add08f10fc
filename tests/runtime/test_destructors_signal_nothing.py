"""A destructor tells nothing of the half-destroyed object it takes apart:
while the object is still whole it may tell of its going (a signal its
listeners take to forget it, a job's cancel()), but once it has begun to
take itself apart (deleted or reset a part) it blocks its signals before
it calls anything of its own that emits (a setter, a virtual function).
The family is found in the sources of core/ and server/: every destructor
that emits, or calls a member function of its class or of a base class
that emits."""
import os
import re

import pytest

REPO = os.path.join(os.path.dirname(__file__), "..", "..")
ROOTS = ("core", "server")

DEFINITION = re.compile(r"^(?:[\w:<>*&,\s]+?\s+[*&]?)?(\w+)::(~?\w+)\s*\([^;{}]*\)\s*(?:const\s*)?(?:override\s*)?\{", re.M)
INLINE_DESTRUCTOR = re.compile(r"^\s*(?:virtual\s+)?~(\w+)\s*\(\s*\)\s*(?:override\s*)?\{", re.M)
CLASS = re.compile(r"^class\s+(?:\w+_EXPORT\s+)?(\w+)\s*(?:final\s*)?:\s*([^{;]+)\{", re.M)
CALL = re.compile(r"(?<![\w.>:~])(?:this->)?(\w+)\s*\(")


def sources():
    for root in ROOTS:
        for folder, _, names in os.walk(os.path.join(REPO, root)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    path = os.path.join(folder, name)
                    with open(path, encoding="utf-8", errors="replace") as f:
                        yield os.path.relpath(path, REPO), f.read()


def body_at(text, brace):
    """The text from the brace at brace to its match, comments and strings left out."""
    depth = 0
    i = brace
    while i < len(text):
        c = text[i]
        if text.startswith("//", i):
            i = text.find("\n", i)
            if i < 0:
                break
            continue
        if text.startswith("/*", i):
            i = text.find("*/", i) + 2
            continue
        if c == '"':
            i += 1
            while i < len(text) and text[i] != '"':
                i += 2 if text[i] == "\\" else 1
        elif c == "{":
            depth += 1
        elif c == "}":
            depth -= 1
            if depth == 0:
                return text[brace:i + 1]
        i += 1
    return text[brace:]


def strip(body):
    body = re.sub(r"\b(?:SLOT|SIGNAL)\s*\((?:[^()]|\([^()]*\))*\)", "", body)
    body = re.sub(r"//[^\n]*", "", body)
    body = re.sub(r"/\*.*?\*/", "", body, flags=re.S)
    return re.sub(r'"(?:\\.|[^"\\])*"', '""', body)


def scan():
    """(members {class: {name: body}}, bases {class: [base]}, destructors [(file, class, body)])."""
    members, bases, destructors = {}, {}, []
    for path, text in sources():
        for m in CLASS.finditer(text):
            bases[m.group(1)] = re.findall(r"(?:public|protected|private)\s+(\w+)", m.group(2))
        for m in DEFINITION.finditer(text):
            cls, name = m.group(1), m.group(2)
            body = strip(body_at(text, m.end() - 1))
            if name == "~" + cls:
                destructors.append((path, cls, body))
            else:
                members.setdefault(cls, {}).setdefault(name, "")
                members[cls][name] += body
        if path.endswith(".h"):
            for m in INLINE_DESTRUCTOR.finditer(text):
                destructors.append((path, m.group(1), strip(body_at(text, m.end() - 1))))
    return members, bases, destructors


def emitting_members(members, bases):
    """{class: names of its own and its bases' member functions that emit, directly or through another}."""
    def lineage(cls, seen=()):
        if cls in seen:
            return []
        out = [cls]
        for b in bases.get(cls, []):
            out += lineage(b, seen + (cls,))
        return out

    out = {}
    for cls in set(members) | set(bases):
        family = {}
        for c in lineage(cls):
            for name, body in members.get(c, {}).items():
                family.setdefault(name, body)
        emitting = {n for n, b in family.items() if re.search(r"\bemit\s", b)}
        while True:
            more = {n for n, b in family.items() if n not in emitting and any(c in emitting for c in CALL.findall(b))}
            if not more:
                break
            emitting |= more
        out[cls] = emitting
    return out


def signalling(body, emitting):
    """Offsets in a destructor's body where it emits or calls a member that emits."""
    spots = [m.start() for m in re.finditer(r"\bemit\s", body)]
    spots += [m.start() for m in CALL.finditer(body) if m.group(1) in emitting]
    return sorted(spots)


# A statement that takes a part of the object apart.
TEARDOWN = re.compile(r"\bdelete\b|\bqDeleteAll\s*\(|\w\s*=\s*nullptr|\.reset\s*\(|\bclear\s*\(\s*\)")


def whole_until(body):
    """Where a destructor begins to take its object apart."""
    m = TEARDOWN.search(body)
    return m.start() if m else len(body)


def family():
    members, bases, destructors = scan()
    emitting = emitting_members(members, bases)
    out = []
    for path, cls, body in destructors:
        spots = signalling(body, emitting.get(cls, set()))
        if spots:
            out.append((path, cls, body, spots))
    return out


def test_the_family_is_found():
    names = {cls for _, cls, _, _ in family()}
    # The vector layer announces its going and then resets its renderer,
    # which would emit.
    assert "OrvVectorLayer" in names, names


@pytest.mark.parametrize("path, cls, body, spots", family(), ids=lambda v: v if isinstance(v, str) and v.startswith("Orv") else "")
def test_a_destructor_blocks_its_signals_before_it_signals(path, cls, body, spots):
    start = whole_until(body)
    late = [s for s in spots if s >= start]
    if not late:
        return
    blocked = re.search(r"\bblockSignals\s*\(\s*true\s*\)", body)
    assert blocked and blocked.start() < late[0], "%s: ~%s signals once taken apart: %s" % (
        path, cls, body[late[0]:late[0] + 80])
