import pytest
from PyQt5.QtXml import QDomDocument

from orvo._core import OrvStringReplacement as R, OrvStringReplacementCollection as C, OrvStringUtils as U


@pytest.mark.parametrize("a, b, case, distance", [
    ("kitten", "sitting", False, 3),
    ("flaw", "lawn", False, 2),
    ("Saturday", "sunday", False, 3),
    ("Saturday", "sunday", True, 4),
    ("", "abc", False, 3),
    ("same", "same", True, 0),
])
def test_levenshtein(a, b, case, distance):
    assert U.levenshteinDistance(a, b, case) == distance
    assert U.levenshteinDistance(b, a, caseSensitive=case) == distance


@pytest.mark.parametrize("a, b, case, distance", [
    ("karolin", "kathrin", False, 3),
    ("1011101", "1001001", False, 2),
    ("ABC", "abc", False, 0),
    ("ABC", "abc", True, 3),
    ("abc", "abcd", False, -1),
])
def test_hamming(a, b, case, distance):
    assert U.hammingDistance(a, b, caseSensitive=case) == distance


@pytest.mark.parametrize("a, b, case, common", [
    ("ABABC", "BABCA", False, "BABC"),
    ("Hello World", "yellow", False, "ello"),
    ("Hello World", "WORLD", False, "World"),
    ("Hello World", "WORLD", True, "W"),
    ("abc", "xyz", False, ""),
])
def test_longest_common_substring(a, b, case, common):
    assert U.longestCommonSubstring(a, b, case) == common


@pytest.mark.parametrize("word, code", [
    ("Robert", "R163"), ("Rupert", "R163"), ("Rubin", "R150"), ("Ashcraft", "A261"),
    ("Tymczak", "T522"), ("Pfister", "P236"), ("Honeyman", "H555"), ("a", "A000"), ("123", ""),
])
def test_soundex(word, code):
    assert U.soundex(word) == code


@pytest.mark.parametrize("mode, expected", [
    (U.MixedCase, "hello wORLD o'neil"),
    (U.AllUppercase, "HELLO WORLD O'NEIL"),
    (U.AllLowercase, "hello world o'neil"),
    (U.ForceFirstLetterToCapital, "Hello WORLD O'neil"),
])
def test_capitalize(mode, expected):
    assert U.capitalize("hello wORLD o'neil", mode) == expected
    assert int(U.ForceFirstLetterToCapital) == 4


def test_insert_links():
    text, found = U.insertLinks("see https://example.org/a?b=1, or mail me@example.com.")
    assert found is True
    assert text == ('see <a href="https://example.org/a?b=1">https://example.org/a?b=1</a>, or mail '
                    '<a href="mailto:me@example.com">me@example.com</a>.')
    assert U.insertLinks("www.example.org")[0] == '<a href="http://www.example.org">www.example.org</a>'
    assert U.insertLinks("no links") == ("no links", False)
    # a quote ends the address: nothing can leave the attribute
    assert U.insertLinks('http://x.org/"onclick="y')[0] == '<a href="http://x.org/">http://x.org/</a>"onclick="y'


def test_replacement_rules():
    r = R("cat", "dog")
    assert (r.match(), r.replacement(), r.caseSensitive(), r.wholeWordOnly()) == ("cat", "dog", False, False)
    assert r.process("Cat concatenate") == "dog condogenate"
    assert R("cat", "dog", True).process("Cat cat") == "Cat dog"
    w = R("cat", "\\1 $&", wholeWordOnly=True)
    assert w.caseSensitive() is False
    assert w.process("Cat concatenate cat.") == "\\1 $& concatenate \\1 $&."
    assert R.fromProperties(w.properties()) == w
    assert w.properties() == {"match": "cat", "replace": "\\1 $&", "caseSensitive": "0", "wholeWord": "1"}


def test_replacement_equality():
    assert R("a", "b") == R("a", "b")
    for other in (R("a", "b", True), R("a", "b", False, True), R("A", "b"), R("a", "c")):
        assert R("a", "b") != other
    assert (R("a", "b") == 1) is False and (R("a", "b") != 1) is True
    with pytest.raises(TypeError):
        R()
    with pytest.raises(TypeError):
        R(match="a", replacement="b")


def test_collection_processes_in_order_and_round_trips_xml():
    rules = [R("a", "b"), R("b", "c", wholeWordOnly=True)]
    c = C(rules)
    assert c.process("a ab") == "c bb"
    assert C().replacements() == []
    got = c.replacements()
    got.append(R("x", "y"))
    assert len(c.replacements()) == 2
    with pytest.raises(TypeError):
        c.setReplacements([R("q", "r"), None])
    assert c.replacements() == rules

    doc = QDomDocument()
    elem = doc.createElement("replacements")
    c.writeXml(elem, doc)
    assert elem.childNodes().count() == 2
    copy = C()
    copy.readXml(elem)
    assert copy.replacements() == rules
    assert C(c).replacements() == rules
