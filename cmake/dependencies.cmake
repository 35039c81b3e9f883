# Imported targets for the Debian packages the code calls.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenGL REQUIRED)

pkg_check_modules(SDL IMPORTED_TARGET sdl)
pkg_check_modules(BULLET IMPORTED_TARGET bullet)
pkg_check_modules(FREETYPE IMPORTED_TARGET freetype2)
pkg_check_modules(PNG IMPORTED_TARGET libpng)
pkg_check_modules(ZLIB IMPORTED_TARGET zlib)
pkg_check_modules(VORBIS IMPORTED_TARGET vorbisfile vorbis ogg)
pkg_check_modules(VORBISENC IMPORTED_TARGET vorbisenc)
pkg_check_modules(SAMPLERATE REQUIRED IMPORTED_TARGET samplerate)
pkg_check_modules(LUA IMPORTED_TARGET lua5.2-c++)

# FLTK 1.3 (the launcher). Debian's own CMake files for it name paths that do
# not exist, so the library is found directly.
find_path(FLTK_INCLUDE_DIR FL/Fl.H REQUIRED)
find_library(FLTK_LIBRARY fltk REQUIRED)
add_library(FLTK::fltk UNKNOWN IMPORTED)
set_target_properties(FLTK::fltk PROPERTIES IMPORTED_LOCATION ${FLTK_LIBRARY}
                      INTERFACE_INCLUDE_DIRECTORIES ${FLTK_INCLUDE_DIR})
