#ifndef TALVANE_H
#define TALVANE_H
/* libtalvane.so: the imager SDK. A flat C interface over the imager link
 * driver: one engine on one serial port per process.
 *
 * Conventions
 * - Every function returns a 32-bit error code (KVX_SUCCESS, 0, on success);
 *   kvxGetErrorMessage turns a code into its text.
 * - Every record passed in begins with its 32-bit size, set by the caller to
 *   one of the sizes the function accepts; any other size gives
 *   KVX_ERR_STRUCT_SIZE (260) before anything is sent to the engine.
 * - Pointers passed in are tested before use: a null or unreadable pointer
 *   gives KVX_ERR_INVALID_PARAMETER (15).
 * - Every function that talks to the engine gives KVX_ERR_NOT_CONNECTED (14)
 *   while no engine is connected.
 * - Configuration calls share one command buffer and one cache: call them
 *   from one thread at a time.
 * - kvxDisconnect may come from another thread while a call waits on the
 *   engine: the call then returns KVX_ERR_NOT_CONNECTED (14) at once, as
 *   does any call whose connection ended while it ran (a new connect, the
 *   end of the process); the driver is never closed under a call.
 * - Only the process that connected uses and ends its connection: in a
 *   forked child the SDK starts unconnected (14), and the child's exit
 *   neither touches the parent's engine nor holds its port.
 * - Numbers that the engine reports are read as unsigned digit runs; a
 *   field the engine answered without digits reads -1.
 *
 * ABI on Linux
 * - Records without addresses keep their documented sizes and offsets on
 *   every platform (checked below at compile time).
 * - The records that carry an address (ImageRecord, ImageTransferConfig,
 *   and AllConfig which contains one) use pointer-sized fields; the size
 *   they accept is the sizeof of the layout below, published as the
 *   KVX_SIZEOF_* constants. The older AllConfig sizes 2928 and 2440 are refused (260).
 * - Event and window handles are opaque 32-bit tokens: an event is the
 *   number of an eventfd, a window a message-sink token.
 * - Ports are named "COMn" (resolved through the project's port map, see
 *   the README) or given as a device path.
 * - Machine settings are read from /etc/xdg/VELMORA/Talvane.ini (the system
 *   configuration folder that Brindle uses too).
 * - Texts are 8-bit (DotNetCharSize returns 1). */

#include <stddef.h>
#include <stdint.h>

#if defined(TALVANE_BUILDING)
#define TALVANE_API __attribute__((visibility("default")))
#else
#define TALVANE_API
#endif

