#!/bin/sh
# Installs the SDK into a scratch prefix, builds the C caller against the
# installed header and library only (found through pkg-config), runs it and
# checks that the library exports exactly the SDK's names.
# Arguments: build folder, source folder, scratch folder, C compiler, extra
# compiler flags.
set -eu
build=$1 source=$2 scratch=$3 cc=$4 flags=${5:-}
rm -rf "$scratch"
cmake --install "$build" --component talvane --prefix "$scratch/prefix" >/dev/null
pc=$(find "$scratch/prefix" -name talvane.pc)
export PKG_CONFIG_PATH=$(dirname "$pc")
libdir=$(pkg-config --variable=libdir talvane)
# shellcheck disable=SC2046,SC2086
"$cc" -std=c11 -Wall -Wextra -Wpedantic -Werror $flags -o "$scratch/c_caller" \
  "$source/c_caller.c" $(pkg-config --cflags --libs talvane) -Wl,-rpath,"$libdir"
"$scratch/c_caller"
exports=$(nm -D --defined-only "$libdir/libtalvane.so" | awk '{print $3}' | sort | tr '\n' ' ')
expected="DotNetCharSize kvxAcquireImage kvxAcquireIntelligentImage kvxCancelIo \
kvxCaptureBarcode kvxCaptureRawBarcode kvxConnect kvxDisconnect kvxEnableDisableSymbology \
kvxEngineConnected kvxGetAsyncResult kvxGetErrorMessage kvxGetLastImage kvxNamedConnect \
kvxRawAcquireIntelligentImage kvxReadConfigItem kvxReadConfigStream kvxReadEngineInfo \
kvxReadImagerCapabilities kvxReadSymbologyConfig kvxReadSymbologyRangeMaxMin \
kvxSendActionCommand kvxSendMessage kvxSendPlugAndPlayCommand kvxSetAsyncMethods \
kvxSetBarcodeDataCodePage kvxSetConfigItemToDefaults kvxSetHardwareLineDllFileName \
kvxSetSymbologyDefaults kvxStartImageStream kvxUpgradeBootCode kvxUpgradeFirmware \
kvxWriteConfigItem kvxWriteConfigStream kvxWriteSymbologyConfig "
if [ "$exports" != "$expected" ]; then
  echo "exports differ: $exports" >&2
  exit 1
fi
