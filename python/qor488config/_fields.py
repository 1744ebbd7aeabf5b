"""The machinery of the records: value types with text forms, typed field
access driven by the generated key table, and the record base.

A record is a ctypes structure of the header's layout wrapped in a class
with ``__slots__``: every field is a descriptor that takes the enum, its
text form or the number, refuses what the section writer or reader would
not keep, and reads back as the enum where one exists.
"""
from __future__ import annotations

import ctypes
import difflib
import enum
from typing import (TYPE_CHECKING, Any, ClassVar, Dict, Generic, List, Mapping, NamedTuple, Optional, Tuple, Type,
                    TypeVar, Union, cast, overload)

from .errors import ValueRefused

_T = TypeVar("_T", bound="TextEnum")

if TYPE_CHECKING:
    class _CodeEnum(enum.Enum):
        """To a type checker the codes are no ints, so that one enum, or a
        bool, where another is meant is an error; they still convert."""

        _value_: int

        @property
        def value(self) -> int: ...

        def __int__(self) -> int: ...

        def __index__(self) -> int: ...

        def __lt__(self, other: Union[int, "_CodeEnum"]) -> bool: ...

        def __le__(self, other: Union[int, "_CodeEnum"]) -> bool: ...

        def __gt__(self, other: Union[int, "_CodeEnum"]) -> bool: ...

        def __ge__(self, other: Union[int, "_CodeEnum"]) -> bool: ...
else:
    _CodeEnum = enum.IntEnum


class TextEnum(_CodeEnum):
    """A code that the file stores as a text: ``str()`` gives the text and
    the class parses it (``Timeout("3sec")``, in any case)."""

    if TYPE_CHECKING:
        # The class parses the text form too (see _missing_).
        def __new__(cls: Type[_T], value: Union[int, str]) -> _T: ...

    @property
    def text(self) -> str:
        """The form in which gpib.ini stores this value."""
        return _ENUM_TEXTS[type(self)][int(self)]

    def __str__(self) -> str:
        return self.text

    def __format__(self, pattern: str) -> str:
        return format(self.text, pattern) if not pattern or pattern[-1] == "s" else format(int(self), pattern)

    @classmethod
    def _missing_(cls, value: object) -> Optional["TextEnum"]:
        if isinstance(value, str):
            wanted = value.upper()
            for code, text in _ENUM_TEXTS[cls].items():
                if text.upper() == wanted:
                    return cls(code)
        return None

    @classmethod
    def _with_texts(cls: Type[_T], texts: Mapping[int, str]) -> Type[_T]:
        _ENUM_TEXTS[cls] = dict(texts)
        return cls


# Kept outside the classes: an enum would take a class attribute for a member.
_ENUM_TEXTS: Dict[type, Dict[int, str]] = {}

#: What a record field takes: its enum, the number or the file's text form.
Value = Union[int, str, TextEnum]


class FieldRule(NamedTuple):
    """One record field as the key table gives it."""

    name: str
    offset: int
    size: int
    text: bool                      # a text field, else unsigned
    key: Optional[str] = None       # the section key that stores it; None: not stored
    form: Optional[str] = None      # the key's text form
    values: Optional[Dict[int, str]] = None  # every value the writer takes, with its text
    low: int = 0
    high: int = 0
    limit: int = 0                  # text fields: the characters a load gives back
    network_only: bool = False      # read back only for network board types
    required_for_network: bool = False
    doc: str = ""


def encode_text(field: str, value: str) -> bytes:
    """A text as the library stores it: UTF-8, with the bytes of a text read
    back from a file that was no UTF-8 given back as they were."""
    if "\0" in value:
        raise ValueError(f"{field}: embedded null character")
    try:
        return value.encode("utf-8", "surrogateescape")
    except UnicodeEncodeError as error:
        raise ValueError(f"{field}: {value!r} holds a lone surrogate at position {error.start}, "
                         "which is no text") from None


def _refuse_foreign(rule: FieldRule, kind: type, value: object) -> None:
    # A bool or another field's enum is an int too, and would be stored as its
    # number: YesNo.YES as a time-out is a mistake, never a choice. A yes/no
    # key takes a bool, which says exactly Yes or No.
    if isinstance(value, bool) and rule.form == "YesNo":
        return
    if isinstance(value, bool) or (isinstance(value, enum.Enum) and (kind is int or not isinstance(value, kind))):
        wanted = f"a {kind.__name__}, its text or its number" if kind is not int else "an int"
        raise TypeError(f"{rule.name} takes {wanted}, not {type(value).__name__} {value!r}")


