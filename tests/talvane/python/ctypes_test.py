#!/usr/bin/env python3
"""A Python caller of the installed SDK through ctypes: connects to the
engine simulator, reads a setting, captures a bar code and an image, and
disconnects. The record layouts below are those documented in the
installed talvane.h; nothing else of the build is used.

Arguments: the installed library, the engine's terminal path."""
import ctypes
import sys

lib = ctypes.CDLL(sys.argv[1])
port = sys.argv[2].encode()

u32, i32 = ctypes.c_uint32, ctypes.c_int32


class SerialPortConfig(ctypes.Structure):
    _fields_ = [("size", u32), ("baudRate", u32), ("dataBits", u32),
                ("parity", u32), ("stopBits", u32), ("autoBaud", u32)]


class BeeperConfig(ctypes.Structure):
    _fields_ = [("size", u32), ("mask", u32), ("beepOnDecode", i32),
                ("shortBeep", i32), ("beepOnMenuCommand", i32), ("beeperVolume", i32)]


class DecodeResult(ctypes.Structure):
    _fields_ = [("size", u32), ("data", ctypes.c_char * 4096),
                ("codeId", ctypes.c_uint8), ("aimId", ctypes.c_uint8),
                ("aimModifier", ctypes.c_uint8), ("reserved", ctypes.c_uint8),
                ("length", u32)]


class ImageRecord(ctypes.Structure):
    _fields_ = [("size", u32), ("buffer", ctypes.c_void_p), ("bufferSize", u32),
                ("outputFormat", u32), ("jpegQuality", u32), ("imageLength", u32),
                ("width", u32), ("height", u32), ("descriptor", u32 * 5)]


for name in ("kvxNamedConnect", "kvxReadConfigItem", "kvxCaptureBarcode",
             "kvxAcquireImage", "kvxDisconnect", "kvxEngineConnected"):
    getattr(lib, name).restype = u32
lib.kvxNamedConnect.argtypes = [ctypes.c_char_p, ctypes.POINTER(SerialPortConfig)]
lib.kvxReadConfigItem.argtypes = [u32, u32, ctypes.c_void_p]
lib.kvxCaptureBarcode.argtypes = [ctypes.POINTER(DecodeResult), i32, i32]
lib.kvxAcquireImage.argtypes = [ctypes.POINTER(ImageRecord), ctypes.c_void_p,
                                ctypes.c_void_p, i32]

failures = []


def check(what, got, expected):
    if got != expected:
        failures.append(f"{what}: {got!r}, expected {expected!r}")


assert ctypes.sizeof(SerialPortConfig) == 24 and ctypes.sizeof(DecodeResult) == 4108

config = SerialPortConfig(24, 115200, 8, ord("N"), 1, 0)
check("connect", lib.kvxNamedConnect(port, ctypes.byref(config)), 0)
check("connected", lib.kvxEngineConnected(), 1)

beeper = BeeperConfig(ctypes.sizeof(BeeperConfig), 0xF)
check("read the beeper", lib.kvxReadConfigItem(1, 0, ctypes.byref(beeper)), 0)
check("beeper volume", beeper.beeperVolume, 2)

decode = DecodeResult(ctypes.sizeof(DecodeResult))
check("capture a bar code", lib.kvxCaptureBarcode(ctypes.byref(decode), -1, 1), 0)
check("decoded data", decode.data[:decode.length], b"PYTHON")

if len(sys.argv) > 3:  # the engine can take pictures
    pixels = ctypes.create_string_buffer(640 * 480 + 2048)
    image = ImageRecord(ctypes.sizeof(ImageRecord), ctypes.cast(pixels, ctypes.c_void_p),
                        ctypes.sizeof(pixels), 6)
    check("capture an image", lib.kvxAcquireImage(ctypes.byref(image), None, None, 1), 0)
    check("image size", (image.width, image.height), (int(sys.argv[3]), int(sys.argv[4])))
    check("BMP", pixels.raw[:2], b"BM")

check("disconnect", lib.kvxDisconnect(), 0)
check("disconnected", lib.kvxEngineConnected(), 0)

if failures:
    print("\n".join(failures), file=sys.stderr)
    sys.exit(1)
print("ok")