#ifdef __cplusplus
extern "C" {
#define KVX_STATIC_ASSERT(c, m) static_assert(c, m)
#else
#define KVX_STATIC_ASSERT(c, m) _Static_assert(c, m)
#endif

/* ------------------------------------------------------------ error codes */
enum {
    KVX_SUCCESS = 0,
    KVX_ERR_BAD_FILE_NAME = 1,
    KVX_ERR_CONNECTION_NOT_SUPPORTED = 2,
    KVX_ERR_INVALID_IMAGE_REGION = 3,
    KVX_ERR_NO_RESPONSE = 4,
    KVX_ERR_FILE_OPERATION = 6,
    KVX_ERR_INCOMPATIBLE_FILE = 7,
    KVX_ERR_CORRUPT_FILE = 8,
    KVX_ERR_NO_MEMORY = 9,
    KVX_ERR_NO_BARCODE = 10,
    KVX_ERR_OPEN_PORT = 11,
    KVX_ERR_NO_IMAGE = 12,
    KVX_ERR_IMAGER_DID_NOT_RESPOND = 13,
    KVX_ERR_NOT_CONNECTED = 14,
    KVX_ERR_INVALID_PARAMETER = 15,
    KVX_ERR_UNSUPPORTED = 16,
    KVX_ERR_UPGRADE = 17,
    KVX_ERR_MENU_SYMBOL = 18,
    KVX_ERR_FIRMWARE_CORRUPT = 19,
    KVX_ERR_TRIGGER_RELEASED = 20,
    KVX_ERR_NO_INTELLIGENT_IMAGE = 21,
    KVX_ERR_INTELLIGENT_IMAGE_TOO_LARGE = 22,
    KVX_ERR_BUFFER_TOO_SMALL = 23,
    KVX_ERR_START_THREAD = 257,
    KVX_ERR_STOP_THREAD = 258,
    KVX_ERR_THREAD_NOT_INITIALIZED = 259,
    KVX_ERR_STRUCT_SIZE = 260,
    KVX_ERR_CANCELLED = 261,
    KVX_ERR_MENU_COMMAND = 262,
    KVX_ERR_COMPRESS = 263,
    KVX_ERR_DECOMPRESS = 264,
    KVX_ERR_CAPTURE_IMAGE = 265,
    KVX_ERR_RETRIEVE_IMAGE = 266,
    KVX_ERR_BOOT_CODE = 267,
    KVX_ERR_BAUD_TOO_FAST = 268,
    KVX_ERR_WORD_FORMAT = 269,
    KVX_ERR_CODE_PAGE = 270,
    KVX_ERR_UNSPECIFIED = 271,
    KVX_ERR_NO_INTELLIGENT_DECODE = 272,
    KVX_ERR_INTELLIGENT_IMAGE_CAPTURE = 273,
    KVX_ERR_INTELLIGENT_IMAGE_TRANSFER = 274,
    KVX_ERR_DLL_NOT_FOUND = 275,
    KVX_ERR_IMAGE_STREAM = 278, /* not available; no text of its own */
    KVX_ERR_NO_RANGE = 279,
    KVX_ERR_BARCODE_DATA_CORRUPT = 280
};

/* --------------------------------------------------------- configuration */
/* Configuration item numbers. */
enum {
    KVX_ITEM_BEEPER = 0,
    KVX_ITEM_TRIGGER = 1,
    KVX_ITEM_DECODER = 2,
    KVX_ITEM_POWER = 3,
    KVX_ITEM_VERSION = 4,
    KVX_ITEM_SYMBOLOGY = 5,
    KVX_ITEM_SERIAL_PORT = 6,
    KVX_ITEM_IMAGE_ACQUISITION = 7,
    KVX_ITEM_IMAGE_TRANSFER = 8,
    KVX_ITEM_SEQUENCE_MODE = 9,
    KVX_ITEM_ALL = 10
};

/* Symbology index meaning every symbology. */
#define KVX_SYMBOLOGY_ALL 100
#define KVX_SYMBOLOGY_COUNT 47

typedef struct SerialPortConfig {
    uint32_t size;     /* 24 */
    uint32_t baudRate; /* 300 ... 921600 */
    uint32_t dataBits; /* 7 or 8 */
    uint32_t parity;   /* 'N', 'O', 'E', 'M' or 'S' */
    uint32_t stopBits; /* 1 or 2 */
    uint32_t autoBaud; /* connect: search other rates */
} SerialPortConfig;

typedef struct BeeperConfig {
    uint32_t size; /* 24 */
    uint32_t mask;
    int32_t beepOnDecode;      /* 0x1 */
    int32_t shortBeep;         /* 0x2 */
    int32_t beepOnMenuCommand; /* 0x4 */
    int32_t beeperVolume;      /* 0x8 */
} BeeperConfig;

typedef struct TriggerConfig {
    uint32_t size; /* 16 */
    uint32_t mask;
    int32_t triggerMode;    /* 0x1 */
    int32_t triggerTimeout; /* 0x2 */
} TriggerConfig;

typedef struct DecoderConfig {
    uint32_t size; /* 64, or 48 (ends after centerWindowBottom) */
    uint32_t mask;
    int32_t maxMessageSize;     /* 0x1, read only */
    int32_t decodeMultiple;     /* 0x2 */
    int32_t aimersDuringDecode; /* 0x4 */
    int32_t printWeight;        /* 0x8 */
    int32_t decodeMethod;       /* 0x10 */
    int32_t centerDecode;       /* 0x20 */
    int32_t centerWindowLeft;   /* 0x40 (all four window fields) */
    int32_t centerWindowTop;
    int32_t centerWindowRight;
    int32_t centerWindowBottom;
    int32_t illuminationLeds;     /* 0x80 */
    int32_t upcAddendaDelay;      /* 0x100 */
    int32_t compositeCodeDelay;   /* 0x200 */
    int32_t concatenateCodeDelay; /* 0x400 */
} DecoderConfig;

/* The 56-byte older layout lacks autoAimerTimeout: every later field sits
 * four bytes earlier. */
typedef struct PowerConfig {
    uint32_t size; /* 60 or 56 */
    uint32_t mask;
    int32_t triggerMode;            /* 0x1 */
    int32_t triggerTimeout;         /* 0x2 */
    int32_t triggerLowPowerTimeout; /* 0x4 */
    int32_t ledIntensityPercent;    /* 0x8 */
    int32_t systemSpeed;            /* 0x10 */
    int32_t aimerMode;              /* 0x20 */
    int32_t aimerDuration;          /* 0x40 */
    int32_t aimerDelay;             /* 0x80 */
    int32_t autoAimerTimeout;       /* 0x1000 */
    int32_t scanDriverTimeout;      /* 0x100 */
    int32_t rs232LowPowerTimeout;   /* 0x200 */
    uint32_t powerEvent;            /* 0x400, eventfd number, read only */
    uint32_t powerWindow;           /* 0x800, message-sink token */
} PowerConfig;

typedef struct VersionInfo {
    uint32_t size; /* 856, or 536 (ends after deviceName) */
    uint32_t mask;
    char sdkRevision[128];        /* 0x1 */
    char firmwareRevision[128];   /* 0x2 */
    char firmwareRevisionWA[128]; /* 0x4 */
    char bootRevision[128];       /* 0x8 */
    char deviceName[16];          /* 0x10 */
    char reserved[48];
    char engineSerial[16];        /* 0x20 */
    char decoderRevision[128];    /* 0x40 */
    char scanDriverRevision[128]; /* 0x80 */
} VersionInfo;

/* Sub-records of SymbologyConfig. mask: 0x1 flags, 0x2 minLength,
 * 0x4 maxLength; OCR: 0x8 mode, 0x10 direction, 0x20 templateText,
 * 0x40 groupH, 0x80 groupG, 0x100 checkChars. */
typedef struct SymbologyRecord {
    int32_t size; /* 20 */
    uint32_t mask;
    uint32_t flags;
    int32_t minLength;
    int32_t maxLength;
} SymbologyRecord;

typedef struct SymbologyFlagsRecord {
    int32_t size; /* 12 */
    uint32_t mask;
    uint32_t flags;
} SymbologyFlagsRecord;

typedef struct OcrRecord {
    int32_t size; /* 848 */
    uint32_t mask;
    int32_t mode;
    int32_t direction;
    char templateText[256];
    char groupG[256];
    char groupH[256];
    char checkChars[64];
} OcrRecord;

/* 1600 bytes; 1576 (ends after couponCode) and 1420 (ends after koreaPost)
 * are accepted too. Comments give the symbology index. */
typedef struct SymbologyConfig {
    int32_t size;
    SymbologyRecord codabar;             /* 2 */
    SymbologyRecord code11;              /* 3 */
    SymbologyRecord code128;             /* 4 */
    SymbologyRecord code39;              /* 5 */
    SymbologyRecord code49;              /* 6 */
    SymbologyRecord code93;              /* 7 */
    SymbologyRecord composite;           /* 8 */
    SymbologyRecord dataMatrix;          /* 9 */
    SymbologyFlagsRecord ean8;           /* 10 */
    SymbologyFlagsRecord ean13;          /* 11 */
    SymbologyRecord iata25;              /* 27 */
    SymbologyRecord interleaved25;       /* 12 */
    SymbologyFlagsRecord isbt128;        /* 23 */
    SymbologyRecord msi;                 /* 32 */
    SymbologyFlagsRecord upcA;           /* 20 */
    SymbologyFlagsRecord upcE;           /* 21 and 22 */
    SymbologyFlagsRecord australianPost; /* 26 */
    SymbologyFlagsRecord britishPost;    /* 24 */
    SymbologyFlagsRecord canadianPost;   /* 25 */
    SymbologyFlagsRecord kixPost;        /* 31 */
    SymbologyFlagsRecord japanesePost;   /* 29 */
    SymbologyFlagsRecord planetCode;     /* 30 */
    SymbologyFlagsRecord postnet;        /* 17 */
    SymbologyRecord aztecCode;           /* 0 */
    SymbologyFlagsRecord aztecMesa;      /* 1 */
    SymbologyRecord codablockF;          /* 28 */
    SymbologyRecord maxiCode;            /* 13 */
    SymbologyRecord microPdf;            /* 14 */
    SymbologyRecord pdf417;              /* 16 */
    SymbologyRecord qrCode;              /* 18 */
    SymbologyRecord gs1DataBar;          /* 19 */
    SymbologyFlagsRecord tlc39;          /* 33 */
    OcrRecord ocr;                       /* 15 */
    SymbologyRecord matrix25;            /* 34 */
    SymbologyRecord koreaPost;           /* 35 */
    SymbologyFlagsRecord triopticCode;   /* 36 */
    SymbologyFlagsRecord code32;         /* 37 */
    SymbologyRecord code25;              /* 38 */
    SymbologyRecord plesseyCode;         /* 39 */
    SymbologyRecord chinaPost;           /* 40 */
    SymbologyRecord telepen;             /* 41 */
    SymbologyRecord code16K;             /* 42 */
    SymbologyRecord posiCode;            /* 43 */
    SymbologyFlagsRecord couponCode;     /* 44 */
    SymbologyFlagsRecord upuIdTag;       /* 45 */
    SymbologyFlagsRecord fourCb;         /* 46 */
} SymbologyConfig;

typedef struct ImageAcquisitionConfig {
    uint32_t size; /* 56, or 52 (no forceVga) */
    uint32_t mask;
    int32_t whiteValue;        /* 0x1 */
    int32_t whiteWindow;       /* 0x2 */
    int32_t maxExposures;      /* 0x4 */
    int32_t illuminationCycle; /* 0x8 */
    int32_t aimerCycle;        /* 0x10, read only */
    int32_t fixedGain;         /* 0x20 */
    int32_t fixedExposure;     /* 0x40 */
    int32_t frameRate;         /* 0x80 */
    int32_t captureMode;       /* 0x100 */
    int32_t forceVga;          /* 0x800 */
    int32_t reserved;          /* 0x200 */
    int32_t captureOption;     /* 0x400, host side */
} ImageAcquisitionConfig;

/* compression: 0 none, 1 lossless, 2 JPEG. The two host-side fields are
 * pointer-sized; the older layouts are ImageTransferConfigV72 (no
 * speckleFilter) and ImageTransferConfigV52 (also without the five fields
 * from edgeEnhancement to flipImage). */
typedef struct ImageTransferConfig {
    uint32_t size; /* KVX_SIZEOF_IMAGE_TRANSFER_CONFIG */
    uint32_t mask;
    int32_t bitsPerPixel; /* 0x1, read only */
    int32_t subsample;    /* 0x2 */
    int32_t windowLeft;   /* 0x4 (all four window fields) */
    int32_t windowTop;
    int32_t windowRight;
    int32_t windowBottom;
    int32_t histogramStretch; /* 0x10 */
    int32_t compression;      /* 0x8 */
    int32_t jpegQuality;      /* 0x20 */
    int32_t edgeEnhancement;  /* 0x100 */
    int32_t gammaCorrection;  /* 0x200 */
    int32_t ultraTextFilter;  /* 0x400 */
    int32_t infinityFilter;   /* 0x800 */
    int32_t flipImage;        /* 0x1000 */
    int32_t speckleFilter;    /* 0x2000 */
    uintptr_t progressWindow; /* 0x40, message-sink token */
    uint32_t* percentPointer; /* 0x80 */
} ImageTransferConfig;

typedef struct ImageTransferConfigV72 {
    uint32_t size;
    uint32_t mask;
    int32_t bitsPerPixel;
    int32_t subsample;
    int32_t windowLeft;
    int32_t windowTop;
    int32_t windowRight;
    int32_t windowBottom;
    int32_t histogramStretch;
    int32_t compression;
    int32_t jpegQuality;
    int32_t edgeEnhancement;
    int32_t gammaCorrection;
    int32_t ultraTextFilter;
    int32_t infinityFilter;
    int32_t flipImage;
    uintptr_t progressWindow;
    uint32_t* percentPointer;
} ImageTransferConfigV72;

typedef struct ImageTransferConfigV52 {
    uint32_t size;
    uint32_t mask;
    int32_t bitsPerPixel;
    int32_t subsample;
    int32_t windowLeft;
    int32_t windowTop;
    int32_t windowRight;
    int32_t windowBottom;
    int32_t histogramStretch;
    int32_t compression;
    int32_t jpegQuality;
    uintptr_t progressWindow;
    uint32_t* percentPointer;
} ImageTransferConfigV52;

typedef struct SequenceBlock {
    int32_t symbologyIndex; /* 0-46; 47 none */
    int32_t length;         /* 0-9999; 9999 any */
    char matchBytes[36];    /* at most 31 bytes, NUL-terminated */
} SequenceBlock;

typedef struct SequenceModeConfig {
    uint32_t size; /* 544 */
    uint32_t mask;
    int32_t sequenceEnable; /* 0x1 */
    uint32_t blockCount;    /* 0x2, 0-12 */
    SequenceBlock blocks[12];
} SequenceModeConfig;

/* The text form of item 9: the blocks as SEQBLK text. */
typedef struct SequenceModeTextConfig {
    uint32_t size; /* 212 */
    uint32_t mask;
    int32_t sequenceEnable;
    char blockText[200];
} SequenceModeTextConfig;

typedef struct AllConfig {
    uint32_t size; /* KVX_SIZEOF_ALL_CONFIG */
    BeeperConfig beeper;
    TriggerConfig trigger;
    DecoderConfig decoder;
    PowerConfig power;
    VersionInfo version;
    SymbologyConfig symbology;
    ImageAcquisitionConfig imageAcquisition;
    ImageTransferConfig imageTransfer;
    SequenceModeConfig sequenceMode;
} AllConfig;

typedef struct ImagerCapabilities {
    uint32_t size; /* 24, or 20 (no engineCode) */
    int32_t columns;
    int32_t rows;
    int32_t bitsPerPixel;
    int32_t symbologyClass; /* 0 linear, 1 also stacked, 2 also matrix */
    int32_t engineCode;
} ImagerCapabilities;

typedef struct EngineInfo_t {
    uint32_t size; /* 140 */
    char engineId[4];
    char serialNumber[16];
    char customSerialNumber[16];
    int32_t aimerX;
    int32_t aimerY;
    int32_t laserPower;
    char firmwareChecksum[8];
    char engineFirmwareRevision[32];
    int32_t ledControlMode;
    int32_t ledColor;
    int32_t pwmClockFrequency;
    int32_t redLedCurrent;
    int32_t redLedMaxCurrent;
    int32_t greenLedCurrent;
    int32_t greenLedMaxCurrent;
    int32_t aimerCurrent;
    int32_t aimerMaxCurrent;
    int32_t pixelClock;
    char registerChecksum[8];
} EngineInfo_t;

/* The image record of the capture functions: the caller's buffer and what
 * was delivered into it. The buffer address is pointer-sized. */
typedef struct ImageRecord {
    uint32_t size; /* KVX_SIZEOF_IMAGE_RECORD */
    void* buffer;
    uint32_t bufferSize;
    uint32_t outputFormat;  /* 0-6 */
    uint32_t jpegQuality;   /* output format 5 */
    uint32_t imageLength;   /* out: bytes in the buffer */
    uint32_t width;         /* out */
    uint32_t height;        /* out */
    uint32_t descriptor[5]; /* out: descriptor words 3-7 of the image read */
} ImageRecord;

/* Output formats of ImageRecord.outputFormat. */
enum {
    KVX_IMAGE_ONE_BIT = 0,       /* 1 bit per pixel, thresholded, rows padded to bytes */
    KVX_IMAGE_RAW = 1,           /* 8-bit grey as received, rows top to bottom */
    KVX_IMAGE_TIFF_BILEVEL = 2,  /* bilevel TIFF, uncompressed */
    KVX_IMAGE_TIFF_PACKBITS = 3, /* bilevel TIFF, PackBits */
    KVX_IMAGE_TIFF_GREY = 4,     /* 8-bit palette TIFF */
    KVX_IMAGE_JPEG = 5,          /* JPEG of quality jpegQuality */
    KVX_IMAGE_BMP = 6            /* 8-bit BMP with a grey palette */
};

/* A decoded bar code (result types 0 and 3). */
typedef struct DecodeResult {
    uint32_t size;   /* 4108 */
    char data[4096]; /* zero-terminated when shorter than 4096 bytes */
    uint8_t codeId;
    uint8_t aimId; /* 156 for a no-read */
    uint8_t aimModifier;
    uint8_t reserved;
    uint32_t length;
} DecodeResult;

/* Decoded data without the engine's framing (result type 2): each block of
 * bytes an engine that sends no decode headers sent by itself, whole,
 * whatever its shape (see KvxAsyncCallback). */
typedef struct RawDecodeResult {
    uint32_t size; /* 4104 */
    char data[4096];
    uint32_t length;
} RawDecodeResult;

/* An image of a box placed relative to the decoded bar code. */
typedef struct IntelligentImageRequest {
    uint32_t size; /* 36, or 32 without oneBit */
    int32_t subsample;
    int32_t boxX;
    int32_t boxY;
    int32_t boxWidth;
    int32_t boxHeight;
    int32_t resultWidth;  /* largest width delivered (0: no limit) */
    int32_t resultHeight; /* largest height delivered (0: no limit) */
    int32_t oneBit;       /* nonzero: the engine sends one bit per pixel */
} IntelligentImageRequest;

/* Result types of kvxGetAsyncResult. */
enum {
    KVX_RESULT_DECODE = 0,             /* DecodeResult */
    KVX_RESULT_IMAGE = 1,              /* ImageRecord */
    KVX_RESULT_RAW_DECODE = 2,         /* RawDecodeResult */
    KVX_RESULT_INTELLIGENT_DECODE = 3, /* DecodeResult */
    KVX_RESULT_INTELLIGENT_IMAGE = 4,  /* ImageRecord */
    KVX_RESULT_TRIGGER = 5             /* int32_t: 1 pulled, 0 released */
};

/* The window message posted for each result: wParam the type, lParam the
 * length. */
#define KVX_WM_IMAGER_ASYNC_RESULT 15558

/* Called on the SDK's read thread for each result. It may call
 * kvxGetAsyncResult and kvxSetAsyncMethods. A decode frame the engine sends
 * before, inside or after the answer to a command reaches it once, after
 * that command; a frame cut short never does (what follows the cut is read
 * as what it is). What bytes outside every frame are follows from the
 * line's state, never from their shape. While a command waits for its
 * answer they are that answer. While an answer a call gave up on may still
 * come (until its end, 3.5 s without a byte of it, or 10 s after the call
 * gave up) they are its rest, and the next
 * command that reads an answer waits for that before it is sent, so that no
 * call reads another's answer. Otherwise they are a block the engine sent
 * by itself (it ends at a pause of 50 ms, where a frame begins, or where a
 * command is sent). While the engine sends decode headers (the SDK asks for
 * them as it connects, and the engine took them) such a block is decoded
 * data only where it carries the message markers ("MSGGET" and ACK after
 * each message); any other is dropped and written to the debug log. While
 * it sends none (it refused them, or the caller turned them off with
 * kvxSendMessage and the engine took it) every such block reaches the
 * caller once, whole, as raw decoded data, whatever its shape. */
typedef void (*KvxAsyncCallback)(int32_t type, int32_t length);

#define KVX_SIZEOF_IMAGE_RECORD ((uint32_t)sizeof(ImageRecord))
#define KVX_SIZEOF_IMAGE_TRANSFER_CONFIG ((uint32_t)sizeof(ImageTransferConfig))
#define KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V72 ((uint32_t)sizeof(ImageTransferConfigV72))
#define KVX_SIZEOF_IMAGE_TRANSFER_CONFIG_V52 ((uint32_t)sizeof(ImageTransferConfigV52))
#define KVX_SIZEOF_ALL_CONFIG ((uint32_t)sizeof(AllConfig))

/* ------------------------------------------------------------- functions */
/* The text of an error code, copied with its terminating zero when it fits
 * in size bytes (else 23, nothing copied). Unknown codes: "Undefined Error". */
TALVANE_API uint32_t kvxGetErrorMessage(uint32_t code, char* text, uint32_t size);
/* The size in bytes of one character of the texts of this interface: 1. */
TALVANE_API uint32_t DotNetCharSize(void);

/* storage 0 reads the engine's defaults, any other value its current values.
 * A read succeeds where the engine answered every field asked; a field it
 * answered without a value (a setting it does not know) reads -1. A reply
 * cut short, or one that names other settings than those asked, fails the
 * read (4; 13 for the image-acquisition item) and leaves the record as it
 * was; nothing of what such a reply says is kept. A read of the defaults
 * changes nothing of what the SDK holds of the engine's current settings. */
TALVANE_API uint32_t kvxReadConfigItem(uint32_t storage, uint32_t item, void* record);
/* Every call that sets something in the engine (the writes, the defaults,
 * the configuration stream, the symbology enable switches) reads the
 * engine's answer: a setting it refused gives 262 (KVX_ERR_MENU_COMMAND),
 * one it does not know 16 (KVX_ERR_UNSUPPORTED), the code of the first such
 * entry; an answer that names none of the settings sent gives 4. A
 * setting counts as taken where the engine's answer names it with the value
 * sent (or no value) and ACK; any other answer to it (another value, a
 * status byte that is none, a reply cut short, silence) gives 4. The
 * settings it took are in force, also beside a refusal that names no
 * setting; the SDK keeps the old value of each one the engine refused, and
 * forgets (asks again) each one its answer did not tell of. The answer is
 * read to its end whatever pauses the line makes inside it (each within
 * the 2.5 s the SDK waits for a reply). The
 * serial item's result speaks of the caller's rate and
 * word format only, not of the RTS/CTS entry the SDK adds itself where the
 * machine uses hardware flow; the PC's port follows what the engine took,
 * and where the engine's answer does not tell, the SDK looks for the engine
 * on each line it may be on: the old and the new, and each mix of the old
 * and the new rate and word format. A line the PC's port cannot carry is not
 * sent, and both sides stay on theirs: 268 for the rate, 269 for the word
 * format, 16 for RTS/CTS. A configuration stream that sets the line takes
 * the PC's port along the same way. */
TALVANE_API uint32_t kvxWriteConfigItem(uint32_t item, void* record);
TALVANE_API uint32_t kvxSetConfigItemToDefaults(uint32_t item);
/* The engine's whole configuration as menu-reply text, without the
 * connection and host-only settings; *length gets the text's length. No
 * terminating zero is added. The buffer must be larger than the engine's
 * whole reply, those settings included: when it is not (23, nothing
 * copied), *length gets the length of that whole reply, longer than the
 * text, so a buffer sized from an earlier call's text is too small; one
 * byte more than the length that came with the 23 is enough. */
TALVANE_API uint32_t kvxReadConfigStream(char* buffer, uint32_t bufferSize, uint32_t* length);
TALVANE_API uint32_t kvxWriteConfigStream(const char* data, uint32_t length);
TALVANE_API uint32_t kvxReadImagerCapabilities(ImagerCapabilities* capabilities);

/* symbology: 0-46, or KVX_SYMBOLOGY_ALL with a whole SymbologyConfig. */
TALVANE_API uint32_t kvxReadSymbologyConfig(int32_t current, int32_t symbology, void* record);
TALVANE_API uint32_t kvxWriteSymbologyConfig(int32_t symbology, void* record);
TALVANE_API uint32_t kvxSetSymbologyDefaults(int32_t symbology);
TALVANE_API uint32_t kvxEnableDisableSymbology(int32_t symbology, int32_t enable);
/* The range of the minimum length. For all symbologies min and max are
 * arrays of 47; symbologies without a range get -1. */
TALVANE_API uint32_t kvxReadSymbologyRangeMaxMin(int32_t symbology, int32_t* min, int32_t* max);

/* ------------------------------------------------------------ connection */
/* portIndex 0 is COM1. config null: 115200 8N1, other rates searched. */
TALVANE_API uint32_t kvxConnect(uint32_t portIndex, SerialPortConfig* config);
/* portName: "COMn" or a device path. 0 connected, 267 the engine runs only
 * its boot code (connected, so that it can be upgraded). */
TALVANE_API uint32_t kvxNamedConnect(const char* portName, SerialPortConfig* config);
/* Ends the calls still running on other threads (they return 14), stops
 * the read thread and closes the port. 258 when the read thread did not
 * stop within 50 s (it is inside the notification callback, and is left
 * running) or a call did not end (the port stays open until no call uses
 * it; the next connect or disconnect closes it). A connection still open
 * when the process ends (a return from main, exit() on any thread) or when
 * the library is unloaded is disconnected then, waiting at most 2 s for the
 * read thread and for calls on other threads: what does not end in time is
 * left as it is, and the system closes the port as the process ends.
 * While a connection is open with a callback set, the library keeps itself
 * loaded, so that the read thread never returns from the callback into
 * code that is gone: unloading it then ends nothing, and the connection
 * stays open until kvxDisconnect or the process's end. Disconnect, or clear
 * the callback (kvxSetAsyncMethods with a null callback), before unloading
 * the library; a read thread left inside the callback keeps it loaded to
 * the process's end. */
TALVANE_API uint32_t kvxDisconnect(void);
TALVANE_API uint32_t kvxEngineConnected(void);

/* -------------------------------------------------- asynchronous results */
/* event: an eventfd number (written when a result is ready; read it to
 * consume), window: a message-sink token, callback: called on the read
 * thread. 0 or null turns a target off. */
TALVANE_API uint32_t kvxSetAsyncMethods(uint32_t event, uint32_t window, KvxAsyncCallback callback);
/* The oldest uncollected result (the last sixteen are kept), else the last
 * image: *type gets its type, result the record that the type calls for. */
TALVANE_API uint32_t kvxGetAsyncResult(uint32_t* type, void* result);
TALVANE_API uint32_t kvxCancelIo(void);

/* ---------------------------------------------------------------- capture */
/* timeout in ms: 0 none, -1 the engine's own; wait 0 returns at once and
 * the result arrives through the asynchronous methods. A time-out the
 * engine refuses gives 262 before anything is triggered; one it does not
 * know leaves it on its own time-out, and the capture goes on. */
TALVANE_API uint32_t kvxCaptureBarcode(DecodeResult* result, int32_t timeout, int32_t wait);
TALVANE_API uint32_t kvxCaptureRawBarcode(DecodeResult* result, int32_t timeout, int32_t wait);
TALVANE_API uint32_t kvxSetBarcodeDataCodePage(void);
/* transfer: ImageTransferConfig of any accepted size, or null for the
 * engine's current settings; acquisition: 56 or 52 bytes, or null. An
 * image that came whole and cannot be decoded (the engine's data is not
 * an image) gives 264; one whose transfer failed 12; one the engine never
 * announces 266 after 25 s. */
TALVANE_API uint32_t kvxAcquireImage(ImageRecord* image, void* transfer,
                                     ImageAcquisitionConfig* acquisition, int32_t wait);
TALVANE_API uint32_t kvxGetLastImage(ImageRecord* image, void* transfer, int32_t wait);
TALVANE_API uint32_t kvxAcquireIntelligentImage(IntelligentImageRequest* request,
                                                DecodeResult* decode, int32_t timeout,
                                                ImageRecord* image, int32_t wait);
TALVANE_API uint32_t kvxRawAcquireIntelligentImage(IntelligentImageRequest* request,
                                                   DecodeResult* decode, int32_t timeout,
                                                   ImageRecord* image, int32_t wait);

/* ------------------------------------------------------- direct commands */
/* A menu command body (raw 0: framed here) or bytes sent as they are. The
 * SDK reads the answer to a menu command (raw bytes that form one too) to
 * its end, with or without a reply buffer, and consumes it: nothing of it
 * reaches the asynchronous methods later. With a reply buffer the answer is
 * copied, at most replySize bytes. The result says what the engine did with
 * the command, by the rule of every setting: 0 taken (a query: answered),
 * 262 refused, 16 not known, 4 no answer. A menu command that sets the
 * engine's line (232BAD, 232WRD, 232CTS) is sent only where the PC's port
 * can carry that line (else 268, 269 or 16, as for the serial item, and
 * nothing is sent); it takes the PC's port along where the engine's answer
 * shows it took the setting, and its result speaks of the line alone; 11
 * where the engine took it and the PC's port could not follow. Raw bytes
 * that are no menu command are sent without a reply buffer as they are,
 * and with one the bytes the engine sends until a short pause are copied
 * (4 when none came). A menu command that turns the engine's decode headers
 * on or off (DECHDR) changes what the SDK makes of the bytes the engine
 * sends outside frames where the engine's answer shows it took it (see
 * KvxAsyncCallback). */
TALVANE_API uint32_t kvxSendMessage(const void* message, uint32_t length, int32_t raw, void* reply,
                                    uint32_t replySize, uint32_t* replyLength);
/* action 0: test mode on (value 1) or off; 1: nothing; 2: beep (twice for
 * value 1). The result says what the engine did, as kvxSendMessage's: 0
 * taken, 262 refused, 16 not known, 4 no answer. */
TALVANE_API uint32_t kvxSendActionCommand(int32_t action, int32_t value);
/* command 0 only (else 15). The result, as kvxSendMessage's: 0 where the
 * engine took it, 262 where an entry of its answer refuses it (also one
 * without its tag, and a second entry after one that took it), 16 where it
 * does not know it, 271 where its answer names it with a status byte that
 * is none of these, 4 for no answer. */
TALVANE_API uint32_t kvxSendPlugAndPlayCommand(int32_t command);

/* ----------------------------------------------------------------- engine */
/* percent: receives the percentage done; window: a message-sink token for
 * the progress messages. */
TALVANE_API uint32_t kvxUpgradeFirmware(const char* file, uint32_t* percent, uint32_t window);
TALVANE_API uint32_t kvxUpgradeBootCode(const char* file, uint32_t* percent, uint32_t window);
TALVANE_API uint32_t kvxReadEngineInfo(EngineInfo_t* info);
/* The hardware-line library to use now (a shared library's file name), or
 * null to unload it. */
TALVANE_API uint32_t kvxSetHardwareLineDllFileName(const char* file);
TALVANE_API uint32_t kvxStartImageStream(void);

/* ------------------------------------------------- layout checks (ABI) */
KVX_STATIC_ASSERT(sizeof(SerialPortConfig) == 24, "SerialPortConfig");
KVX_STATIC_ASSERT(sizeof(BeeperConfig) == 24, "BeeperConfig");
KVX_STATIC_ASSERT(sizeof(TriggerConfig) == 16, "TriggerConfig");
KVX_STATIC_ASSERT(sizeof(DecoderConfig) == 64, "DecoderConfig");
KVX_STATIC_ASSERT(sizeof(PowerConfig) == 60, "PowerConfig");
KVX_STATIC_ASSERT(sizeof(VersionInfo) == 856, "VersionInfo");
KVX_STATIC_ASSERT(sizeof(SymbologyRecord) == 20, "SymbologyRecord");
KVX_STATIC_ASSERT(sizeof(SymbologyFlagsRecord) == 12, "SymbologyFlagsRecord");
KVX_STATIC_ASSERT(sizeof(OcrRecord) == 848, "OcrRecord");
KVX_STATIC_ASSERT(sizeof(SymbologyConfig) == 1600, "SymbologyConfig");
KVX_STATIC_ASSERT(sizeof(ImageAcquisitionConfig) == 56, "ImageAcquisitionConfig");
KVX_STATIC_ASSERT(sizeof(SequenceBlock) == 44, "SequenceBlock");
KVX_STATIC_ASSERT(sizeof(SequenceModeConfig) == 544, "SequenceModeConfig");
KVX_STATIC_ASSERT(sizeof(SequenceModeTextConfig) == 212, "SequenceModeTextConfig");
KVX_STATIC_ASSERT(sizeof(ImagerCapabilities) == 24, "ImagerCapabilities");
KVX_STATIC_ASSERT(sizeof(EngineInfo_t) == 140, "EngineInfo_t");
KVX_STATIC_ASSERT(sizeof(DecodeResult) == 4108, "DecodeResult");
KVX_STATIC_ASSERT(sizeof(RawDecodeResult) == 4104, "RawDecodeResult");
KVX_STATIC_ASSERT(sizeof(IntelligentImageRequest) == 36, "IntelligentImageRequest");
#define KVX_OFFSET(t, f) offsetof(t, f)
KVX_STATIC_ASSERT(KVX_OFFSET(PowerConfig, autoAimerTimeout) == 40, "PowerConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(PowerConfig, powerWindow) == 56, "PowerConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(VersionInfo, deviceName) == 520, "VersionInfo");
KVX_STATIC_ASSERT(KVX_OFFSET(VersionInfo, engineSerial) == 584, "VersionInfo");
KVX_STATIC_ASSERT(KVX_OFFSET(VersionInfo, scanDriverRevision) == 728, "VersionInfo");
KVX_STATIC_ASSERT(KVX_OFFSET(SymbologyConfig, ean8) == 164, "SymbologyConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(SymbologyConfig, aztecCode) == 368, "SymbologyConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(SymbologyConfig, ocr) == 532, "SymbologyConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(SymbologyConfig, matrix25) == 1380, "SymbologyConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(SymbologyConfig, triopticCode) == 1420, "SymbologyConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(SymbologyConfig, upuIdTag) == 1576, "SymbologyConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(ImageAcquisitionConfig, forceVga) == 44, "ImageAcquisitionConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(ImageTransferConfig, speckleFilter) == 64, "ImageTransferConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(ImageTransferConfigV72, flipImage) == 60, "ImageTransferConfigV72");
KVX_STATIC_ASSERT(KVX_OFFSET(ImageTransferConfigV52, jpegQuality) == 40, "ImageTransferConfigV52");
KVX_STATIC_ASSERT(KVX_OFFSET(EngineInfo_t, ledControlMode) == 92, "EngineInfo_t");
KVX_STATIC_ASSERT(KVX_OFFSET(DecodeResult, codeId) == 4100, "DecodeResult");
KVX_STATIC_ASSERT(KVX_OFFSET(DecodeResult, length) == 4104, "DecodeResult");
KVX_STATIC_ASSERT(KVX_OFFSET(EngineInfo_t, registerChecksum) == 132, "EngineInfo_t");
KVX_STATIC_ASSERT(KVX_OFFSET(AllConfig, decoder) == 44, "AllConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(AllConfig, version) == 168, "AllConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(AllConfig, symbology) == 1024, "AllConfig");
KVX_STATIC_ASSERT(KVX_OFFSET(AllConfig, imageTransfer) == 2680, "AllConfig");
KVX_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ImageTransferConfig) == 76, "32-bit layout");
KVX_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ImageTransferConfigV72) == 72, "32-bit layout");
KVX_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ImageTransferConfigV52) == 52, "32-bit layout");
KVX_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(AllConfig) == 3300, "32-bit layout");
KVX_STATIC_ASSERT(sizeof(void*) != 4 || sizeof(ImageRecord) == 52, "32-bit layout");

#undef KVX_OFFSET
#undef KVX_STATIC_ASSERT

#ifdef __cplusplus
}
#endif

#endif /* TALVANE_H */
