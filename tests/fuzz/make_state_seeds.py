#!/usr/bin/env python3
"""Writes the seed corpus of the state fuzzer: valid state blocks in JUCE's
binary XML form and a few that the restore must refuse."""
import os
import struct

DEFAULTS = [
    ("model", "0"), ("masterTune", "440.0"), ("stretch", "1.0"), ("temperament", "0"),
    ("unisonDetune", "1.2"), ("decayScale", "1.0"), ("brightness", "0.7"), ("redamp", "0.08"),
    ("halfPedal", "0.5"), ("freeze", "0"), ("freezeInput", "0.0"), ("pickupPos", "0.12"),
    ("pickupDrive", "1.0"), ("blend", "0.7"), ("unaCorda", "0.0"), ("felt", "0.0"),
    ("coupling", "0.3"), ("stereoWidth", "0.8"), ("dampersTop", "66"), ("midiMode", "1"),
    ("eco", "0"), ("inputGain", "0.0"), ("mix", "0.35"), ("outputGain", "0.0"),
    ("predelay", "0.0"), ("duck", "0.0"), ("wetLoCut", "20.0"), ("wetHiCut", "20000.0"),
    ("scaleRoot", "0"), ("scaleType", "0"),
]

DECLARATION = '<?xml version="1.0" encoding="UTF-8"?> '


def xml(root, params, prolog=""):
    children = "".join('<PARAM id="%s" value="%s"/>' % p for p in params)
    return (DECLARATION + prolog + "<%s>%s</%s>" % (root, children, root)).encode("utf-8")


def block(text, length=None, magic=b"VC2!", terminator=b"\0"):
    length = len(text) if length is None else length
    return magic + struct.pack("<I", length & 0xFFFFFFFF) + text + terminator


def nested(valid, open_tag, close_tag, size=65536):
    """valid with levels of open_tag ... close_tag inside its root, filling a block of size bytes."""
    head, tail = valid.rsplit(b"</", 1)
    tail = b"</" + tail
    levels = (size - 9 - len(head) - len(tail)) // (len(open_tag) + len(close_tag))
    return head + open_tag.encode() * levels + close_tag.encode() * levels + tail


def main():
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus", "state")
    os.makedirs(here, exist_ok=True)
    changed = [(k, v) for k, v in DEFAULTS]
    changed[0] = ("model", "1")
    changed[5] = ("decayScale", "3.2")
    changed[18] = ("dampersTop", "88")
    changed[29] = ("scaleType", "12")
    odd = [("mix", "abc"), ("masterTune", "1e39"), ("dampersTop", "-5"), ("predelay", "nan"),
           ("notAParameter", "1"), ("stretch", ""), ("scaleType", "99")]
    valid = xml("Vellanor", DEFAULTS)

    seeds = {
        "valid_defaults": block(valid),
        "valid_changed_lowercase_root": block(xml("vellanor", changed)),
        "valid_odd_values": block(xml("Vellanor", odd)),
        "valid_no_terminator": block(valid, terminator=b""),
        "length_past_end": block(valid, length=len(valid) + 400),
        "text_cut_short": block(valid[: len(valid) // 2], length=len(valid)),
        "doctype": block(xml("Vellanor", DEFAULTS, '<!DOCTYPE Vellanor [<!ENTITY x "1">]>')),
        "wrong_root": block(xml("PARAM", DEFAULTS[:3])),
        "zero_length": block(valid, length=0),
        "top_bit_length": block(valid, length=0x80000000 | len(valid)),
        "bad_magic": block(valid, magic=b"VC1!"),
        "eight_bytes": b"VC2!" + struct.pack("<I", 1),
        # Invalid UTF-8 (a run of lead bytes) in a close tag: JUCE's XML parser
        # steps over such bytes without looking and reads past the text's end.
        "invalid_utf8_close_tag": block(b"<Vellanor></" + b"\xf4" * 10 + b"Vellanor>"),
        # Nested as deep as the largest block allows: JUCE's parser recurses once per level.
        "deep_nesting": block(nested(valid, "<a>", "</a>")),
        "deep_nesting_hidden_closes": block(nested(valid, "<a v='/>'><!-- </a> -->", "</a>")),
        # A value without quotes ends its tag, so its stray quote opens nothing.
        "deep_nesting_after_unquoted_value": block(nested(valid.replace(b'id="mix"', b'id=bmix"'), "<a>", "</a>")),
        "duplicate_attribute": block(valid.replace(b'id="stretch" value="1.0"', b'id="stretch" value="2.0" value="0.5"')),
    }

    for name, data in seeds.items():
        with open(os.path.join(here, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
