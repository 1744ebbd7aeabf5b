"""The two records that cross the library boundary, laid out as in the header.

Field names are the header's. Text fields read and take ``str``; underneath
they are byte arrays holding a NUL-terminated text, so a longer text is cut
to fit with its terminator. Integer fields refuse values that do not fit.
"""
from __future__ import annotations

import ctypes
from typing import Any, Dict, List

_u8 = ctypes.c_uint8
_u32 = ctypes.c_uint32


class _BoardLayout(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("autoPoll", _u8),
        ("boardIndex", _u8),
        ("hardwareVendor", _u32),
        ("boardType", _u8),
        ("cicProtocol", _u8),
        ("compatibleType", _u8),
        ("reserved1", _u8),
        ("reserved2", _u8),
        ("eosChar", _u8),
        ("eosCompare8Bit", _u8),
        ("eosRead", _u8),
        ("eosWrite", _u8),
        ("eot", _u8),
        ("hsCableLength", _u8),
        ("reserved3", _u8),
        ("reserved4", _u8),
        ("pad", _u8),
        ("reserved5", _u8),
        ("reserved6", _u8),
        ("pPollTime", _u8),
        ("reserved7", _u8),
        ("sad", _u8),
        ("systemController", _u8),
        ("reserved8", _u8),
        ("serialNumber", _u32),
        ("reserved9", _u8),
        ("sre", _u8),
        ("timing", _u8),
        ("tmo", _u8),
        ("url", ctypes.c_char * 256),
        ("boardName", ctypes.c_char * 50),
        ("cachedIpAddress", ctypes.c_char * 46),
        ("cachedMacAddress", ctypes.c_char * 24),
        ("cachedFirmwareVersion", ctypes.c_char * 16),
    ]


class _DeviceLayout(ctypes.Structure):
    _pack_ = 1
    _fields_ = [
        ("connectBoard", _u8),
        ("deviceIndex", _u8),
        ("deviceName", ctypes.c_char * 9),
        ("eosChar", _u8),
        ("eosCompare8Bit", _u8),
        ("eosRead", _u8),
        ("eosWrite", _u8),
        ("eot", _u8),
        ("pad", _u8),
        ("reserved1", _u8),
        ("readdressing", _u8),
        ("sad", _u8),
        ("sPollTime", _u8),
        ("tmo", _u8),
        ("reserved2", _u8),
    ]


def _fit_text(name: str, value: str, size: int) -> bytes:
    if not isinstance(value, str):
        raise TypeError(f"{name} takes a str, not {type(value).__name__}")
    if "\0" in value:
        raise ValueError(f"{name}: a NUL character would end the text early")
    data = value.encode("utf-8", "surrogateescape")
    while len(data) > size - 1:  # cut whole characters, keep room for the terminator
        value = value[:-1]
        data = value.encode("utf-8", "surrogateescape")
    return data


def _text_field(name: str, raw: Any, size: int) -> property:
    def get(self: ctypes.Structure) -> str:
        return raw.__get__(self).decode("utf-8", "surrogateescape")

    def set(self: ctypes.Structure, value: str) -> None:
        data = _fit_text(name, value, size)
        ctypes.memmove(ctypes.addressof(self) + raw.offset, data.ljust(size, b"\0"), size)

    return property(get, set, doc=f"text of at most {size - 1} bytes (UTF-8)")


def _integer_field(name: str, raw: Any, size: int) -> property:
    limit = 1 << (8 * size)

    def get(self: ctypes.Structure) -> int:
        return raw.__get__(self)

    def set(self: ctypes.Structure, value: int) -> None:
        if not isinstance(value, int):
            raise TypeError(f"{name} takes an int, not {type(value).__name__}")
        if not 0 <= value < limit:
            raise ValueError(f"{name}: {value} does not fit {8 * size} bits")
        raw.__set__(self, value)

    return property(get, set, doc=f"unsigned {8 * size}-bit value")


class _Record:
    """Field access, copies and a readable form shared by both records."""

    _layout: Any

    @classmethod
    def _add_field_access(cls) -> None:
        for name, ctype in cls._layout._fields_:
            raw = getattr(cls._layout, name)
            size = ctypes.sizeof(ctype)
            is_text = issubclass(ctype, ctypes.Array)
            setattr(cls, name, (_text_field if is_text else _integer_field)(name, raw, size))

    @classmethod
    def field_names(cls) -> List[str]:
        """The header's field names in layout order."""
        return [name for name, _ in cls._layout._fields_]

    def as_dict(self) -> Dict[str, Any]:
        """Every field by its header name."""
        return {name: getattr(self, name) for name in self.field_names()}

    def copy(self) -> Any:
        """An independent copy of the whole record."""
        return type(self).from_buffer_copy(self)  # type: ignore[attr-defined]

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        return self.as_dict() == other.as_dict()  # type: ignore[attr-defined]

    def __repr__(self) -> str:
        shown = ", ".join(f"{name}={value!r}" for name, value in self.as_dict().items()
                          if not name.startswith("reserved"))
        return f"{type(self).__name__}({shown})"


class BoardConfig(_Record, _BoardLayout):
    """One board configuration, ``[GPIBn]`` or ``[BACKUPGPIBn]`` (427 bytes, ``tBoardConfig``).

    ``boardType`` 0xFF marks a slot without a board; 0xD0 and 0xD9, in
    ``boardType`` or ``compatibleType``, mark a network board: only for those
    are ``url`` and the cached fields loaded. ``tmo`` is a time code 0..17.
    """

    _layout = _BoardLayout
    __hash__ = None  # type: ignore[assignment]


class DeviceConfig(_Record, _DeviceLayout):
    """One device template, ``[DEVn]`` (23 bytes, ``tDeviceConfig``)."""

    _layout = _DeviceLayout
    __hash__ = None  # type: ignore[assignment]


BoardConfig._add_field_access()
DeviceConfig._add_field_access()