def allowed_values(rule: FieldRule) -> str:
    """The values a field takes, for messages and docstrings."""
    if rule.values is None:
        return f"{rule.low} to {rule.high}"
    codes = sorted(rule.values)
    texts = [rule.values[code] for code in codes]
    if all(text == str(code) for code, text in zip(codes, texts)) and codes == list(range(codes[0], codes[-1] + 1)):
        return f"{codes[0]} to {codes[-1]}"
    if len(codes) > 20 and codes == list(range(codes[0], codes[-1] + 1)):
        return f"{texts[0]} to {texts[-1]} ({codes[0]} to {codes[-1]})"
    if len(codes) > 20:
        named = [f"{text} ({code})" for code, text in zip(codes, texts) if text != str(code)]
        plain = [code for code, text in zip(codes, texts) if text == str(code)]
        return ", ".join(named + [f"{min(plain)} to {max(plain)}" if plain else ""]).rstrip(", ")
    return ", ".join(f"{text} ({code})" if text != str(code) else text for code, text in zip(codes, texts))


def stored_value(rule: FieldRule, value: object, kind: type = int) -> int:
    """The number a field stores for ``value``; refuses what the writer would
    not, and a bool or an enum other than ``kind``."""
    _refuse_foreign(rule, kind, value)
    if isinstance(value, str):
        encode_text(rule.name, value)
        if rule.values is not None:
            wanted = value.upper()
            for code, text in rule.values.items():
                if text.upper() == wanted:
                    return code
        elif rule.form == "HexSerial" and value[:2].upper() == "0X" and len(value) == 10:
            try:
                return int(value[2:], 16)
            except ValueError:
                pass
        raise ValueRefused(rule.name, f"{value!r} is not a value of {rule.name}; write {allowed_values(rule)}")
    if not isinstance(value, int):
        raise TypeError(f"{rule.name} takes an int, its enum or its text, not {type(value).__name__}")
    number = int(value)
    if rule.values is not None:
        if number not in rule.values:
            raise ValueRefused(rule.name, f"{number} is out of range; write {allowed_values(rule)}")
    elif not rule.low <= number <= rule.high:
        raise ValueRefused(rule.name, f"{number} is out of range; write {allowed_values(rule)}")
    return number


def text_problem(rule: FieldRule, value: str) -> Optional[str]:
    """Why a text would not read back as given, or None."""
    if len(encode_text(rule.name, value)) > rule.limit:
        return f"{value!r} is longer than the {rule.limit} bytes that a load reads back"
    return None


_V = TypeVar("_V", bound=Union[int, "TextEnum"])


class UnsignedField(Generic[_V]):
    """A numeric field: takes the enum, its text or the number; reads back as
    the enum where the value is one of its members."""

    def __init__(self, rule: FieldRule, kind: Type[_V]) -> None:
        self.rule = rule
        self._kind = kind
        self._ctype = ctypes.c_uint8 if rule.size == 1 else ctypes.c_uint32
        self.__doc__ = f"{rule.doc} Allowed: {allowed_values(rule)}." if rule.key else rule.doc

    @overload
    def __get__(self, record: None, owner: Any) -> "UnsignedField[_V]": ...

    @overload
    def __get__(self, record: "Record", owner: Any) -> Union[_V, int]: ...

    def __get__(self, record: Optional["Record"], owner: Any) -> Union["UnsignedField[_V]", _V, int]:
        if record is None:
            return self
        number = int(self._ctype.from_buffer(record._raw, self.rule.offset).value)
        if self._kind is int:
            return number
        try:
            return cast(_V, self._kind(number))
        except ValueError:
            return number

    def __set__(self, record: "Record", value: Union[_V, int, str]) -> None:
        if self.rule.key is None:
            _refuse_foreign(self.rule, int, value)
            if not isinstance(value, int):
                raise TypeError(f"{self.rule.name} takes an int, not {type(value).__name__}")
            if not 0 <= value < 1 << (8 * self.rule.size):
                raise ValueRefused(self.rule.name, f"{value} does not fit {8 * self.rule.size} bits")
            number = value
        else:
            number = stored_value(self.rule, value, self._kind)
        self._ctype.from_buffer(record._raw, self.rule.offset).value = number


