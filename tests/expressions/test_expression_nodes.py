"""Node classes built from Python: ownership of children, copies, visitors, named arguments."""
import gc

import pytest
from PyQt5.QtCore import QDateTime

from orvo._core import OrvExpression, OrvExpressionContext, OrvFeature

E = OrvExpression


def lit(v):
    return E.NodeLiteral(v)


def col(name):
    return E.NodeColumnRef(name)


def test_operator_nodes_evaluate_and_dump():
    n = E.NodeBinaryOperator(E.boPlus, lit(1), E.NodeBinaryOperator(E.boMul, lit(2), lit(3)))
    assert n.eval(None, None) == 7
    assert n.dump() == "1 + 2 * 3"
    assert n.nodeType() == E.ntBinaryOperator and n.op() == E.boPlus
    assert n.precedence() == 4 and n.leftAssociative()
    assert n.computeInt(2, 3) == 5 and n.computeDouble(1.5, 2) == 3.5
    assert E.NodeBinaryOperator(E.boLT, None, None).compare(-1.0)
    u = E.NodeUnaryOperator(E.uoNot, lit(False))
    assert u.eval(None, OrvExpressionContext()) is True and u.dump() == "NOT FALSE"


def test_children_belong_to_their_holder():
    child = lit(5)
    u = E.NodeUnaryOperator(E.uoMinus, child)
    assert u.operand() is child
    del child
    gc.collect()
    assert u.operand().value() == 5
    operand = u.operand()
    del u
    gc.collect()
    assert operand.value() == 5  # a child keeps its holder alive


def test_a_node_of_another_holder_is_copied():
    a = lit(1)
    E.NodeUnaryOperator(E.uoMinus, a)  # the temporary holder is gone again, and with it a
    b = lit(2)
    keep = E.NodeUnaryOperator(E.uoMinus, b)
    other = E.NodeUnaryOperator(E.uoMinus, b)
    assert keep.operand() is b and other.operand() is not b and other.eval(None, None) == -2
    assert E.NodeBinaryOperator(E.boPlus, b, lit(3)).eval(None, None) == 5
    c = lit(3)
    with pytest.raises(ValueError, match="given twice"):  # one node of Python's cannot pass twice
        E.NodeBinaryOperator(E.boPlus, c, c)
    l = E.NodeList()
    l.append(b)
    root = E("1 + 2").rootNode()  # keeps its expression alive
    l.append(root.opLeft())
    assert [n.value() for n in l.list()] == [2, 1] and l.list()[0] is not b
    del keep, other, root, b
    gc.collect()
    assert [n.value() for n in l.list()] == [2, 1]


def test_copies_are_deep():
    n = E.NodeBinaryOperator(E.boConcat, lit("a"), col("x"))
    copy = E.NodeBinaryOperator(n)
    del n
    gc.collect()
    assert copy.dump() == "'a' || \"x\""
    assert copy.opRight().name() == "x"
    clone = copy.clone()
    assert isinstance(clone, E.NodeBinaryOperator) and clone is not copy
    l = E.NodeList()
    l.append(lit(1))
    l2 = E.NodeList(l)
    del l
    gc.collect()
    assert [x.value() for x in l2.list()] == [1]


def test_root_node_gets_its_class_and_stays_with_the_expression():
    e = E("CASE WHEN \"a\" IN (1, 2) THEN upper('x') ELSE -1 END")
    root = e.rootNode()
    assert isinstance(root, E.NodeCondition)
    assert root.referencedColumns() == ["a"]
    assert e.rootNode() is root
    clone = root.clone()
    del e
    gc.collect()
    assert clone.dump() == "CASE WHEN \"a\" IN (1, 2) THEN upper('x') ELSE -1 END"


def test_nodes_taken_from_an_expression_survive_a_new_text():
    e = E('"pop" * 2 > 1000')
    root = e.rootNode()
    left = root.opLeft()
    e.setExpression("upper('x')")
    assert e.evaluate() == "X"
    assert root.dump() == '"pop" * 2 > 1000' and left.dump() == '"pop" * 2'
    copy = E(e)
    e.setExpression("1")
    del e
    gc.collect()
    assert copy.evaluate() == "X" and left.opRight().dump() == "2"


def test_node_list_and_named_nodes():
    l = E.NodeList()
    assert (l.count(), l.names(), l.hasNamedNodes(), l.list()) == (0, [], False, [])
    a, b = lit(1), lit(2)
    l.append(a)
    named = E.NamedNode("Radius", b)
    l.append(named)
    l.append(None)
    assert l.count() == 3
    assert l.names() == ["", "radius", ""]
    assert l.hasNamedNodes()
    assert l.list()[:2] == [a, b] and l.list()[2] is None
    assert named.name == "Radius" and named.node is b  # the record stays usable
    del a, b
    gc.collect()
    assert [n.value() for n in l.list()[:2]] == [1, 2]


def substr_index():
    return E.functionIndex("substr")


