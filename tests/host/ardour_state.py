"""The plug-in's settings as Ardour saves them in a session, shared by the
headless and the GUI checks in Ardour."""

import base64
import os
import re
import struct
import xml.etree.ElementTree as ElementTree


def juce_base64(text):
    """The framework's own base64 (MemoryBlock::toBase64Encoding), which the
    LV2 state string is in: "size." then 6 bits a character, low bits first."""
    alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
    size, _, body = text.partition(".")
    value, bits, out = 0, 0, bytearray()
    for character in body:
        value |= alphabet.index(character) << bits
        bits += 6
        while bits >= 8:
            out.append(value & 0xFF)
            value >>= 8
            bits -= 8
    return bytes(out[:int(size)])


def dorvik_processors(session_folder, snapshot):
    """The session's Dorvik processors, in the order of the track's."""
    tree = ElementTree.parse(os.path.join(session_folder, snapshot + ".ardour"))
    return [p for p in tree.iter("Processor") if p.get("name") == "Dorvik 2"]


def settings_of(session_folder, processor, fmt):
    """The settings element (DorvikState) in one processor's saved state, as
    a dict. fmt: vst2, vst3 or lv2."""
    if fmt == "lv2":
        node = processor.find("lv2")
        path = os.path.join(session_folder, "plugins", processor.get("id"), node.get("state-dir"), "state.ttl")
        with open(path, encoding="utf-8") as file:
            match = re.search(r':StateString>\s*"([^"]*)"', file.read())
        if not match:
            raise ValueError(f"{path}: no state string")
        blob = juce_base64(match.group(1))
    else:
        chunk = processor.find("lxvst/chunk" if fmt == "vst2" else "vst3/chunk")
        if chunk is None:
            raise ValueError("a processor without a chunk")
        blob = base64.b64decode(chunk.text)
    start = blob.find(b"VC2!")
    if start < 0:
        raise ValueError("no settings in the plug-in's state")
    size = struct.unpack_from("<I", blob, start + 4)[0]
    settings = ElementTree.fromstring(blob[start + 8:start + 8 + size].rstrip(b"\0"))
    if settings.tag != "DorvikState":
        raise ValueError(f"the state holds <{settings.tag}>")
    return dict(settings.attrib)
