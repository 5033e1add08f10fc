"""A method that hands out an object its instance owns (/Borrowed/) gives a
result that keeps the instance alive: the result stays readable after every
other reference to its owner is gone."""
PRELUDE = """
import gc

def orphan(owner, get, use):
    result = get(owner)
    del owner
    gc.collect()
    return use(result)

def stack():
    s = OrvEffectStack()
    s.appendEffect(OrvBlurEffect())
    s.appendEffect(OrvDrawSourceEffect())
    return s

def request():
    r = OrvFeatureRequest()
    r.setFilterExpression("pop > 10")
    return r
"""

CASES = {
    'orphan(OrvExpression("1 + 2").rootNode(), lambda n: n.opLeft(), lambda n: n.value())': "1",
    'orphan(OrvExpression("-(3)").rootNode(), lambda n: n.operand(), lambda n: n.dump())': "'3'",
    'orphan(OrvSQLStatement("SELECT a FROM t WHERE a > 1"), lambda s: s.rootNode().where(), lambda n: n.dump())':
        "'a > 1'",
    'orphan(OrvDataDefined(OrvExpression("2 * 3")), lambda d: d.expression(), lambda e: e.expression())': "'2 * 3'",
    'orphan(request(), lambda r: r.filterExpression(), lambda e: e.expression())': "'pop > 10'",
    'orphan(stack(), lambda s: s.effect(1), lambda e: e.type())': "'drawSource'",
    'orphan(OrvRenderContext(), lambda c: c.expressionContext(), lambda c: c.scopeCount())': "0",
}


def test_results_keep_their_owner_alive(run_cases):
    assert run_cases(list(CASES), PRELUDE) == CASES


def test_none_for_a_missing_child(run_cases):
    cases = ['OrvDataDefined().expression() is None', 'OrvFeatureRequest().filterExpression() is None']
    assert run_cases(cases, PRELUDE) == {c: "True" for c in cases}