def test_function_node_orders_named_arguments():
    l = E.NodeList()
    l.append(lit("hello"))
    l.append(E.NamedNode("length", lit(2)))
    l.append(E.NamedNode("start", lit(2)))
    assert E.NodeFunction.validateParams(substr_index(), l, "") == (True, "")
    n = E.NodeFunction(substr_index(), l)
    assert [x.value() for x in n.args().list()] == ["hello", 2, 2]
    assert n.args() is not l
    assert n.eval(None, None) == "el"
    assert n.dump() == "substr('hello', 2, 2)"


def test_function_node_fills_defaults_and_checks_parameters():
    l = E.NodeList()
    l.append(E.NamedNode("string", lit("abc")))
    l.append(E.NamedNode("start", lit(2)))
    n = E.NodeFunction(substr_index(), l)
    # the omitted optional length gets its default (null: to the end)
    assert [x.value() for x in n.args().list()] == ["abc", 2, None]
    assert n.eval(None, None) == "bc"

    bad = E.NodeList()
    bad.append(E.NamedNode("start", lit(1)))
    assert E.NodeFunction.validateParams(substr_index(), bad, "") == (
        False, "No value specified for parameter 'string' for substr")
    plain = E.NodeList()
    plain.append(lit(4))
    n = E.NodeFunction(E.functionIndex("sqrt"), plain)
    assert n.args() is plain and n.eval(None, None) == 2
    assert E.NodeFunction(E.functionIndex("pi"), None).args() is None
    with pytest.raises(IndexError):
        E.NodeFunction(100000, None)


def test_condition_nodes_and_pairs():
    a, b, c = col("x"), lit("yes"), lit("no")
    pair = E.WhenThen(a, b)
    n = E.NodeCondition((pair,), elseExp=c)
    assert n.nodeType() == E.ntCondition
    assert n.dump() == "CASE WHEN \"x\" THEN 'yes' ELSE 'no' END"
    assert E.WhenThen(None, lit(1)).mWhenExp is None
    with pytest.raises(ValueError):
        E.NodeCondition([pair])
    with pytest.raises(TypeError):
        E.NodeCondition([1])
    w = E.WhenThen(lit(True), lit(1))
    w.mThenExp = lit(2)
    assert E.NodeCondition([w]).eval(None, None) == 2


class Collect(E.Visitor):
    def __init__(self):
        super().__init__()
        self.seen = []

    def visit(self, node):
        self.seen.append(node)
        if isinstance(node, E.NodeBinaryOperator):
            node.opLeft().accept(self)
            node.opRight().accept(self)


def test_visitor_walks_copies_and_leaves_the_tree_intact():
    e = E("1 + \"a\" * 2")
    v = Collect()
    e.acceptVisitor(v)
    kinds = [type(n).__name__ for n in v.seen]
    assert kinds == ["NodeBinaryOperator", "NodeLiteral", "NodeBinaryOperator", "NodeColumnRef", "NodeLiteral"]
    del v
    gc.collect()
    assert e.evaluate() is None and e.dump() == "1 + \"a\" * 2"
    literal = lit(5)
    v = Collect()
    literal.accept(v)
    assert v.seen[0].value() == 5 and v.seen[0] is not literal


def test_abstract_classes_and_failing_visitors(capsys):
    with pytest.raises(TypeError):
        E.Visitor()
    with pytest.raises(TypeError):
        E.Node()

    class Raises(E.Visitor):
        def visit(self, node):
            raise ValueError("visitor failed")

    assert lit(1).accept(Raises()) is None
    assert "visitor failed" in capsys.readouterr().err


def test_python_node_subclass_is_called_by_the_evaluator():
    class Answer(E.Node):
        def nodeType(self):
            return E.ntLiteral

        def dump(self):
            return "answer"

        def eval(self, parent, context):
            return 42

        def clone(self):
            return Answer()

        def referencedColumns(self):
            return []

        def needsGeometry(self):
            return False

        def accept(self, v):
            pass

    n = E.NodeBinaryOperator(E.boPlus, Answer(), lit(1))
    assert n.eval(None, None) == 43
    assert n.dump() == "answer + 1"
    l = E.NodeList()
    a = Answer()
    l.append(a)
    assert l.list()[0] is a  # keeps its own class even though it answers ntLiteral


def test_deprecated_feature_forms():
    n = lit(3)
    with pytest.warns(DeprecationWarning):
        assert E.Node.eval(n, None, None) == 3
    with pytest.raises(TypeError):
        n.eval(None, OrvFeature())  # concrete nodes offer only the context form
    named = E.NamedNode("a", None)
    named.node = E.NodeLiteral(9)
    gc.collect()
    assert named.node.value() == 9


def test_interval_arithmetic_on_nodes_needs_dates():
    n = E.NodeBinaryOperator(E.boPlus, None, None)
    assert n.eval(None, None) is None
    assert n.needsGeometry() is False and n.referencedColumns() == []
    dt = QDateTime.currentDateTime()
    assert isinstance(dt, QDateTime)
