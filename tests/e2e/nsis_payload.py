"""Reads an NSIS installer made with solid LZMA (what packaging/Vexitra.nsi makes).

  nsis_payload.py <installer> payload        each image in the payload with file properties,
                                             as "<machine> <OriginalFilename> <FileVersion>"
  nsis_payload.py <file> version             the file's own ProductVersion
  nsis_payload.py <installer> extract <dir>  writes every image in the payload into <dir>:
                                             ours under their OriginalFilename, the uninstaller
                                             (the one NSIS program among them) as Uninstall.exe,
                                             other libraries (NSIS plugins) under the name in
                                             their export table; an uninstaller's own payload
                                             goes beside it as Uninstall.exe-<name>
"""
import lzma
import os
import struct
import sys


def version_value(image, key):
    k = key.encode('utf-16-le') + b'\0\0'
    i = image.find(k)
    if i < 0:
        return None
    j = i + len(k)
    while image[j:j + 2] == b'\0\0':
        j += 2
    e = j
    while image[e:e + 2] != b'\0\0':
        e += 2
    return image[j:e].decode('utf-16-le')


def export_name(image):
    """The DLL name in a PE image's export directory, or None."""
    try:
        pe = struct.unpack_from('<I', image, 0x3c)[0]
        magic = struct.unpack_from('<H', image, pe + 24)[0]
        directories = pe + 24 + (96 if magic == 0x10b else 112)
        rva = struct.unpack_from('<I', image, directories)[0]
        if rva == 0:
            return None
        sections = pe + 24 + struct.unpack_from('<H', image, pe + 20)[0]
        for i in range(struct.unpack_from('<H', image, pe + 6)[0]):
            va, size, raw = struct.unpack_from('<III', image, sections + 40 * i + 12)
            if va <= rva < va + size:
                name_rva = struct.unpack_from('<I', image, rva - va + raw + 12)[0]
                start = name_rva - va + raw
                return image[start:image.index(b'\0', start)].decode('ascii')
    except (struct.error, ValueError, UnicodeDecodeError):
        pass
    return None


def images(data):
    start = data.find(b'\xef\xbe\xad\xdeNullsoftInst') - 4
    if start < 0:
        sys.exit('no NSIS header')
    body = data[start + 28:]
    props, dict_size = body[0], struct.unpack_from('<I', body, 1)[0]
    lc, lp, pb = props % 9, props // 9 % 5, props // 45
    out = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[
        {"id": lzma.FILTER_LZMA1, "dict_size": dict_size, "lc": lc, "lp": lp, "pb": pb}]).decompress(body[5:])
    off = 4 + struct.unpack_from('<I', out, 0)[0]
    while off + 4 <= len(out):
        n = struct.unpack_from('<I', out, off)[0] & 0x7fffffff
        chunk = out[off + 4:off + 4 + n]
        off += 4 + n
        if chunk[:2] == b'MZ':
            yield chunk


def main():
    data = open(sys.argv[1], 'rb').read()
    mode = sys.argv[2]
    if mode == 'version':
        print(version_value(data, 'ProductVersion') or '?')
    elif mode == 'payload':
        for chunk in images(data):
            name = version_value(chunk, 'OriginalFilename')
            if name is not None:
                pe = struct.unpack_from('<I', chunk, 0x3c)[0]
                print('%04x %s %s' % (struct.unpack_from('<H', chunk, pe + 4)[0], name,
                                      version_value(chunk, 'FileVersion') or '?'))
    elif mode == 'extract':
        extract(data, sys.argv[3], '')
    else:
        sys.exit('unknown mode ' + mode)


def extract(data, folder, prefix):
    for n, chunk in enumerate(images(data)):
        name = version_value(chunk, 'OriginalFilename')
        nested = name is None and b'NullsoftInst' in chunk
        if nested:
            name = 'Uninstall.exe'
        elif name is None:
            name = export_name(chunk) or 'image-%d' % n
        with open(os.path.join(folder, prefix + name), 'wb') as f:
            f.write(chunk)
        if nested and not prefix:
            extract(chunk, folder, name + '-')


main()
