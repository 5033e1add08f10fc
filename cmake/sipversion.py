"""The release of the binding generator that the driver was written against.

sipindex.py, sipannotations.py and sipgen.py replace private functions of
the generator's parser, resolver and code writer (their names, arguments and
the order in which the generator calls them), which any other release may
name, call or order differently: the bindings it then writes could be wrong
without an error. Configuring the build, and every run of the driver, check
the installed release first and stop with a message on any other.

    sipversion.py    exits with the message, or prints the release
"""
import sys

# The one release the driver's replacements were written for; change it
# only after checking each of them against the new release's sources.
GENERATOR_VERSION = "6.7.7"


def installed():
    """The installed generator's release, or None when there is none."""
    try:
        import sipbuild
    except ImportError:
        return None
    return getattr(sipbuild, "SIP_VERSION_STR", None)


def check():
    """Raises SystemExit with a message unless the installed release is the
    one the driver was written for."""
    found = installed()
    if found != GENERATOR_VERSION:
        raise SystemExit(
            "The binding generator (sipbuild, package sip-tools) is release %s; cmake/sipindex.py, "
            "cmake/sipannotations.py and cmake/sipgen.py replace private parts of release %s only. "
            "Install sip-tools %s, or check those replacements against the installed release and "
            "change GENERATOR_VERSION in cmake/sipversion.py."
            % (found or "(not installed)", GENERATOR_VERSION, GENERATOR_VERSION))


if __name__ == "__main__":
    check()
    print(GENERATOR_VERSION)
