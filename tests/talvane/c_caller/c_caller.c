/* A C program that uses the SDK only through its installed header and
 * library: the error texts, the character size, the record sizes and the
 * not-connected answer of every engine function. */
#include <stdio.h>
#include <string.h>
#include <talvane.h>

static int failures = 0;

/* Records a failed check on standard error with its label and counts it, so that main can still
   run every later check after one fails. */
static void expect(int ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "FAILED: %s\n", what);
        ++failures;
    }
}

int main(void) {
    char text[128];
    AllConfig all;
    ImagerCapabilities caps;
    SymbologyRecord code39;
    int32_t mins[KVX_SYMBOLOGY_COUNT], maxs[KVX_SYMBOLOGY_COUNT];
    uint32_t length = 0;

    /* A character size of 1 means the SDK's texts are single-byte strings, which is why strcmp is
       used on them below. */
    expect(DotNetCharSize() == 1, "DotNetCharSize");
    expect(kvxGetErrorMessage(KVX_ERR_NOT_CONNECTED, text, sizeof text) == KVX_SUCCESS &&
               strcmp(text, "Imager Not Connected.") == 0,
           "text of 14");
    expect(kvxGetErrorMessage(13, text, sizeof text) == 0 &&
               strcmp(text, "Critical Error!  Imager Did Not Respond.") == 0,
           "text of 13");
    /* A code with no text of its own is expected to yield the generic "Undefined Error" text
       rather than an error result. */
    expect(kvxGetErrorMessage(277, text, sizeof text) == 0 && strcmp(text, "Undefined Error") == 0,
           "text of 277");
    /* A 7-byte buffer must be refused as too small, not filled with a cut-off text. */
    expect(kvxGetErrorMessage(0, text, 7) == KVX_ERR_BUFFER_TOO_SMALL, "size 7");
    expect(kvxGetErrorMessage(0, NULL, 100) == KVX_ERR_INVALID_PARAMETER, "null text");

    expect(sizeof(SymbologyConfig) == 1600 && sizeof(VersionInfo) == 856, "record sizes");
    expect(KVX_SIZEOF_ALL_CONFIG == sizeof(AllConfig), "AllConfig size");
    expect(KVX_SIZEOF_IMAGE_TRANSFER_CONFIG == sizeof(ImageTransferConfig), "transfer size");
    /* The image record holds pointers, so its size depends on pointer width: 64 bytes where
       pointers are 8 bytes, else 52. */
    expect(KVX_SIZEOF_IMAGE_RECORD == (sizeof(void*) == 8 ? 64 : 52), "image record size");

    /* Each record is zeroed and given its size field before any call that takes it. */
    memset(&all, 0, sizeof all);
    all.size = KVX_SIZEOF_ALL_CONFIG;
    memset(&caps, 0, sizeof caps);
    caps.size = sizeof caps;
    memset(&code39, 0, sizeof code39);
    code39.size = sizeof code39;
    code39.mask = 1;
    /* No connect call is ever made, so every engine function from here on must answer 14, the
       not-connected code. */
    expect(kvxReadConfigItem(1, KVX_ITEM_ALL, &all) == 14, "kvxReadConfigItem");
    expect(kvxWriteConfigItem(KVX_ITEM_ALL, &all) == 14, "kvxWriteConfigItem");
    expect(kvxSetConfigItemToDefaults(KVX_ITEM_BEEPER) == 14, "kvxSetConfigItemToDefaults");
    expect(kvxReadConfigStream(text, sizeof text, &length) == 14, "kvxReadConfigStream");
    expect(kvxWriteConfigStream("BEPLVL1", 7) == 14, "kvxWriteConfigStream");
    expect(kvxReadImagerCapabilities(&caps) == 14, "kvxReadImagerCapabilities");
    expect(kvxReadSymbologyConfig(1, 5, &code39) == 14, "kvxReadSymbologyConfig");
    expect(kvxWriteSymbologyConfig(5, &code39) == 14, "kvxWriteSymbologyConfig");
    expect(kvxSetSymbologyDefaults(KVX_SYMBOLOGY_ALL) == 14, "kvxSetSymbologyDefaults");
    expect(kvxEnableDisableSymbology(KVX_SYMBOLOGY_ALL, 1) == 14, "kvxEnableDisableSymbology");
    expect(kvxReadSymbologyRangeMaxMin(KVX_SYMBOLOGY_ALL, mins, maxs) == 14,
           "kvxReadSymbologyRangeMaxMin");

    if (failures == 0)
        printf("all checks passed\n");
    /* The exit status is 0 only when every check passed, else 1. */
    return failures == 0 ? 0 : 1;
}
