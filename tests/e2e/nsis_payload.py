"""Reads an NSIS installer made with solid LZMA (what packaging/Vexitra.nsi makes).

  nsis_payload.py <installer> payload        each image in the payload with file properties,
                                             as "<machine> <OriginalFilename> <FileVersion>"
  nsis_payload.py <file> version             the file's own ProductVersion
  nsis_payload.py <installer> extract <dir>  writes those images into <dir> under their
                                             OriginalFilename, and the uninstaller (the one
                                             NSIS program among them) as Uninstall.exe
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
        for chunk in images(data):
            name = version_value(chunk, 'OriginalFilename')
            if name is None and b'NullsoftInst' in chunk:
                name = 'Uninstall.exe'
            if name is not None:
                with open(os.path.join(sys.argv[3], name), 'wb') as f:
                    f.write(chunk)
    else:
        sys.exit('unknown mode ' + mode)


main()
