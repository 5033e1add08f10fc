"""Wrapped attributes of every class: deleting one is refused and keeps the
value; class-level assignment to a static attribute writes the native
variable."""
import pytest
from PyQt5 import sip

import orvo._core as core
from orvo._core import OrvColorBrewerPalette, OrvRendererRangeV2LabelFormat


def wrapped_classes():
    """Every class of the module, nested ones included."""
    seen, todo = [], [v for v in vars(core).values() if isinstance(v, sip.wrappertype)]
    while todo:
        cls = todo.pop()
        if cls in seen:
            continue
        seen.append(cls)
        todo.extend(v for v in (getattr(cls, n, None) for n in dir(cls))
                    if isinstance(v, sip.wrappertype) and v.__module__ == core.__name__)
    return sorted(seen, key=lambda c: c.__qualname__)


def attributes(cls):
    """The wrapped attributes a class declares itself."""
    dir(cls)  # the wrapped attributes are added on first use
    return sorted(n for n, v in vars(cls).items() if type(v).__name__ == "variabledescriptor")


ALL = [(cls, name) for cls in wrapped_classes() for name in attributes(cls)]

# Deletes the attribute through an instance (one made by the default
# constructor) and through the class, and answers how each was refused. With
# check set, also whether the value survived (the sweep does not read
# instance attributes: a default-constructed record may hold pointers that
# were never set).
PRELUDE = '''
SIMPLE = (int, float, str, bytes, tuple, list, dict, type(None))

def same(a, b):
    return a == b if isinstance(a, SIMPLE) else type(a) is type(b)

def refused(target, name, check):
    before = getattr(target, name) if check else None
    try:
        delattr(target, name)
    except (AttributeError, TypeError) as e:
        if not check:
            return type(e).__name__
        return "%s %s" % (type(e).__name__, "kept" if same(before, getattr(target, name)) else "changed")
    return "deleted"

def deleted(path, name, check=False):
    cls = eval(path)
    answers = []
    try:
        obj = cls()
    except Exception:
        obj = None
    if obj is not None:
        answers.append(refused(obj, name, check))
    try:
        getattr(cls, name)
    except AttributeError:
        pass  # an instance attribute: the class has no value
    else:
        answers.append(refused(cls, name, check))
    return answers and " ".join(sorted(set(answers))) or "skip"
'''

NAMED = [("OrvPalLayerSettings", "textColor"), ("OrvPalLayerSettings", "fieldName"),
         ("OrvPalLayerSettings", "textFont"), ("OrvPalLayerSettings", "shapeSize"),
         ("OrvPalLayerSettings", "dataDefinedProperties"), ("OrvPalLayerSettings", "enabled"),
         ("OrvPalLayerSettings", "placement"), ("OrvPalLayerSettings", "ct"),
         ("OrvEditFormConfig.GroupData", "mName"), ("OrvDiagramSettings", "size"),
         ("OrvDiagramSettings", "penColor"), ("OrvColorBrewerPalette", "brewerString")]


def test_deleting_any_wrapped_attribute_is_refused(run_cases):
    cases = ["deleted(%r, %r)" % (cls.__qualname__, name) for cls, name in ALL]
    assert len(cases) > 300
    results = run_cases(cases, PRELUDE)
    assert {c: r for c, r in results.items() if r not in ("'AttributeError'", "'skip'")} == {}


def test_a_refused_deletion_keeps_the_value(run_cases):
    cases = ["deleted(%r, %r, check=True)" % pair for pair in NAMED]
    assert set(run_cases(cases, PRELUDE).values()) == {"'AttributeError kept'"}


def class_value(cls, name):
    try:
        return True, getattr(cls, name)
    except AttributeError:  # an instance attribute
        return False, None


@pytest.mark.parametrize("cls, name", [(c, n) for c, n in ALL if class_value(c, n)[0]],
                         ids=lambda v: getattr(v, "__qualname__", v))
def test_class_level_assignment_goes_through_the_descriptor(cls, name):
    descriptor = vars(cls)[name]
    value = getattr(cls, name)
    try:
        setattr(cls, name, value)
    except AttributeError as e:
        assert "read-only" in str(e)
    assert vars(cls)[name] is descriptor and getattr(cls, name) == value


@pytest.fixture
def restore_statics():
    saved = OrvColorBrewerPalette.brewerString, OrvRendererRangeV2LabelFormat.MinPrecision
    yield
    OrvColorBrewerPalette.brewerString, OrvRendererRangeV2LabelFormat.MinPrecision = saved


def test_class_level_assignment_writes_the_native_variable(restore_statics):
    OrvColorBrewerPalette.brewerString = "Q-2-#102030 #405060"
    assert OrvColorBrewerPalette.listSchemes() == ["Q"]
    assert [c.name() for c in OrvColorBrewerPalette.listSchemeColors("Q", 2)] == ["#102030", "#405060"]
    assert OrvColorBrewerPalette().brewerString == "Q-2-#102030 #405060"

    OrvRendererRangeV2LabelFormat.MinPrecision = -1
    assert OrvRendererRangeV2LabelFormat().MinPrecision == -1
    f = OrvRendererRangeV2LabelFormat()
    f.setPrecision(-5)
    assert f.precision() == -1


@pytest.mark.parametrize("cls, name, value, error", [
    (OrvRendererRangeV2LabelFormat, "MinPrecision", "zero", TypeError),
    (OrvColorBrewerPalette, "brewerString", 5, TypeError),
    (core.OrvClipper, "MAX_X", 1.0, AttributeError),
    (core.OrvExpressionContext, "EXPR_FEATURE", "x", AttributeError),
])
def test_class_level_assignment_refuses_wrong_values(cls, name, value, error, restore_statics):
    before = getattr(cls, name)
    with pytest.raises(error):
        setattr(cls, name, value)
    with pytest.raises(AttributeError):
        delattr(cls, name)
    assert getattr(cls, name) == before and type(vars(cls)[name]).__name__ == "variabledescriptor"


def test_other_class_attributes_assign_as_in_python(restore_statics):
    class Sub(OrvRendererRangeV2LabelFormat):
        pass
    Sub.extra = 1
    Sub.MinPrecision = 0  # a static attribute of the base, written through
    assert Sub.extra == 1 and "MinPrecision" not in vars(Sub) and OrvRendererRangeV2LabelFormat.MinPrecision == 0
    del Sub.extra
    assert not hasattr(Sub, "extra")
