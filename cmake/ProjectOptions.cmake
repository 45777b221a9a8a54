# One interface target carries the language level, the warnings and Qt's safety switches
# for every target of our own. Third-party headers are included as system headers.
add_library(quillmar_options INTERFACE)
target_compile_features(quillmar_options INTERFACE cxx_std_20)
target_compile_options(quillmar_options INTERFACE
  -Wall -Wextra -Wpedantic -Werror
  -Wshadow -Wnon-virtual-dtor -Wold-style-cast -Wcast-align -Woverloaded-virtual
  -Wimplicit-fallthrough -Wformat=2)
target_compile_definitions(quillmar_options INTERFACE
  QT_NO_CAST_FROM_ASCII
  QT_NO_CAST_TO_ASCII
  QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
  QT_NO_URL_CAST_FROM_STRING
  QT_NO_KEYWORDS
  QT_STRICT_ITERATORS)

if(QUILLMAR_SANITIZE)
  target_compile_options(quillmar_options INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  target_link_options(quillmar_options INTERFACE -fsanitize=address,undefined)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # clang 14's check of calls through function pointers cannot emit its data for some inline
    # functions ("Cannot represent a difference across sections").
    target_compile_options(quillmar_options INTERFACE -fno-sanitize=function)
  endif()
endif()

if(QUILLMAR_BUILD_FUZZ)
  target_compile_options(quillmar_options INTERFACE -fsanitize=fuzzer-no-link,address -fno-omit-frame-pointer)
  target_link_options(quillmar_options INTERFACE -fsanitize=address)
endif()

# mold links the many test executables several times faster than ld.bfd.
find_program(QUILLMAR_MOLD mold)
if(QUILLMAR_MOLD)
  target_link_options(quillmar_options INTERFACE -fuse-ld=mold)
endif()
