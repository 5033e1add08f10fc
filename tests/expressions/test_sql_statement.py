"""SQL statements: parsing, dump round trips, node trees, ownership and visitors."""
import gc

import pytest

from orvo._core import OrvSQLStatement as S


def test_enumeration_values():
    assert (S.boLike, S.boConcat, S.jtFull, S.ntCast, S.uoMinus) == (8, 21, 7, 12, 1)
    assert S.boGT == 7 and S.ntSelect == 8 and S.jtLeftOuter == 2


ROUND_TRIP = [
    "SELECT a FROM t",
    "SELECT DISTINCT a, b AS x FROM t AS u",
    "SELECT * FROM \"my table\"",
    "SELECT t.*, count(*) FROM t",
    "SELECT a FROM t WHERE a BETWEEN 1 AND 2 AND b NOT IN (1, 'x', NULL)",
    "SELECT a FROM t WHERE NOT (a = 1 OR b <> 2) AND c LIKE 'x%' AND d NOT ILIKE 'y'",
    "SELECT a FROM t WHERE a IS NULL OR a IS NOT NULL",
    "SELECT (a + 1) * 2, -a, a || 'x', 2 ^ 3 ^ 2, a // 2 % 3 FROM t",
    "SELECT CAST(a AS integer), count(DISTINCT b) FROM t",
    "SELECT a FROM t LEFT JOIN u ON t.id = u.id RIGHT OUTER JOIN v USING (k, \"Order\") CROSS JOIN w",
    "SELECT a FROM t INNER JOIN u ON t.id = u.id FULL JOIN v ON TRUE",
    "SELECT a FROM t ORDER BY a DESC, b",
    "SELECT 1.5, 2, 'it''s', TRUE, FALSE FROM t",
    "SELECT a FROM t WHERE a NOT BETWEEN 1 + 1 AND 3",
]


@pytest.mark.parametrize("text", ROUND_TRIP)
def test_dump_reparses_to_the_same_statement(text):
    s = S(text)
    assert not s.hasParserError(), s.parserErrorString()
    again = S(s.dump())
    assert not again.hasParserError(), (s.dump(), again.parserErrorString())
    assert again.dump() == s.dump()
    assert s.statement() == text


@pytest.mark.parametrize("text, message", [
    ("SELECT", "unexpected end of statement"),
    ("SELECT a FROM", "expecting a table name"),
    ("SELECT a FROM t WHERE", "unexpected end of statement"),
    ("SELECT a FROM t WHERE 'abc", "unterminated string literal"),
    ("SELECT \"a FROM t", "unterminated quoted identifier"),
    ("SELECT a FROM t WHERE a BETWEEN 1", "expecting AND"),
    ("SELECT a FROM t JOIN u USING ()", "expecting a column name"),
    ("SELECT a FROM t garbage more", "expecting end of statement"),
    ("UPDATE t SET a = 1", "expecting SELECT"),
    ("SELECT a # b FROM t", "unexpected character '#'"),
    ("SELECT " + "(" * 10000 + "1" + ")" * 10000 + " FROM t", "nested too deeply"),
])
def test_parser_errors(text, message):
    s = S(text)
    assert s.hasParserError()
    assert message in s.parserErrorString()
    assert s.rootNode() is None
    ok, msg = s.doBasicValidationChecks()
    assert ok is False and isinstance(msg, str)


def test_basic_validation():
    assert S("SELECT t.a FROM t").doBasicValidationChecks() == (True, "")
    assert S("SELECT u.a FROM t AS u").doBasicValidationChecks() == (True, "")
    ok, msg = S("SELECT z.a FROM t").doBasicValidationChecks()
    assert not ok and msg == "Table z is referenced by column a, but not selected in FROM / JOIN."
    assert S("SELECT v.a FROM t JOIN v ON t.id = v.id").doBasicValidationChecks()[0]


def test_quoting():
    assert S.quotedIdentifier('a"b') == '"a""b"'
    assert S.quotedIdentifierIfNeeded("abc") == "abc"
    assert S.quotedIdentifierIfNeeded("my col") == '"my col"'
    assert S.quotedIdentifierIfNeeded("select") == '"select"'
    assert S.stripQuotedIdentifier('"a""b"') == 'a"b'
    assert S.stripQuotedIdentifier("plain") == "plain"
    assert S.quotedString("it's") == "'it''s'"


