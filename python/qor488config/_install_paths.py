"""Where an installed copy of the package finds the library of its install.

Empty in the source and build trees; ``cmake --install`` rewrites this file
in the installed copy with the library folder of that prefix.
"""
from typing import Tuple

LIBRARY_DIRS: Tuple[str, ...] = ()
