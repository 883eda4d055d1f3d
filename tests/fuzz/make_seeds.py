#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into corpus/<target>/.

Run it again after changing a target's input layout; the seeds are small and
each shows one shape of valid input (and a few near misses)."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    for name in os.listdir(folder):
        os.remove(os.path.join(folder, name))
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def dump(data, address=0):
    """The dump layout: 78-character lines, address, 16 hex columns, chars."""
    r = address % 16
    padded = [None] * r + list(data)
    out = b""
    for line in range(0, len(padded), 16):
        cols = padded[line:line + 16]
        text = b"%08X  " % ((address - r + line) & 0xFFFFFFFF)
        hexes = [b"%02X" % b if b is not None else b"  " for b in cols]
        hexes += [b"  "] * (16 - len(hexes))
        sep = [b"-" if i == 7 and len(cols) > 8 and cols[8] is not None else b" " for i in range(15)]
        text += b"".join(h + s for h, s in zip(hexes, sep + [b""]))
        text += b"  " + bytes(b if b is not None and 0x20 <= b < 0x7F else 0x2E if b is not None else 0x20
                             for b in cols).ljust(16) + b" \r\n"
        out += text
    return out


def image(signature, items):
    data = b"".join(items)
    offsets = [0]
    for item in items:
        offsets.append(offsets[-1] + len(item))
    return (signature + b"\0" + struct.pack("<ii", len(items), len(data)) +
            b"".join(struct.pack("<i", o) for o in offsets) + data)


def data_image(items):
    return image(b"TDataList", items)


def info_image(items, tags):
    return image(b"TInfoList", items) + data_image(tags)