def test_parsed_tree_classes_and_identity():
    s = S("SELECT a AS x, f(b, 1) FROM t AS u JOIN v USING (id) WHERE a IN (1, 2) ORDER BY a DESC")
    root = s.rootNode()
    assert isinstance(root, S.NodeSelect) and root.nodeType() == S.ntSelect
    assert s.rootNode() is root
    col = root.columns()[0]
    assert isinstance(col, S.NodeSelectedColumn) and col.alias() == "x"
    assert isinstance(col.column(), S.NodeColumnRef) and col.column().name() == "a"
    fn = root.columns()[1].column()
    assert isinstance(fn, S.NodeFunction) and fn.name() == "f" and fn.args().count() == 2
    assert [type(n).__name__ for n in fn.args().list()] == ["NodeColumnRef", "NodeLiteral"]
    t = root.tables()[0]
    assert (t.name(), t.alias()) == ("t", "u")
    j = root.joins()[0]
    assert j.usingColumns() == ["id"] and j.onExpr() is None and j.type() == S.jtDefault
    w = root.where()
    assert isinstance(w, S.NodeInOperator) and not w.isNotIn() and w.list().count() == 2
    o = root.orderBy()[0]
    assert not o.ascending() and o.column().name() == "a"
    del s
    gc.collect()
    assert root.dump().startswith("SELECT a AS x")  # children keep the statement alive


def test_operator_nodes():
    child = S.NodeColumnRef("a", False)
    u = S.NodeUnaryOperator(S.uoNot, child)
    assert u.operand() is child and u.op() == S.uoNot and u.nodeType() == S.ntUnaryOperator
    b = S.NodeBinaryOperator(S.boAnd, None, None)
    assert b.opLeft() is None and b.opRight() is None and b.precedence() == 2 and b.leftAssociative()
    l = S.NodeList()
    l.append(S.NodeLiteral(1))
    i = S.NodeInOperator(S.NodeColumnRef("a", False), l, notin=True)
    assert i.isNotIn() and i.list() is l and i.dump() == "a NOT IN (1)"
    between = S.NodeBetweenOperator(S.NodeColumnRef("a", False), S.NodeLiteral(1), S.NodeLiteral(2), True)
    assert between.isNotBetween() and between.dump() == "a NOT BETWEEN 1 AND 2"
    assert between.minVal().value() == 1 and between.maxVal().value() == 2


def test_value_nodes():
    c = S.NodeColumnRef("name", False)
    assert (c.tableName(), c.name(), c.star(), c.distinct()) == ("", "name", False, False)
    c.setDistinct()
    assert c.distinct() and S.NodeColumnRef(c).distinct()
    c.setDistinct(distinct=False)
    assert not c.distinct()
    t = S.NodeColumnRef("t", "", True)
    assert t.star() and t.tableName() == "t" and t.dump() == "t.*"
    assert isinstance(c.cloneThis(), S.NodeColumnRef)
    f = S.NodeFunction("now", None)
    assert f.args() is None and f.dump() == "now()"
    cast = S.NodeCast(None, "text")
    assert cast.node() is None and cast.type() == "text"
    lit = S.NodeLiteral([1, 2])
    v = lit.value()
    v.append(3)
    assert lit.value() == [1, 2]


