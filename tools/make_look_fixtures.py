#!/usr/bin/env python3
"""Writes the textured models the tests load (tests/fixtures/look/).

A 512 x 512 picture of four flat quarters (red top left, green top right,
blue bottom left, yellow bottom right) laid whole on every face of a cube,
as OBJ + MTL + PNG, as glTF with the picture and buffer inside data URIs,
and as GLB with both in its binary chunk; and a flat model of two squares
side by side, the left one with the picture, the right one plain magenta.
"""
import base64
import json
import os
import struct
import sys
import zlib

QUARTERS = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]


def png(width, height, pixel):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y)) for x in range(width)) for y in range(height))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def quarters_png():
    return png(512, 512, lambda x, y: QUARTERS[(y >= 256) * 2 + (x >= 256)])


# The cube: per face its four corners counter-clockwise seen from outside,
# starting at the one the picture's bottom-left corner goes to.
CUBE_FACES = [
    [(-1, -1, 1), (1, -1, 1), (1, 1, 1), (-1, 1, 1)],  # +z
    [(1, -1, -1), (-1, -1, -1), (-1, 1, -1), (1, 1, -1)],  # -z
    [(1, -1, 1), (1, -1, -1), (1, 1, -1), (1, 1, 1)],  # +x
    [(-1, -1, -1), (-1, -1, 1), (-1, 1, 1), (-1, 1, -1)],  # -x
    [(-1, 1, 1), (1, 1, 1), (1, 1, -1), (-1, 1, -1)],  # +y
    [(-1, -1, -1), (1, -1, -1), (1, -1, 1), (-1, -1, 1)],  # -y
]
CORNER_UV = [(0, 0), (1, 0), (1, 1), (0, 1)]  # v up, as OBJ has it


def cube_obj(out):
    positions = sorted({p for face in CUBE_FACES for p in face})
    lines = ["# a cube with the four-quarter picture on every face", "mtllib cube.mtl", "usemtl quarters"]
    lines += ["v %d %d %d" % p for p in positions]
    lines += ["vt %d %d" % uv for uv in CORNER_UV]
    for face in CUBE_FACES:
        idx = [positions.index(p) + 1 for p in face]
        lines.append("f %d/1 %d/2 %d/3 %d/4" % tuple(idx))
    write(out, "cube.obj", "\n".join(lines) + "\n")
    write(out, "cube.mtl", "newmtl quarters\nKd 1 1 1\nmap_Kd quarters.png\n")


def cube_gltf_parts():
    positions, uvs, indices = [], [], []
    for face in CUBE_FACES:
        base = len(positions)
        positions += face
        uvs += [(u, 1 - v) for u, v in CORNER_UV]  # glTF's v runs down the picture
        indices += [base, base + 1, base + 2, base, base + 2, base + 3]
    pos = b"".join(struct.pack("<3f", *p) for p in positions)
    tex = b"".join(struct.pack("<2f", *t) for t in uvs)
    ind = b"".join(struct.pack("<H", i) for i in indices)
    return pos, tex, ind, len(positions), len(indices)


def cube_gltf(out):
    pos, tex, ind, count, icount = cube_gltf_parts()
    image = quarters_png()
    glb_buffer = pos + tex + ind
    glb_buffer += b"\0" * (-len(glb_buffer) % 4)
    image_offset = len(glb_buffer)
    glb_buffer += image + b"\0" * (-len(image) % 4)

    def document(buffer_uri, image_entry, buffer_length, extra_views):
        doc = {
            "asset": {"version": "2.0", "generator": "make_look_fixtures.py"},
            "scene": 0,
            "scenes": [{"nodes": [0]}],
            "nodes": [{"mesh": 0}],
            "meshes": [{"primitives": [{"attributes": {"POSITION": 0, "TEXCOORD_0": 1}, "indices": 2, "material": 0}]}],
            "materials": [{"pbrMetallicRoughness": {"baseColorTexture": {"index": 0}}}],
            "textures": [{"source": 0}],
            "images": [image_entry],
            "buffers": [{"byteLength": buffer_length}],
            "bufferViews": [
                {"buffer": 0, "byteOffset": 0, "byteLength": len(pos)},
                {"buffer": 0, "byteOffset": len(pos), "byteLength": len(tex)},
                {"buffer": 0, "byteOffset": len(pos) + len(tex), "byteLength": len(ind)},
            ] + extra_views,
            "accessors": [
                {"bufferView": 0, "componentType": 5126, "count": count, "type": "VEC3",
                 "min": [-1, -1, -1], "max": [1, 1, 1]},
                {"bufferView": 1, "componentType": 5126, "count": count, "type": "VEC2"},
                {"bufferView": 2, "componentType": 5123, "count": icount, "type": "SCALAR"},
            ],
        }
        if buffer_uri:
            doc["buffers"][0]["uri"] = buffer_uri
        return doc

    plain = pos + tex + ind
    text = document("data:application/octet-stream;base64," + base64.b64encode(plain).decode(),
                    {"uri": "data:image/png;base64," + base64.b64encode(image).decode()}, len(plain), [])
    write(out, "cube.gltf", json.dumps(text, indent=1) + "\n")

    binary = document(None, {"bufferView": 3, "mimeType": "image/png"}, len(glb_buffer),
                      [{"buffer": 0, "byteOffset": image_offset, "byteLength": len(image)}])
    js = json.dumps(binary).encode()
    js += b" " * (-len(js) % 4)
    body = struct.pack("<II", len(js), 0x4E4F534A) + js + struct.pack("<II", len(glb_buffer), 0x004E4942) + glb_buffer
    write(out, "cube.glb", struct.pack("<III", 0x46546C67, 2, 12 + len(body)) + body)


def two_materials(out):
    lines = ["# two squares side by side: the picture on the left, plain magenta on the right",
             "mtllib two.mtl",
             "v -2 -1 0", "v 0 -1 0", "v 0 1 0", "v -2 1 0", "v 2 -1 0", "v 2 1 0"]
    lines += ["vt %d %d" % uv for uv in CORNER_UV]
    lines += ["usemtl picture", "f 1/1 2/2 3/3 4/4", "usemtl magenta", "f 2/1 5/2 6/3 3/4"]
    write(out, "two.obj", "\n".join(lines) + "\n")
    write(out, "two.mtl", "newmtl picture\nKd 1 1 1\nmap_Kd quarters.png\n\nnewmtl magenta\nKd 1 0 1\n")


def write(out, name, data):
    mode = "wb" if isinstance(data, bytes) else "w"
    with open(os.path.join(out, name), mode) as f:
        f.write(data)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "tests", "fixtures", "look")
    os.makedirs(out, exist_ok=True)
    write(out, "quarters.png", quarters_png())
    cube_obj(out)
    cube_gltf(out)
    two_materials(out)


if __name__ == "__main__":
    main()
