# Precompiled headers: the heavy framework headers are parsed once per target instead of once per
# source file (they made up half of a source file's compile time). Each target builds its own
# header, since GCC only accepts a precompiled header built with the same flags and definitions.
option(QUILLMAR_PCH "Precompile the framework headers" ON)

set(QUILLMAR_PCH_CORE
  <algorithm> <functional> <map> <memory> <optional> <string> <string_view> <utility> <vector>
  <QByteArray> <QFile> <QObject> <QString> <QStringList> <QTimer> <QCoroTask> <nlohmann/json.hpp>)
set(QUILLMAR_PCH_WIDGETS
  <QApplication> <QHBoxLayout> <QLabel> <QLineEdit> <QPainter> <QPushButton> <QToolButton>
  <QVBoxLayout> <QWidget>)
set(QUILLMAR_PCH_TEST <gtest/gtest.h> <QTemporaryDir>)

# quillmar_precompile(TARGET [WIDGETS] [TEST])
function(quillmar_precompile target)
  if(NOT QUILLMAR_PCH)
    return()
  endif()
  cmake_parse_arguments(PCH "WIDGETS;TEST" "" "" ${ARGN})
  set(headers ${QUILLMAR_PCH_CORE})
  if(PCH_WIDGETS)
    list(APPEND headers ${QUILLMAR_PCH_WIDGETS})
  endif()
  if(PCH_TEST)
    list(APPEND headers ${QUILLMAR_PCH_TEST})
  endif()
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()