def test_query_nodes():
    t1, t2 = S.NodeTableDef("a"), S.NodeTableDef("b", "bb")
    col = S.NodeSelectedColumn(S.NodeColumnRef("x", False))
    assert col.alias() == ""
    sel = S.NodeSelect((t1, t2), [col], True)
    assert sel.tables() == [t1, t2] and sel.columns() == [col] and sel.distinct()
    assert sel.joins() == [] and sel.orderBy() == [] and sel.where() is None
    j1 = S.NodeJoin(S.NodeTableDef("c"), None, S.jtInner)
    assert j1.onExpr() is None and j1.usingColumns() == [] and j1.type() == S.jtInner
    j2 = S.NodeJoin(S.NodeTableDef("d"), ["k1", "k2"], S.jtLeft)
    assert j2.usingColumns() == ["k1", "k2"]
    sel.appendJoin(j1)
    sel.appendJoin(j2)
    assert sel.joins() == [j1, j2]
    w = S.NodeBinaryOperator(S.boEQ, S.NodeColumnRef("x", False), S.NodeLiteral(1))
    sel.setWhere(w)
    assert sel.where() is w
    sel.setWhere(sel.where())  # handing a child back keeps it
    assert sel.where().dump() == "x = 1"
    sel.setWhere(None)
    assert sel.where() is None
    with pytest.raises(RuntimeError):
        w.dump()  # deleted with its replacement
    sel.setOrderBy([S.NodeColumnSorted(S.NodeColumnRef("x", False), True)])
    sel.setOrderBy(sel.orderBy())
    assert [o.dump() for o in sel.orderBy()] == ["x"]
    sel.setOrderBy([])
    assert sel.orderBy() == []
    sel.setJoins([j2])
    assert sel.joins() == [j2]
    assert sel.dump() == "SELECT DISTINCT x FROM a, b AS bb LEFT JOIN d USING (k1, k2)"
    copy = S.NodeSelect(sel)
    del sel
    gc.collect()
    assert copy.dump() == "SELECT DISTINCT x FROM a, b AS bb LEFT JOIN d USING (k1, k2)"
    assert S.NodeSelect([], [], False).dump() == "SELECT  FROM "


def test_ownership_checks():
    # A node that another node holds is copied for the new holder.
    a = S.NodeLiteral(1)
    keep = S.NodeUnaryOperator(S.uoMinus, a)
    assert S.NodeUnaryOperator(S.uoNot, a).dump() == "NOT 1"
    t = S.NodeTableDef("t")
    sel = S.NodeSelect([t], [], False)
    other = S.NodeSelect([t], [], False)
    assert other.tables()[0] is not t and sel.tables()[0] is t
    with pytest.raises(ValueError, match="given twice"):
        S.NodeSelect([S.NodeTableDef("u")] * 2, [], False)
    with pytest.raises(TypeError):
        S.NodeSelect(None, [], False)
    with pytest.raises(TypeError):
        sel.setJoins([1])
    l = S.NodeList()
    l.append(None)
    assert l.count() == 1 and l.list() == [None]
    assert keep.dump() == "-1"


class Recorder(S.Visitor):
    def __init__(self):
        super().__init__()
        self.seen = []

    def visit(self, node):
        self.seen.append(type(node).__name__)


class WalkRecorder(S.RecursiveVisitor):
    def __init__(self):
        super().__init__()
        self.seen = []

    def visit(self, node):
        self.seen.append(node.dump())
        S.RecursiveVisitor.visit(self, node)  # continue the walk


def test_visitors():
    s = S("SELECT a + 1 FROM t WHERE b IN (2, 3)")
    v = Recorder()
    s.acceptVisitor(v)
    assert v.seen == ["NodeSelect"]
    w = WalkRecorder()
    s.acceptVisitor(w)
    assert w.seen == ["SELECT a + 1 FROM t WHERE b IN (2, 3)", "t", "a + 1", "a + 1", "a", "1",
                      "b IN (2, 3)", "b", "2", "3"]
    with pytest.raises(TypeError):
        S.Visitor()
    with pytest.raises(TypeError):
        s.acceptVisitor(None)
    with pytest.raises(TypeError):
        S.RecursiveVisitor().visit(None)
    assert s.dump() == "SELECT a + 1 FROM t WHERE b IN (2, 3)"


def test_node_list_walk_does_not_see_appended_nodes():
    l = S.NodeList()
    l.append(S.NodeLiteral(1))
    l.append(S.NodeLiteral(2))

    class Appender(S.Visitor):
        def __init__(self):
            super().__init__()
            self.values = []

        def visit(self, node):
            self.values.append(node.value())
            l.append(S.NodeLiteral(99))

    a = Appender()
    l.accept(a)
    assert a.values == [1, 2] and l.count() == 4
    clone = l.clone()
    assert clone is not l and clone.count() == 4


def test_python_node_subclass():
    class Custom(S.Node):
        def nodeType(self):
            return S.ntLiteral

        def dump(self):
            return "custom"

        def clone(self):
            return Custom()

        def accept(self, v):
            pass

    l = S.NodeList()
    c = Custom()
    l.append(c)
    assert l.list()[0] is c and l.dump() == "custom"
    assert S.NodeFunction("f", l).dump() == "f(custom)"
    with pytest.raises(TypeError):
        S.Node()
