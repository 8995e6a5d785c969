# Precompiled headers. Parsing the standard library, GoogleTest and Qt headers
# takes most of the compile time of a typical file here, so each is parsed
# once: once per library for the libraries with many files, and once for all
# tests of a kind through a host target whose flags every such test shares.
# Only with clang, whose precompiled headers load lazily: GCC's are 100-200 MB
# here and, read in whole by every compile, save no time when several run at
# once (measured: the GCC build took longer with them).
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  set(FENNICK_PRECOMPILE ON)
else()
  set(FENNICK_PRECOMPILE OFF)
endif()

set(FENNICK_PCH_STD
  <algorithm> <array> <atomic> <chrono> <cstdint> <cstring> <functional> <map>
  <memory> <mutex> <optional> <span> <string> <string_view> <thread> <vector>)
set(FENNICK_PCH_QT_GUI
  <QByteArray> <QDir> <QFile> <QFileInfo> <QImage> <QObject> <QPainter>
  <QSettings> <QString> <QStringList> <QTimer>)
set(FENNICK_PCH_QT_WIDGETS
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QDialogButtonBox>
  <QGridLayout> <QGroupBox> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton>
  <QVBoxLayout> <QWidget>)

# fennick_precompile(target header...): `target` precompiles the headers for
# its C++ files.
function(fennick_precompile target)
  if(NOT FENNICK_PRECOMPILE)
    return()
  endif()
  set(headers)
  foreach(header IN LISTS ARGN)
    list(APPEND headers "$<$<COMPILE_LANGUAGE:CXX>:${header}>")
  endforeach()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# fennick_reuse_precompiled(target host): `target` uses the headers that
# `host` precompiled; its compile flags must be those of `host`, give or take
# definitions that the headers don't read.
function(fennick_reuse_precompiled target host)
  if(FENNICK_PRECOMPILE)
    target_precompile_headers(${target} REUSE_FROM ${host})
  endif()
endfunction()
