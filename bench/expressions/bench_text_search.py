"""Finding a long text that nearly matches everywhere: strpos and replace of
a needle of n/10 characters ('b' and then 'a's) in a text of n 'a's, against
Python's str.find and str.replace on the same strings, at sizes 4x apart.

    /usr/bin/python3 bench/expressions/bench_text_search.py

Prints for each size the median ratio of ours to Python's time over
interleaved pairs with its range, and the growth exponent of our time from
one size to the next (1 is linear in the text; a search trying the needle
at each place grows with the square).
"""
import math
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
from benchtools import compare  # noqa: E402


def main():
    from orvo._core import OrvExpression, OrvExpressionContext, OrvExpressionContextScope

    previous = None
    for n in (62500, 250000, 1000000):
        haystack, needle = "a" * n, "b" + "a" * (n // 10)
        scope = OrvExpressionContextScope()
        scope.setVariable("h", haystack)
        scope.setVariable("n", needle)
        context = OrvExpressionContext()
        context.appendScope(scope)
        for function, peer in (("strpos(@h, @n)", lambda: haystack.find(needle) + 1),
                               ("length(replace(@h, @n, 'x'))", lambda: len(haystack.replace(needle, "x")))):
            e = OrvExpression(function)
            e.prepare(context)
            result = compare(lambda: e.evaluate(context), peer, pairs=5)
            assert result.ours_result == result.peer_result, (result.ours_result, result.peer_result)
            growth = ""
            if previous and function in previous:
                growth = ", growth exponent %.2f" % (math.log(result.ours / previous[function]) / math.log(4))
            print("%s, n = %d: %s%s" % (function, n, result, growth))
            previous = dict(previous or {}, **{function: result.ours})


if __name__ == "__main__":
    main()
