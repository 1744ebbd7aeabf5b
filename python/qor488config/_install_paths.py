"""Where an installed copy of the package finds the library of its install.

Empty in the source and build trees (and in a distribution's package, which
takes the system's library); the copy that ``cmake --install`` puts in place,
and the wheel beside it, name the library folder relative to the install's
python folder.
"""
from typing import Tuple

LIBRARY_DIRS: Tuple[str, ...] = ()
