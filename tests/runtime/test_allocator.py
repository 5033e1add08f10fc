"""The process keeps freed memory for the next allocations (one policy for
the whole library, from the module's start), unless the user tuned the C
library's allocator through the environment. Whether a block was mapped on
its own is read from its chunk header, as the C library writes it."""
import pytest

CHECK = r'''
import ctypes, json, os
from PyQt5.QtWidgets import QApplication
app = QApplication([])
from orvo._core import OrvComposition, OrvMapSettings
if EXPORT:
    composition = OrvComposition(OrvMapSettings())
    assert composition.exportAsPDF(os.path.join(os.getcwd(), "page.pdf"))
libc = ctypes.CDLL("libc.so.6")
libc.malloc.restype = ctypes.c_void_p
libc.malloc.argtypes = [ctypes.c_size_t]
libc.free.argtypes = [ctypes.c_void_p]

def mapped(size):
    block = libc.malloc(size)
    # The size word before the block; bit 1 marks a chunk mapped on its own.
    header = ctypes.c_size_t.from_address(block - ctypes.sizeof(ctypes.c_size_t)).value
    libc.free(block)
    return bool(header & 2)

print(json.dumps([mapped(1 << 20), mapped(16 << 20), mapped(48 << 20)]))
'''


@pytest.mark.parametrize("export", [False, True])
@pytest.mark.parametrize("env, expected", [
    ({}, [False, False, True]),
    ({"GLIBC_TUNABLES": "glibc.malloc.mmap_threshold=65536"}, [True, True, True]),
    ({"MALLOC_MMAP_THRESHOLD_": "65536"}, [True, True, True]),
])
def test_freed_memory_is_kept_unless_the_user_tuned_the_allocator(run_py, export, env, expected):
    assert run_py("EXPORT = %r\n" % export + CHECK, env=env) == expected
