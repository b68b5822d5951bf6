"""Rows in Pango markup read back with Pango's own parser, as a launcher that
shows them does: the text it draws and which of its characters are bold."""

import ctypes

_pango = ctypes.CDLL("libpango-1.0.so.0")
_glib = ctypes.CDLL("libglib-2.0.so.0")
_pango.pango_parse_markup.restype = ctypes.c_int
_pango.pango_parse_markup.argtypes = [
    ctypes.c_char_p, ctypes.c_int, ctypes.c_uint32, ctypes.POINTER(ctypes.c_void_p),
    ctypes.POINTER(ctypes.c_void_p), ctypes.c_void_p, ctypes.c_void_p]
_pango.pango_attr_list_get_iterator.restype = ctypes.c_void_p
_pango.pango_attr_list_get_iterator.argtypes = [ctypes.c_void_p]
_pango.pango_attr_iterator_get.restype = ctypes.c_void_p
_pango.pango_attr_iterator_get.argtypes = [ctypes.c_void_p, ctypes.c_int]
_pango.pango_attr_iterator_range.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                             ctypes.POINTER(ctypes.c_int)]
_pango.pango_attr_iterator_next.restype = ctypes.c_int
_pango.pango_attr_iterator_next.argtypes = [ctypes.c_void_p]
_pango.pango_attr_iterator_destroy.argtypes = [ctypes.c_void_p]
_pango.pango_attr_list_unref.argtypes = [ctypes.c_void_p]
_glib.g_free.argtypes = [ctypes.c_void_p]

PANGO_ATTR_WEIGHT = 4
PANGO_WEIGHT_BOLD = 700


class _AttrInt(ctypes.Structure):
    # PangoAttrInt: the attribute's class, its start and end index, its value.
    _fields_ = [("klass", ctypes.c_void_p), ("start", ctypes.c_uint), ("end", ctypes.c_uint),
                ("value", ctypes.c_int)]


def parse(markup):
    """(text, the positions of its bold characters) or None when Pango
    refuses the markup."""
    data = markup.encode()
    attributes = ctypes.c_void_p()
    text = ctypes.c_void_p()
    if not _pango.pango_parse_markup(data, len(data), 0, ctypes.byref(attributes),
                                     ctypes.byref(text), None, None):
        return None
    raw = ctypes.string_at(text.value)
    _glib.g_free(text)
    bold_bytes = set()
    it = _pango.pango_attr_list_get_iterator(attributes)
    while True:
        weight = _pango.pango_attr_iterator_get(it, PANGO_ATTR_WEIGHT)
        if weight and _AttrInt.from_address(weight).value >= PANGO_WEIGHT_BOLD:
            start, end = ctypes.c_int(), ctypes.c_int()
            _pango.pango_attr_iterator_range(it, ctypes.byref(start), ctypes.byref(end))
            bold_bytes.update(range(start.value, min(end.value, len(raw))))
        if not _pango.pango_attr_iterator_next(it):
            break
    _pango.pango_attr_iterator_destroy(it)
    _pango.pango_attr_list_unref(attributes)
    bold, index = [], 0
    for k, byte in enumerate(raw):
        if byte & 0xC0 == 0x80:
            continue
        if k in bold_bytes:
            bold.append(index)
        index += 1
    return raw.decode(), bold
