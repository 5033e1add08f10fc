"""The expression function registry used from several native threads at
once, its first use among them: readers get whole copies of its lists while
other threads register and remove functions and special columns. In a
child interpreter, since the fault crashed it."""


def test_registry_from_native_threads(run_py):
    result = run_py("""
        import ctypes, json, os
        import orvo._core
        lib = ctypes.CDLL(os.path.join(os.environ["ORVO_BUILD_DIR"], "tests", "libregistry_race.so"))
        wrong = [lib.orvtest_registry_race(8, 2000) for _ in range(3)]
        names = orvo._core.OrvExpression.Functions()
        print(json.dumps({"wrong": wrong, "left": [f.name() for f in names if f.name().startswith("race_fn")]}))
    """)
    assert result == {"wrong": [0, 0, 0], "left": []}