def main():
    write("fuzz_text_to_data", {
        "plain": b"\x00abc\r\n",
        "groups": b"\x00a~~~00~b",
        "two-groups": b"\x00~4142~x~~",
        "odd-digits": b"\x00a~4~b",
        "not-hex": b"\x00x~zz~y",
        "data-option": b"\x02abc~0D0A~",
        "shift-jis": b"\x00\x82\xa0\x81~~41~\x81",
        "no-lead-bytes": b"\x01\x82\xa0~81~\xff",
    })
    write("fuzz_dump_to_data", {
        "line": b"\x00" + struct.pack("<I", 0) + dump(b"abc\r\n"),
        "offset": b"\x00" + struct.pack("<I", 0x4001) + dump(b"abc\r\n", 0x4001),
        "two-lines": b"\x00" + struct.pack("<I", 0) + dump(bytes(range(0x30, 0x50))),
        "shift-jis-edge": b"\x00" + struct.pack("<I", 0) + dump(b"A" * 15 + b"\x82\xa0B"),
        "loose": b"\x00" + struct.pack("<I", 16) + b"xx  61 62 63  junk\r\nyy  64 65  zz",
        "broken-pair": b"\x01" + struct.pack("<I", 0xFFFFFFF8) + b"00000000  61 6G 63  abc\r\n",
    })
    write("fuzz_load_data_list", {
        "empty": data_image([]),
        "two-items": data_image([b"ab", b"c"]),
        "duplicates": data_image([b"x", b"", b"x", b""]),
        "binary": data_image([b"\x00\x01\x02", b"\xff" * 20, b"~"]),
        "wrong-signature": b"TDataLisT\0" + bytes(12),
        "last-offset-off": data_image([b"ab", b"c"])[:26] + struct.pack("<i", 4) + b"abc",
        "with-trailer": data_image([b"abc"]) + b"more bytes",
    })
    write("fuzz_load_info_list", {
        "empty": info_image([], []),
        "blocks": info_image([b"first block", b"second"], [b"0", b"1"]),
        "fewer-tags": info_image([b"a", b"b", b"c"], [b"0"]),
        "more-tags": info_image([b"a"], [b"0", b"1", b"2"]),
        "binary-tags": info_image([b"x", b"x"], [b"\x00\x81", b"~"]),
        "broken-tag-image": image(b"TInfoList", [b"ab"]) + b"TDataLisX\0" + bytes(12),
    })
    crlf = (b"a" * 1023 + b"\r\n") * 3
    lead = b"b" * 1023 + b"\x82\xa0" + b"c" * 1100
    leads = b"\x81" * 2500
    write("fuzz_split_stream", {
        "cr-at-edge": b"\x00\x00\x00" + crlf,
        "lead-at-edge": b"\x00\x00\x00" + lead,
        "lead-run": b"\x00\x00\x00" + leads,
        "whole": b"\x01\x00\x00" + lead,
        "limited": b"\x02\x00\x00" + crlf,
        "duplicates": b"\x00\x00\x02" + b"z" * 4096 + b"y",
        "two-k": b"\x00\x01\x04" + crlf,
        "bad-size": b"\x00\xe0\x00" + crlf,
    })
    banner = "Kobaru環境設定ファイル --- このファイルは、編集しないで下さい。".encode("cp932")
    write("fuzz_param_reader", {
        "settings": banner + b"\r\nWindowState=0\r\nFontStyle=[fsBold,fsUnderline]\r\nWordWrap=True\r\n"
                    b"OpenDir=\x1a\r\nBlockSize=16384\r\n",
        "line-ends": b"A=1\nb=2\rC=3\r\n\r\nd=\n",
        "cases": b"Name=first\r\nNAME=second\r\nname=third\r\n",
        "values": b"Path=/a=b/c\r\nNum=-2147483648\r\nBig=2147483648\r\nHex=$1F\r\nBool=true\r\n"
                  b"Style=[nothing]\r\n",
        "double-byte-names": "ア=1\r\nッ=2\r\n".encode("cp932") + b"\x83a=3\r\n",
        "nul": b"K=\x00v\r\nL=w\x00\r\n",
    })

    def replace(flags, pattern, replacement, text, starts=b"\x03\x05"):
        return bytes([flags, len(pattern), len(replacement)]) + starts + pattern + replacement + text

    write("fuzz_replace_all", {
        "aa": replace(1, b"aa", b"b", b"aaa"),
        "remove": replace(1, b"b", b"", b"abc"),
        "grow": replace(1, b"a", b"aa", b"ab"),
        "fold": replace(0, b"ab", b"Z", b"xAbyab"),
        "view": replace(2, b"ab", b"Q", b"abababab"),
        "shift-jis": replace(0, b"A", b"x", b"\x83\x41A\x83a", b"\x12\x00"),
        "edges": replace(4, b"abc", b"cba", b"abcabcab", b"\x00\x11"),
    })

    broken_dump = dump(bytes(range(48)))
    broken_dump = broken_dump[:78 + 13] + b"4G" + broken_dump[78 + 15:]
    write("fuzz_commit_text", {
        "closing-deleted": b"\x00\x09\x04row 1 ~~~007FFF end\r\nrow 2 ~~~007FFF~ end",
        "typed-short": b"\x00\x04\x02ab~00~cd~4~~0D~ef",
        "stray-tilde": b"\x00\x00\x00ab~cd ~00~",
        "shift-jis": b"\x00\x03\x03\x81~~00~\x82\xa0~x",
        "no-lead-bytes": b"\x01\x02\x02\x82~00~\xff",
        "dump-bad-pair": b"\x02\x00\x00" + broken_dump,
        "dump-blank-line": b"\x02\x00\x10" + dump(b"abc" * 6)[:78] + b"      \r\n" + dump(b"xyz", 16),
        "dump-empty-block": b"\x02\x00\x00" + b"00000000       ",
        "dump-shown": b"\x03\x40\x01" + dump(bytes(range(40)), 0x4001)[:-2],
    })

    def settings(**values):
        keys = ["WindowState=0", "ClientWidth=693", "ClientHeight=446", "FontName=\x82l\x82r \x83S\x83V\x83b\x83N",
                "FontSize=12", "FontStyle=[]", "FontColor=-2147483640", "WordWrap=True", "BinaryOperation=False",
                "BCount=0", "BSize=16", "TabSize=4", "DefaultExt=True", "MatchCase=True", "Indent=True",
                "EOption=False", "FOption=False", "FindStr=\x1a", "FindOption=True"]
        lines = []
        for k in keys:
            name = k.split("=")[0]
            lines.append(name + "=" + values[name] if name in values else k)
        return banner + b"\r\n" + "\r\n".join(lines).encode("latin-1") + b"\r\n"

    write("fuzz_settings_apply", {
        "first-start": settings(),
        "huge": settings(ClientWidth="2147483647", ClientHeight="2147483647", BSize="2147483647",
                         FontSize="2147483647", TabSize="2147483647", BCount="2147483647"),
        "lowest": settings(ClientWidth="-2147483648", ClientHeight="0", BSize="-2147483648", FontSize="-1",
                           TabSize="-1", BCount="-2", WindowState="-1"),
        "edges": settings(BSize="256", BCount="-1", TabSize="32", WindowState="2", FontSize="512"),
        "wrong-kinds": settings(WordWrap="maybe", BSize="16x", FontStyle="", FindStr=""),
        "banner-only": banner + b"\r\n",
        "missing-keys": b"WindowState=1\r\nBSize=4\r\n",
    })

    write("fuzz_find_history", {
        "entries": b"\x00" + b"needle\r\n\x8c\x9f\x8d\xf5\r\nlast",
        "line-ends": b"\x00a\r\n\r\nb\nc\rd\r",
        "big-lines": b"\x01entry one\r\nentry two\n",
        "big-no-line-end": b"\x01xxxxxxxxxxxxxxxx",
        "big-cr-lf": b"\x01abc\r\n",
        "empty": b"\x00",
    })

    write("fuzz_command_line", {
        "switches": b"/D\0/Fneedle\0/N2\0/S256\0one.txt\0two.txt",
        "dashes": b"-notes.txt!\0-B\0-fx\0-missing.txt\0-D!",
        "paths": b"/T\0/usr/share/doc\0/Fa/b\0/x\0/\0-",
        "ranges": b"/n5000\0/Nabc\0/N\0/S0\0/S257\0/Sx\0-N-1\0/S+1\0/N-0",
        "empty": b"\0\0file\0",
        "find-texts": b"/Fblank and \"quote\"\0/F\0a!\0b",
    })


if __name__ == "__main__":
    main()
