# Sanitizer builds: every program of the tree keeps what it loads until exit
# (cmake/keep_loaded.c), so leak reports name the system library they come
# from. Called once, after every target is defined.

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

function(zarvik_keep_libraries_loaded)
  add_library(zarvik_keep_loaded OBJECT ${PROJECT_SOURCE_DIR}/cmake/keep_loaded.c)
  zarvik_collect_executables(${PROJECT_SOURCE_DIR} programs)
  foreach(t ${programs})
    target_sources(${t} PRIVATE $<TARGET_OBJECTS:zarvik_keep_loaded>)
    # Libraries loaded at run time (libGL, its driver) must find this
    # dlclose before the C library's.
    target_link_options(${t} PRIVATE -Wl,--export-dynamic-symbol=dlclose)
  endforeach()
endfunction()
