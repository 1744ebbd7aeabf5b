# The library's version: its one definition. Everything else takes it from
# here: the project version, the generated qor488config_version.h, the build
# text, the packages' files and the Python package (python/version_definition.py
# reads these three lines).
set(QOR_VERSION 25.5.0)
# Release phase: d (development), a (alpha), b (beta) or f (final).
set(QOR_VERSION_PHASE f)
set(QOR_VERSION_BUILD 98)
