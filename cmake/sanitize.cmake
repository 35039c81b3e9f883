# Sanitizer builds: every program of the tree carries cmake/sanitized_program.c
# (it keeps what it loads until exit, so leak reports name the system library
# they come from, and sets the runtime's defaults). Called once, after every
# target is defined.

function(zarvik_collect_executables dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  set(found "")
  foreach(t ${targets})
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    zarvik_collect_executables(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(zarvik_sanitize_programs)
  add_library(zarvik_sanitized_program OBJECT ${PROJECT_SOURCE_DIR}/cmake/sanitized_program.c)
  zarvik_collect_executables(${PROJECT_SOURCE_DIR} programs)
  foreach(t ${programs})
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:zarvik_sanitized_program>)
    # Libraries loaded at run time (libGL, its driver) must find this
    # dlclose before the C library's, and the runtime these defaults.
    target_link_options(${t} PRIVATE -Wl,--export-dynamic-symbol=dlclose
                        -Wl,--export-dynamic-symbol=__asan_default_options)
  endforeach()
endfunction()
