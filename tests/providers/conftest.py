import pytest


def _accepted_ids(provider, text):
    """The ids of the provider's features that the expression accepts,
    evaluated feature by feature on an unfiltered request."""
    from orvo._core import OrvExpression, OrvExpressionContext, OrvFeatureRequest
    expression = OrvExpression(text)
    context = OrvExpressionContext()
    context.setFields(provider.fields())
    ids = set()
    for f in provider.getFeatures(OrvFeatureRequest()):
        context.setFeature(f)
        value = expression.evaluate(context)
        if value not in (None, False, 0, "") and not expression.hasEvalError():
            ids.add(f.id())
    return ids


@pytest.fixture
def accepted_ids():
    """What a filtered request of a provider must give: accepted_ids(provider, expression text)."""
    return _accepted_ids