class TextField:
    """A text field: a ``str`` of at most the characters a load reads back."""

    def __init__(self, rule: FieldRule) -> None:
        self.rule = rule
        notes = [f"At most {rule.limit} bytes of UTF-8"] if rule.key else []
        notes += ["read back only for network boards"] if rule.network_only else []
        notes += ["required for network boards"] if rule.required_for_network else []
        self.__doc__ = " ".join([rule.doc] + (["; ".join(notes) + "."] if notes else []))

    @overload
    def __get__(self, record: None, owner: Any) -> "TextField": ...

    @overload
    def __get__(self, record: "Record", owner: Any) -> str: ...

    def __get__(self, record: Optional["Record"], owner: Any) -> Union["TextField", str]:
        if record is None:
            return self
        data = bytes(record._raw)[self.rule.offset:self.rule.offset + self.rule.size]
        return data.split(b"\0", 1)[0].decode("utf-8", "surrogateescape")

    def __set__(self, record: "Record", value: str) -> None:
        if not isinstance(value, str):
            raise TypeError(f"{self.rule.name} takes a str, not {type(value).__name__}")
        problem = text_problem(self.rule, value)
        if problem:
            raise ValueRefused(self.rule.name, problem)
        data = encode_text(self.rule.name, value)
        ctypes.memmove(ctypes.addressof(record._raw) + self.rule.offset, data.ljust(self.rule.size, b"\0"),
                       self.rule.size)


_R = TypeVar("_R", bound="Record")


def _shown(value: object) -> str:
    # Timeout.T3s, not 12 nor enum's <Timeout.T3s: 12>: what a script would write.
    if isinstance(value, enum.Enum):
        return f"{type(value).__name__}.{value.name}"
    return repr(value)


class Record:
    """Field access, defaults, copies and a readable form shared by both records."""

    __slots__ = ("_raw",)
    _raw: ctypes.Structure
    _layout: ClassVar[Type[ctypes.Structure]]
    _rules: ClassVar[Dict[str, FieldRule]]
    _default: ClassVar[bytes]

    def __init__(self, **values: Value) -> None:
        object.__setattr__(self, "_raw", self._layout.from_buffer_copy(self._default))
        for name, value in values.items():
            setattr(self, name, value)

    @classmethod
    def from_bytes(cls: Type[_R], data: bytes) -> _R:
        """A record holding exactly ``data`` (the header's layout)."""
        record = cls()
        ctypes.memmove(ctypes.addressof(record._raw), bytes(data), ctypes.sizeof(cls._layout))
        return record

    @classmethod
    def field_names(cls) -> List[str]:
        """The header's field names in layout order."""
        return list(cls._rules)

    @classmethod
    def field(cls, name: str) -> FieldRule:
        """The key table's entry of a field."""
        return cls._rules[name]

    def as_dict(self) -> Dict[str, Union[int, str]]:
        """Every field by its header name."""
        return {name: getattr(self, name) for name in self._rules}

    def copy(self: _R) -> _R:
        """An independent copy of the whole record."""
        return type(self).from_bytes(bytes(self))

    def __bytes__(self) -> bytes:
        return bytes(self._raw)

    def __eq__(self, other: object) -> bool:
        if type(other) is not type(self):
            return NotImplemented
        assert isinstance(other, Record)
        return self.as_dict() == other.as_dict()

    __hash__ = None  # type: ignore[assignment]

    def __repr__(self) -> str:
        shown = ", ".join(f"{name}={_shown(value)}" for name, value in self.as_dict().items()
                          if not name.startswith("reserved"))
        return f"{type(self).__name__}({shown})"

    @classmethod
    def _nearest(cls, name: str) -> str:
        folded = name.replace("_", "").lower()
        for field, rule in cls._rules.items():
            if folded in (field.lower(), (rule.key or "").replace("-", "").lower()):
                return field
        close = difflib.get_close_matches(name, list(cls._rules), n=1, cutoff=0.5)
        return close[0] if close else ""

    def _unknown(self, name: str) -> AttributeError:
        nearest = self._nearest(name)
        hint = f"; did you mean {nearest!r}?" if nearest else ""
        return AttributeError(f"{type(self).__name__} has no field {name!r}{hint}")

    if not TYPE_CHECKING:
        # Hidden from type checkers, which would otherwise take any name.
        def __setattr__(self, name: str, value: object) -> None:
            if name not in self._rules:
                raise self._unknown(name)
            object.__setattr__(self, name, value)

        def __getattr__(self, name: str) -> object:
            if name.startswith("__"):
                raise AttributeError(name)
            raise self._unknown(name)


def layout(name: str, rules: Tuple[FieldRule, ...]) -> Type[ctypes.Structure]:
    """The packed ctypes structure of a record's fields."""
    fields: List[Tuple[str, Any]] = []
    for rule in rules:
        if rule.text:
            fields.append((rule.name, ctypes.c_char * rule.size))
        else:
            fields.append((rule.name, ctypes.c_uint8 if rule.size == 1 else ctypes.c_uint32))
    return type(name, (ctypes.Structure,), {"_pack_": 1, "_fields_": fields})
